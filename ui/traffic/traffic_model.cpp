#include "ui/traffic/traffic_model.h"

#include <algorithm>
#include <numeric>
#include <string_view>

#include "texts/track_names.h"

namespace traffic_model_detail {

constexpr size_t kGone = size_t(-1);
// Past this many separate runs of changed rows, one span is announced.
constexpr size_t kMostRuns = 16;
// Past this many moves, one layout change.
constexpr size_t kMostMoves = 64;

// Where each key is in a list of entries: an open-addressing table of entry numbers, made and
// asked once per update (a node per key, as a standard map makes, costs more than the rest of the
// look-up). The first entry of a repeated key is the one found.
class KeyIndex {
 public:
  explicit KeyIndex(const std::vector<QelTrafficModel::Entry>& entries) : entries_(&entries) {
    size_t size = 16;
    while (size < 2 * entries.size()) size *= 2;
    slots_.assign(size, kGone);
    repeated_.assign(entries.size(), false);
    for (size_t i = 0; i < entries.size(); ++i) {
      size_t slot = hash(entries[i].key);
      for (;; slot = (slot + 1) & (slots_.size() - 1)) {
        if (slots_[slot] == kGone) {
          slots_[slot] = i;
          break;
        }
        if (entries[slots_[slot]].key == entries[i].key) {
          repeated_[i] = true;
          ++repeats_;
          break;
        }
      }
    }
  }

  size_t repeats() const { return repeats_; }
  bool isRepeat(size_t i) const { return repeated_[i]; }

  // The entry of `key`, or kGone.
  size_t find(std::string_view key) const {
    for (size_t slot = hash(key);; slot = (slot + 1) & (slots_.size() - 1)) {
      if (slots_[slot] == kGone) return kGone;
      if ((*entries_)[slots_[slot]].key == key) return slots_[slot];
    }
  }

 private:
  size_t hash(std::string_view key) const {
    return std::hash<std::string_view>()(key) & (slots_.size() - 1);
  }

  const std::vector<QelTrafficModel::Entry>* entries_;
  std::vector<size_t> slots_;
  std::vector<bool> repeated_;
  size_t repeats_ = 0;
};

// Marks the members of one longest strictly increasing subsequence of `values`.
std::vector<bool> longestIncreasingRun(const std::vector<size_t>& values) {
  std::vector<size_t> tails;  // tails[l]: index of the smallest end of a run of length l + 1
  std::vector<size_t> previous(values.size(), kGone);
  for (size_t i = 0; i < values.size(); ++i) {
    const auto place =
        std::lower_bound(tails.begin(), tails.end(), values[i],
                         [&values](size_t index, size_t value) { return values[index] < value; });
    if (place != tails.begin()) previous[i] = *(place - 1);
    if (place == tails.end())
      tails.push_back(i);
    else
      *place = i;
  }
  std::vector<bool> member(values.size(), false);
  for (size_t i = tails.empty() ? kGone : tails.back(); i != kGone; i = previous[i])
    member[i] = true;
  return member;
}

bool looksAlike(const QelTrafficModel::Entry& a, const QelTrafficModel::Entry& b) {
  if (a.heading || b.heading) return a.heading == b.heading;
  return a.row && b.row && a.row->looksLike(*b.row);
}

}  // namespace traffic_model_detail

namespace tmd = traffic_model_detail;

QelTrafficModel::Entry QelTrafficModel::Entry::section(std::string key, QString title) {
  return Entry{std::move(key), std::move(title), std::nullopt};
}

QelTrafficModel::Entry QelTrafficModel::Entry::track(QelTrafficRow row) {
  std::string key = row.track->sender;
  return Entry{std::move(key), std::nullopt, std::move(row)};
}

QelTrafficModel::QelTrafficModel(QObject* parent) : QAbstractListModel(parent) {}

QelTrafficModel::Changes QelTrafficModel::update(std::vector<Entry> wanted) {
  Changes changes;
  // Where each current row belongs in the wanted list, and which wanted rows exist already.
  std::vector<size_t> rank(entries_.size(), tmd::kGone);
  std::vector<bool> present;
  {
    tmd::KeyIndex wantedIndex(wanted);
    if (wantedIndex.repeats() > 0) {
      size_t kept = 0;
      for (size_t i = 0; i < wanted.size(); ++i)
        if (!wantedIndex.isRepeat(i) && kept++ != i) wanted[kept - 1] = std::move(wanted[i]);
      wanted.resize(kept);
      wantedIndex = tmd::KeyIndex(wanted);
    }
    present.assign(wanted.size(), false);
    for (size_t row = 0; row < entries_.size(); ++row) {
      const size_t found = wantedIndex.find(entries_[row].key);
      if (found == tmd::kGone) continue;
      rank[row] = found;
      present[found] = true;
    }
  }
  removeMissing(rank, changes);
  moveIntoOrder(rank, changes);
  insertNew(wanted, present, changes);
  replaceAll(wanted, present, changes);
  return changes;
}

void QelTrafficModel::removeMissing(std::vector<size_t>& rank, Changes& changes) {
  // From the bottom up, one run of consecutive rows at a time.
  size_t end = entries_.size();
  while (end > 0) {
    if (rank[end - 1] != tmd::kGone) {
      --end;
      continue;
    }
    size_t first = end - 1;
    while (first > 0 && rank[first - 1] == tmd::kGone) --first;
    beginRemoveRows(QModelIndex(), int(first), int(end - 1));
    entries_.erase(entries_.begin() + std::ptrdiff_t(first),
                   entries_.begin() + std::ptrdiff_t(end));
    rank.erase(rank.begin() + std::ptrdiff_t(first), rank.begin() + std::ptrdiff_t(end));
    endRemoveRows();
    changes.removed += end - first;
    end = first;
  }
}

void QelTrafficModel::moveIntoOrder(std::vector<size_t>& rank, Changes& changes) {
  const size_t count = entries_.size();
  const std::vector<bool> stays = tmd::longestIncreasingRun(rank);
  const size_t moving = size_t(std::count(stays.begin(), stays.end(), false));
  if (moving == 0) return;
  if (moving > tmd::kMostMoves) {
    relayOut(rank);
    changes.relaidOut = true;
    return;
  }
  // Rows in wanted order: byRank[k] is the current row of the k-th. Every row that moves goes
  // right after the row that precedes it in that order (or to the top); taking them in wanted
  // order, that row is always in its final place relative to the others already.
  std::vector<size_t> byRank(count);
  std::iota(byRank.begin(), byRank.end(), size_t(0));
  std::sort(byRank.begin(), byRank.end(),
            [&rank](size_t a, size_t b) { return rank[a] < rank[b]; });
  std::vector<size_t> position = byRank;  // position[k]: current row of the k-th
  std::vector<size_t> at(count);          // at[row]: k of the row
  for (size_t k = 0; k < count; ++k) at[position[k]] = k;
  for (size_t k = 0; k < count; ++k) {
    if (stays[byRank[k]]) continue;
    const size_t source = position[k];
    size_t destination = 0;  // before which row, counted before the move
    size_t landing = 0;      // the row it has afterwards
    if (k > 0) {
      const size_t previous = position[k - 1];
      destination = previous + 1;
      landing = previous < source ? previous + 1 : previous;
    }
    if (destination == source || destination == source + 1) continue;
    beginMoveRows(QModelIndex(), int(source), int(source), QModelIndex(), int(destination));
    const auto rows = entries_.begin();
    const size_t low = std::min(source, landing), high = std::max(source, landing);
    if (landing < source)
      std::rotate(rows + std::ptrdiff_t(landing), rows + std::ptrdiff_t(source),
                  rows + std::ptrdiff_t(source + 1));
    else
      std::rotate(rows + std::ptrdiff_t(source), rows + std::ptrdiff_t(source + 1),
                  rows + std::ptrdiff_t(landing + 1));
    if (landing < source)
      std::rotate(at.begin() + std::ptrdiff_t(landing), at.begin() + std::ptrdiff_t(source),
                  at.begin() + std::ptrdiff_t(source + 1));
    else
      std::rotate(at.begin() + std::ptrdiff_t(source), at.begin() + std::ptrdiff_t(source + 1),
                  at.begin() + std::ptrdiff_t(landing + 1));
    for (size_t row = low; row <= high; ++row) position[at[row]] = row;
    endMoveRows();
    ++changes.moved;
  }
}

void QelTrafficModel::relayOut(std::vector<size_t>& rank) {
  Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<size_t> order(entries_.size());  // order[new row] = old row
  std::iota(order.begin(), order.end(), size_t(0));
  std::sort(order.begin(), order.end(), [&rank](size_t a, size_t b) { return rank[a] < rank[b]; });
  std::vector<int> newRow(order.size());
  std::vector<Entry> sorted;
  sorted.reserve(order.size());
  for (size_t row = 0; row < order.size(); ++row) {
    newRow[order[row]] = int(row);
    sorted.push_back(std::move(entries_[order[row]]));
  }
  entries_ = std::move(sorted);
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  for (const QModelIndex& index : from)
    to.push_back(this->index(newRow[size_t(index.row())], index.column()));
  changePersistentIndexList(from, to);
  Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void QelTrafficModel::insertNew(std::vector<Entry>& wanted, const std::vector<bool>& present,
                                Changes& changes) {
  // The rows before a wanted row are in place by the time it is reached, so its wanted place is
  // its row.
  size_t row = 0;
  while (row < wanted.size()) {
    if (present[row]) {
      ++row;
      continue;
    }
    size_t end = row + 1;
    while (end < wanted.size() && !present[end]) ++end;
    beginInsertRows(QModelIndex(), int(row), int(end - 1));
    entries_.insert(entries_.begin() + std::ptrdiff_t(row),
                    std::make_move_iterator(wanted.begin() + std::ptrdiff_t(row)),
                    std::make_move_iterator(wanted.begin() + std::ptrdiff_t(end)));
    endInsertRows();
    changes.inserted += end - row;
    row = end;
  }
}

void QelTrafficModel::replaceAll(std::vector<Entry>& wanted, const std::vector<bool>& present,
                                 Changes& changes) {
  // Every row takes its new value (the clock moved on); only the rows that look different are
  // announced: in runs while there are few, else as one span from the first to the last, which a
  // view answers with one repaint instead of one look-up per row.
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t row = 0; row < entries_.size(); ++row) {
    // Inserted rows hold their new value already.
    if (!present[row]) continue;
    const bool differs = !tmd::looksAlike(entries_[row], wanted[row]);
    entries_[row] = std::move(wanted[row]);
    if (!differs) continue;
    ++changes.changed;
    if (!runs.empty() && runs.back().second + 1 == row)
      runs.back().second = row;
    else
      runs.emplace_back(row, row);
  }
  if (runs.size() > tmd::kMostRuns) runs = {{runs.front().first, runs.back().second}};
  for (const auto& [first, last] : runs) Q_EMIT dataChanged(index(int(first)), index(int(last)));
}

int QelTrafficModel::rowOf(const std::string& key) const {
  for (size_t row = 0; row < entries_.size(); ++row)
    if (entries_[row].key == key) return int(row);
  return -1;
}

int QelTrafficModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(entries_.size());
}

QVariant QelTrafficModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const Entry& item = entry(index);
  switch (role) {
    case Qt::DisplayRole:
      return item.heading ? *item.heading
                          : QString::fromStdString(qelDisplayName(*item.row->track));
    case Qt::AccessibleTextRole:
      return item.heading ? *item.heading : item.row->accessibleText();
    case KeyRole:
      return QString::fromStdString(item.key);
    case IsHeadingRole:
      return item.heading.has_value();
    default:
      return {};
  }
}

Qt::ItemFlags QelTrafficModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  if (entry(index).heading) return Qt::ItemNeverHasChildren;
  return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}
