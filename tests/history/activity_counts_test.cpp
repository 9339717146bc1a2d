// The activity counts alone: a commit takes off exactly what its batch wrote, and where the hour
// roll-up stands in a file.

#include <gtest/gtest.h>

#include "tests/support/history_fixtures.h"

namespace activity_counts_test {

using namespace history_fixtures;
using Counts = QelHistoryActivityCounts;

TEST(HistoryActivityCounts, ACommitTakesOffWhatItWroteAndKeepsWhatCameMeanwhile) {
  Counts counts;
  const Counts::ActivityKey minute{100, 1, 1, 0}, other{100, 2, 1, 0}, event{101, 1, 1, 10};
  counts.countActivity(minute, 1, 1, 3);
  counts.countActivity(other, 1, 0, 1);
  // A copy freezes the figures as the batch holds them, while the counts below go on growing.
  const std::vector<std::pair<Counts::ActivityKey, Counts::ActivityCount>> written(
      counts.activity().begin(), counts.activity().end());
  // Counted while the batch was being written.
  counts.countActivity(minute, 0, 0, 2);
  counts.countActivity(event, 0, 0, 1);
  counts.activityCommitted(written);
  // The last figure of minute stood at 3 + 2 = 5 and the batch wrote 3, so 2 remain; event was not
  // in the batch and stays whole.
  EXPECT_EQ(counts.activity().size(), 2u);
  EXPECT_EQ(counts.activity().at(minute), (Counts::ActivityCount{0, 0, 2}));
  EXPECT_EQ(counts.activity().at(event), (Counts::ActivityCount{0, 0, 1}));
  EXPECT_FALSE(counts.activity().contains(other)) << "nothing left of it";
}

TEST(HistoryActivityCounts, TheRollUpGoesOnFromTheFilesLastHourElseBeforeItsFirstMinuteElseNow) {
  // With minutes only, the earliest decides: 5999 / 60 gives hour 99, so 98 counts as rolled. Hour
  // rows take precedence, and the highest wins, here 120. Both row sets are inserted out of order,
  // so taking the first or last row inserted would not pass throughout.
  struct Case {
    const char* name;
    const char* rows;
    int64_t lastRolledHour;
  } cases[] = {
      {"an empty file", "", qelFloorDivide(kNoon, 3600000) - 1},
      {"minutes only",
       "INSERT INTO activity VALUES(6000, 1, 1, 0, 1, 1, 1), (5999, 1, 1, 0, 1, 1, 1);", 98},
      {"rolled-up hours",
       "INSERT INTO activity VALUES(6000, 1, 1, 0, 1, 1, 1);"
       "INSERT INTO activity_hour VALUES(120, 1, 1, 0, 1, 1, 1), (7, 1, 1, 0, 1, 1, 1);",
       120},
  };
  for (const Case& c : cases) {
    // A fresh folder per case keeps one case's rows out of the next.
    TempFolder folder;
    RecorderRig rig(folder.history());
    // Asserted, because the database is dereferenced next.
    ASSERT_EQ(rig.open(), QelHistoryStatus::recording());
    QelHistoryDatabase& db = *rig.recorder.database();
    db.exec(c.rows);
    Counts counts;
    counts.loadLastRolledHour(db, kNoon);
    EXPECT_EQ(counts.lastRolledHour(), c.lastRolledHour) << c.name;
  }
}

}  // namespace activity_counts_test
