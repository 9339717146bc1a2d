#pragma once
// The world's track table: track key -> track. Tracks are held through shared, immutable
// references, so that a publication hands the very same track objects to every view without
// copying them (a track carries its thinned waypoints, and copying two thousand of them every
// second would dominate the main thread). Ingestion replaces a track by a changed copy; while
// nothing else holds the track (no publication since its last change) it changes it in place.
//
// Each key has a row with a dense number (its slot, reused once the key is gone). Readers see
// the rows only as const; every change goes through insert_or_assign, change, erase or clear,
// which mark the row's slot, so the publication learns what changed from the table itself
// (takeChanged) instead of from every caller remembering to say so. Clearing or replacing the
// table wholesale moves its generation instead.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/sole_holder.h"
#include "model/track.h"
#include "model/track_snapshot.h"
#include "world/track_table_index.h"

class QelTrackTable {
 public:
  using Slot = uint32_t;
  using Row = std::pair<std::string, QelTrackRef>;

  // Visits the rows in use, in slot order. A row is only ever read through it.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Row;
    using difference_type = std::ptrdiff_t;
    using pointer = const Row*;
    using reference = const Row&;

    const_iterator() = default;
    reference operator*() const { return table_->rows_[slot_]; }
    pointer operator->() const { return &table_->rows_[slot_]; }
    const_iterator& operator++() {
      ++slot_;
      skipFree();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& other) const { return slot_ == other.slot_; }
    Slot slot() const { return Slot(slot_); }

   private:
    friend class QelTrackTable;
    const_iterator(const QelTrackTable* table, size_t slot) : table_(table), slot_(slot) { skipFree(); }
    void skipFree() {
      while (slot_ < table_->rows_.size() && !table_->used_[slot_]) ++slot_;
    }
    const QelTrackTable* table_ = nullptr;
    size_t slot_ = 0;
  };
  using iterator = const_iterator;

  QelTrackTable() = default;
  QelTrackTable(const QelTrackTable&) = default;
  QelTrackTable(QelTrackTable&&) noexcept = default;
  // A table replaced wholesale: its generation moves on from this one's.
  QelTrackTable& operator=(QelTrackTable other) noexcept {
    const uint64_t generation = generation_ + 1;
    swap(other);
    generation_ = std::max(generation, generation_ + 1);
    return *this;
  }

  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, rows_.size()}; }
  // The first row in use from `slot` on.
  const_iterator from(size_t slot) const { return {this, std::min(slot, rows_.size())}; }
  size_t size() const { return index_.size(); }
  bool empty() const { return index_.size() == 0; }
  void reserve(size_t count) {
    index_.reserve(count);
    rows_.reserve(count);
    used_.reserve(count);
    marked_.reserve(count);
  }

  const_iterator find(const std::string& key) const {
    const Slot slot = slotOf(key);
    return slot == QelTrackTableIndex::kNone ? end() : const_iterator(this, slot);
  }
  bool contains(const std::string& key) const { return slotOf(key) != QelTrackTableIndex::kNone; }
  size_t count(const std::string& key) const { return contains(key) ? 1 : 0; }
  // The track filed under `key`; throws std::out_of_range when there is none.
  const QelTrackRef& at(const std::string& key) const {
    const Slot slot = slotOf(key);
    if (slot == QelTrackTableIndex::kNone) throw std::out_of_range("no track under " + key);
    return rows_[slot].second;
  }

  // Files `track` under `key`, replacing what was there. Returns its row.
  const_iterator insert_or_assign(const std::string& key, QelTrackRef track);
  // The track of `row` for changing: the object itself while no one else holds it, else a copy
  // that replaces it. The row must hold a track.
  QelTrack& change(const_iterator row);
  QelTrack& change(const std::string& key) { return change(find(key)); }
  void erase(const_iterator row);
  size_t erase(const std::string& key) {
    const auto found = find(key);
    if (found == end()) return 0;
    erase(found);
    return 1;
  }
  void clear() {
    *this = QelTrackTable();
  }

  // The same keys holding the same track objects, whatever their slots.
  bool operator==(const QelTrackTable& other) const {
    if (size() != other.size()) return false;
    for (const Row& row : *this) {
      const auto found = other.find(row.first);
      if (found == other.end() || found->second != row.second) return false;
    }
    return true;
  }

  // What a publication reads: the rows by slot (a free one has no key and no track), the slots
  // changed since the last call (each once), and the generation.
  size_t slotCount() const { return rows_.size(); }
  const Row& row(Slot slot) const { return rows_[slot]; }
  std::vector<Slot> takeChanged();
  uint64_t generation() const { return generation_; }

 private:
  void swap(QelTrackTable& other) noexcept;
  Slot slotOf(const std::string& key) const {
    return index_.find(key, [this](Slot slot) -> const std::string& { return rows_[slot].first; });
  }
  void mark(Slot slot) {
    if (marked_[slot]) return;
    marked_[slot] = 1;
    changed_.push_back(slot);
  }

  QelTrackTableIndex index_;
  std::vector<Row> rows_;
  std::vector<uint8_t> used_;
  std::vector<uint8_t> marked_;
  std::vector<Slot> changed_;
  std::vector<Slot> free_;
  uint64_t generation_ = 0;
};

// The track of `ref` for changing: the object itself while no one else holds it, else a copy that
// replaces `ref`. `ref` must not be null.
inline QelTrack& qelMutableTrack(QelTrackRef& ref) {
  if (!qelHoldsAlone(ref)) ref = std::make_shared<QelTrack>(*ref);
  // Sole owner of an object made non-const (qelMakeTrackRef): changing it is sound.
  return const_cast<QelTrack&>(*ref);
}

inline QelTrackTable::const_iterator QelTrackTable::insert_or_assign(const std::string& key,
                                                                     QelTrackRef track) {
  Slot slot = slotOf(key);
  if (slot == QelTrackTableIndex::kNone) {
    if (free_.empty()) {
      slot = Slot(rows_.size());
      rows_.emplace_back();
      used_.push_back(0);
      marked_.push_back(0);
    } else {
      slot = free_.back();
      free_.pop_back();
    }
    rows_[slot].first = key;
    used_[slot] = 1;
    index_.insert(key, slot);
  }
  rows_[slot].second = std::move(track);
  mark(slot);
  return {this, slot};
}

inline QelTrack& QelTrackTable::change(const_iterator row) {
  mark(row.slot());
  return qelMutableTrack(rows_[row.slot()].second);
}

inline void QelTrackTable::erase(const_iterator row) {
  const Slot slot = row.slot();
  index_.erase(rows_[slot].first, slot);
  rows_[slot] = Row();
  used_[slot] = 0;
  free_.push_back(slot);
  mark(slot);
}

inline std::vector<QelTrackTable::Slot> QelTrackTable::takeChanged() {
  for (const Slot slot : changed_) marked_[slot] = 0;
  return std::exchange(changed_, {});
}

inline void QelTrackTable::swap(QelTrackTable& other) noexcept {
  std::swap(index_, other.index_);
  rows_.swap(other.rows_);
  used_.swap(other.used_);
  marked_.swap(other.marked_);
  changed_.swap(other.changed_);
  free_.swap(other.free_);
  std::swap(generation_, other.generation_);
}

// Device address -> the OGN senders heard for it.
using QelOgnSendersByAddress = std::unordered_map<std::string, std::set<std::string>>;

// The track filed under `key`, or null.
inline const QelTrack* qelFindTrack(const QelTrackTable& table, const std::string& key) {
  const auto found = table.find(key);
  return found == table.end() || !found->second ? nullptr : found->second.get();
}

// Track id -> when the track was last handed to the history as a record.
using QelTrackWrittenTimes = std::unordered_map<std::string, QelDate>;
