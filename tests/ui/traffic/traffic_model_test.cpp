// The traffic list's keyed diff: rows follow their keys across updates (persistent indexes
// included), every update leaves exactly the wanted rows in the wanted order with consistent model
// signals (checked by Qt's model tester), a lone row that changes place is one move, and only rows
// that look different are reported changed.

#include "ui/traffic/traffic_model.h"

#include <gtest/gtest.h>

#include <QtCore/QPersistentModelIndex>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/ui/traffic/traffic_test_tracks.h"

namespace {

using Entry = QelTrafficModel::Entry;

// Rows of senders; each sender keeps one track object unless the test replaces it.
class Rows {
 public:
  QelTrackRef track(const std::string& key) {
    auto& ref = tracks_[key];
    if (!ref) ref = qelTrafficTrack(key, "adsb");
    return ref;
  }
  void replace(const std::string& key, const std::function<void(QelTrack&)>& edit) {
    tracks_[key] = qelTrafficTrack(key, "adsb", edit);
  }
  std::vector<Entry> entries(const std::vector<std::string>& keys,
                             QelDate now = kQelTrafficTestTime) {
    std::vector<Entry> out;
    for (const std::string& key : keys) {
      QelTrafficRow row;
      row.track = track(key);
      row.now = now;
      out.push_back(Entry::track(std::move(row)));
    }
    return out;
  }

 private:
  std::map<std::string, QelTrackRef> tracks_;
};

std::vector<std::string> keysOf(const QelTrafficModel& model) {
  std::vector<std::string> keys;
  for (const Entry& entry : model.entries()) keys.push_back(entry.key);
  return keys;
}

std::vector<std::string> numbered(int count, const std::string& prefix = "K") {
  std::vector<std::string> keys;
  for (int i = 0; i < count; ++i) keys.push_back(prefix + std::to_string(i));
  return keys;
}

// Counts every signal a view would react to.
struct Signals {
  explicit Signals(QelTrafficModel& model)
      : inserted(&model, &QAbstractItemModel::rowsInserted),
        removed(&model, &QAbstractItemModel::rowsRemoved),
        moved(&model, &QAbstractItemModel::rowsMoved),
        changed(&model, &QAbstractItemModel::dataChanged),
        laidOut(&model, &QAbstractItemModel::layoutChanged),
        reset(&model, &QAbstractItemModel::modelReset) {}
  qsizetype total() const {
    return inserted.count() + removed.count() + moved.count() + changed.count() + laidOut.count() +
           reset.count();
  }
  QSignalSpy inserted, removed, moved, changed, laidOut, reset;
};

TEST(TrafficModel, RowsKeepTheirPersistentIndexesAcrossUpdates) {
  QelTrafficModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  Rows rows;
  model.update(rows.entries({"A", "B", "C", "D", "E"}));
  const QPersistentModelIndex c(model.index(2));
  const QPersistentModelIndex b(model.index(1));

  const auto changes = model.update(rows.entries({"E", "C", "X", "A"}));
  EXPECT_EQ(keysOf(model), (std::vector<std::string>{"E", "C", "X", "A"}));
  EXPECT_EQ(changes.removed, 2u);
  EXPECT_EQ(changes.inserted, 1u);
  EXPECT_FALSE(changes.relaidOut);
  ASSERT_TRUE(c.isValid());
  EXPECT_EQ(c.row(), 1);
  EXPECT_EQ(c.data(QelTrafficModel::KeyRole).toString(), QStringLiteral("C"));
  EXPECT_FALSE(b.isValid());

  // A new order for most rows at once is one layout change; the index still follows its row.
  std::vector<std::string> many = numbered(200);
  many.insert(many.begin() + 50, "C");
  model.update(rows.entries(many));
  std::reverse(many.begin(), many.end());
  EXPECT_TRUE(model.update(rows.entries(many)).relaidOut);
  EXPECT_EQ(keysOf(model), many);
  EXPECT_EQ(c.data(QelTrafficModel::KeyRole).toString(), QStringLiteral("C"));
  EXPECT_EQ(c.row(), 150);
}

TEST(TrafficModel, RandomUpdatesEndInTheWantedOrder) {
  QelTrafficModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  Rows rows;
  std::mt19937 random(20240611);
  std::vector<std::string> keys = numbered(150);  // a shuffle of this many is a relayout
  int next = 1000;
  int relaidOut = 0;
  model.update(rows.entries(keys));
  for (int round = 0; round < 300; ++round) {
    // Every persistent index of this round must still name its key afterwards.
    std::vector<std::pair<QPersistentModelIndex, std::string>> watched;
    for (int row = 0; row < model.rowCount(); row += 7)
      watched.emplace_back(model.index(row), model.entries()[size_t(row)].key);

    std::vector<std::string> wanted;
    for (const std::string& key : keys)
      if (random() % 10 != 0) wanted.push_back(key);  // about one in ten goes
    for (int added = int(random() % 6); added > 0; --added) {
      const size_t at = wanted.empty() ? 0 : random() % (wanted.size() + 1);
      wanted.insert(wanted.begin() + std::ptrdiff_t(at), "N" + std::to_string(next++));
    }
    switch (random() % 4) {
      case 0:
        break;  // only removals and insertions
      case 1:   // a few rows change place, as with a nearest order each second
        for (int swaps = 0; swaps < 3 && wanted.size() > 1; ++swaps) {
          const size_t i = random() % (wanted.size() - 1);
          std::swap(wanted[i], wanted[i + 1]);
        }
        break;
      case 2:  // a handful jump to the top, as with a most-recent order
        for (int jumps = 0; jumps < 5 && !wanted.empty(); ++jumps) {
          const size_t i = random() % wanted.size();
          std::rotate(wanted.begin(), wanted.begin() + std::ptrdiff_t(i),
                      wanted.begin() + std::ptrdiff_t(i + 1));
        }
        break;
      default:
        std::shuffle(wanted.begin(), wanted.end(), random);
        break;
    }
    relaidOut += model.update(rows.entries(wanted)).relaidOut;
    ASSERT_EQ(keysOf(model), wanted) << "round " << round;
    for (const auto& [index, key] : watched) {
      const bool stays = std::find(wanted.begin(), wanted.end(), key) != wanted.end();
      ASSERT_EQ(index.isValid(), stays) << key;
      if (stays) {
        ASSERT_EQ(index.data(QelTrafficModel::KeyRole).toString().toStdString(), key);
      }
    }
    keys = wanted;
  }
  // Both ways of reordering were taken.
  EXPECT_GT(relaidOut, 0);
  EXPECT_LT(relaidOut, 300);
}

TEST(TrafficModel, ALoneRowThatChangesPlaceIsOneMove) {
  QelTrafficModel model;
  Rows rows;
  std::vector<std::string> keys = numbered(100);
  model.update(rows.entries(keys));
  std::rotate(keys.begin(), keys.begin() + 80, keys.begin() + 81);  // K80 to the top
  std::swap(keys[40], keys[41]);
  Signals seen(model);
  const auto changes = model.update(rows.entries(keys));
  EXPECT_EQ(changes.moved, 2u);
  EXPECT_EQ(seen.moved.count(), 2);
  EXPECT_EQ(seen.total(), 2);
  EXPECT_EQ(keysOf(model), keys);
}

TEST(TrafficModel, OnlyRowsThatLookDifferentAreReportedChanged) {
  QelTrafficModel model;
  Rows rows;
  rows.replace("old", [](QelTrack& t) {
    t.expired = true;
    t.updated = kQelTrafficTestTime.sinceReference - 100;
  });
  const std::vector<std::string> keys = {"A", "B", "old", "C"};
  model.update(rows.entries(keys));

  // The clock moves on: live rows show no age, the inactive row's "1m ago" stays until 120 s.
  Signals quiet(model);
  model.update(rows.entries(keys, kQelTrafficTestTime + 10));
  EXPECT_EQ(quiet.total(), 0);
  model.update(rows.entries(keys, kQelTrafficTestTime + 30));
  ASSERT_EQ(quiet.changed.count(), 1);
  EXPECT_EQ(quiet.changed.at(0).at(0).toModelIndex().row(), 2);
  EXPECT_EQ(quiet.changed.at(0).at(1).toModelIndex().row(), 2);

  // A new track object for B (it was updated), and C selected.
  Signals seen(model);
  rows.replace("B", [](QelTrack& t) { t.altitude = 1000; });
  auto wanted = rows.entries(keys, kQelTrafficTestTime + 30);
  wanted[3].row->isSelected = true;
  EXPECT_EQ(model.update(std::move(wanted)).changed, 2u);
  ASSERT_EQ(seen.changed.count(), 2);
  EXPECT_EQ(seen.changed.at(0).at(0).toModelIndex().row(), 1);
  EXPECT_EQ(seen.changed.at(1).at(0).toModelIndex().row(), 3);
  EXPECT_EQ(model.entries()[1].row->track->altitude, 1000);

  // A heading is a row like any other, keyed by its section.
  Signals headed(model);
  std::vector<Entry> sections = rows.entries(keys, kQelTrafficTestTime + 30);
  sections[3].row->isSelected = true;
  sections.insert(sections.begin(), Entry::section("\x01live", QStringLiteral("Live")));
  model.update(std::move(sections));
  EXPECT_EQ(headed.total(), 1);
  EXPECT_EQ(headed.inserted.count(), 1);
  EXPECT_TRUE(model.index(0).data(QelTrafficModel::IsHeadingRole).toBool());
  EXPECT_EQ(model.index(0).data(Qt::DisplayRole).toString(), QStringLiteral("Live"));
  EXPECT_EQ(model.flags(model.index(0)) & Qt::ItemIsEnabled, Qt::NoItemFlags);
}

}  // namespace
