// The seal's decision for one sighting as a table, from plain values: the chunks it makes, whether
// its row, record and vehicle are written, whether it is finished and what it counts afterwards,
// by its state, what the journal gave back of it and the batch's mode.

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

#include "history/history_seal_decision.h"

namespace seal_decision_test {

using Run = QelHistorySightingBook::JournalRun;

constexpr int64_t kShort = 600000;  // an aircraft's windows
constexpr int64_t kLong = 3600000;  // a station's
constexpr int64_t kTen = 600000;    // the end of the first ten minutes
constexpr int64_t kTwenty = 1200000;
constexpr int64_t kHour = 3600000;

QelHistoryDueRow row(int64_t id, int64_t t) {
  QelHistoryDueRow row;
  row.id = id;
  row.point.t = t;
  return row;
}

// Four rows 1 to 4 of one sighting: two in the first ten minutes, two in the next.
std::vector<QelHistoryDueRow> fourRows() {
  return {row(1, 1000), row(2, 2000), row(3, 700000), row(4, 800000)};
}

struct DecisionCase {
  const char* name;
  QelHistorySealSighting sighting;
  std::vector<QelHistoryDueRow> due;
  QelHistorySealBatch batch;
  QelHistorySealDecision expected;
};

void PrintTo(const QelHistorySealDecision& d, std::ostream* out) {
  *out << (d.examined ? "examined" : "not examined") << "; chunks ending at";
  for (const size_t end : d.chunkEnds) *out << " " << end;
  *out << "; sealed " << d.sealed << "; rest";
  for (const Run& r : d.rest) *out << " " << r.first << "-" << r.last;
  *out << "; journaled " << d.journaled << "; row " << d.rowWritten << ", record "
       << d.recordWritten << ", vehicle " << d.vehicleWritten << ", finished " << d.finished;
}

class SealDecision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(SealDecision, MakesTheChunksAndWritesAndFinishesAsTheCaseAsks) {
  const DecisionCase& c = GetParam();
  EXPECT_EQ(qelHistoryDecideSeal(c.sighting, c.due, c.batch), c.expected);
}

// A sighting holding rows 1 to 4, its row changed.
QelHistorySealSighting holding(int64_t interval, bool closed) {
  return QelHistorySealSighting{
      .sealInterval = interval, .isClosed = closed, .rowDirty = true, .runs = {{1, 4}}};
}
QelHistorySealSighting with(QelHistorySealSighting s, bool rowDirty, bool recordDirty = false,
                            bool waitsForJournal = false) {
  s.rowDirty = rowDirty;
  s.recordDirty = recordDirty;
  s.waitsForJournal = waitsForJournal;
  return s;
}

const QelHistorySealBatch kAtTen{kTen, false, false};
const QelHistorySealBatch kAtTwenty{kTwenty, false, false};
const QelHistorySealBatch kAtHour{kHour, false, false};
const QelHistorySealBatch kAtTenHourRolled{kTen, true, false};
const QelHistorySealBatch kAtHourRolled{kHour, true, false};
const QelHistorySealBatch kFinal{INT64_MAX, true, true};
const QelHistorySealBatch kFinalLeavingTheJournal{std::nullopt, true, true};

// The decisions: the first window sealed, and what is left.
QelHistorySealDecision firstWindow(bool row, bool record = false) {
  return QelHistorySealDecision{.examined = true,
                                .chunkEnds = {2},
                                .sealed = 2,
                                .rest = {{3, 4}},
                                .journaled = 2,
                                .rowWritten = row,
                                .recordWritten = record};
}
QelHistorySealDecision bothWindows(bool row, bool finished, bool vehicle = false) {
  return QelHistorySealDecision{.examined = true,
                                .chunkEnds = {2, 4},
                                .sealed = 4,
                                .journaled = 0,
                                .rowWritten = row,
                                .vehicleWritten = vehicle,
                                .finished = finished};
}
QelHistorySealDecision oneLongWindow(bool row, bool finished, bool vehicle = false) {
  return QelHistorySealDecision{.examined = true,
                                .chunkEnds = {4},
                                .sealed = 4,
                                .journaled = 0,
                                .rowWritten = row,
                                .vehicleWritten = vehicle,
                                .finished = finished};
}
QelHistorySealDecision nothingDue(bool row) {
  return QelHistorySealDecision{
      .examined = true, .rest = {{1, 4}}, .journaled = 4, .rowWritten = row};
}

// A late row: row 3 was kept after row 2 but lies before it in time.
std::vector<QelHistoryDueRow> lateRow() { return {row(1, 1000), row(3, 2000), row(2, 700000)}; }

INSTANTIATE_TEST_SUITE_P(
    Cases, SealDecision,
    ::testing::Values(
        // Short windows: the ended ones sealed, the row at every seal, finished once nothing is
        // left.
        DecisionCase{"openShort", holding(kShort, false), fourRows(), kAtTen, firstWindow(true)},
        DecisionCase{"openShortRowUnchanged", with(holding(kShort, false), false), fourRows(),
                     kAtTen, firstWindow(false)},
        DecisionCase{"openShortRecordChanged", with(holding(kShort, false), true, true), fourRows(),
                     kAtTen, firstWindow(true, true)},
        DecisionCase{"openShortRecordChangedRowNot", with(holding(kShort, false), false, true),
                     fourRows(), kAtTen, firstWindow(false)},
        DecisionCase{"openShortBothEnded", holding(kShort, false), fourRows(), kAtTwenty,
                     bothWindows(true, false)},
        DecisionCase{"closedShortRowsLeft", holding(kShort, true), fourRows(), kAtTen,
                     firstWindow(true)},
        DecisionCase{"closedShortAllSealed", holding(kShort, true), fourRows(), kAtTwenty,
                     bothWindows(true, true, true)},
        DecisionCase{"closedShortAllSealedRowUnchanged", with(holding(kShort, true), false),
                     fourRows(), kAtTwenty, bothWindows(true, true, true)},
        DecisionCase{"closedShortWaitingForTheJournal",
                     with(holding(kShort, true), true, false, true), fourRows(), kAtTwenty,
                     bothWindows(true, false)},
        // Rows the journal gave back out of time order, and rows it did not give back as due.
        DecisionCase{"aLateRow",
                     QelHistorySealSighting{
                         .sealInterval = kShort, .rowDirty = true, .runs = {{1, 3}}},
                     lateRow(), kAtTen,
                     QelHistorySealDecision{.examined = true,
                                            .chunkEnds = {2},
                                            .sealed = 2,
                                            .rest = {{2, 2}},
                                            .journaled = 1,
                                            .rowWritten = true}},
        DecisionCase{"closedShortRowsNotDue",
                     holding(kShort, true),
                     {row(1, 1000), row(2, 2000)},
                     kAtTwenty,
                     QelHistorySealDecision{.examined = true,
                                            .chunkEnds = {2},
                                            .sealed = 2,
                                            .rest = {{3, 4}},
                                            .journaled = 2,
                                            .rowWritten = true}},
        DecisionCase{
            "closedShortNothingHeld",
            QelHistorySealSighting{.sealInterval = kShort, .isClosed = true},
            {},
            kAtTen,
            QelHistorySealDecision{
                .examined = true, .rowWritten = true, .vehicleWritten = true, .finished = true}},
        // Hour-long windows: the row only when something was sealed, the hour rolled or at the end,
        // and finished only then.
        DecisionCase{"openLongNothingDue", holding(kLong, false), fourRows(), kAtTen,
                     nothingDue(false)},
        DecisionCase{"openLongNothingDueHourRolled", holding(kLong, false), fourRows(),
                     kAtTenHourRolled, nothingDue(true)},
        DecisionCase{"openLongSealed", holding(kLong, false), fourRows(), kAtHour,
                     oneLongWindow(true, false)},
        DecisionCase{"openLongSealedRowUnchanged", with(holding(kLong, false), false), fourRows(),
                     kAtHour, oneLongWindow(false, false)},
        DecisionCase{"closedLongAllSealed", holding(kLong, true), fourRows(), kAtHour,
                     oneLongWindow(true, false)},
        DecisionCase{"closedLongAllSealedHourRolled", holding(kLong, true), fourRows(),
                     kAtHourRolled, oneLongWindow(true, true, true)},
        // The final batch: everything sealed, every row and vehicle brought up to date.
        DecisionCase{"openFinal", holding(kShort, false), fourRows(), kFinal,
                     bothWindows(true, false, true)},
        DecisionCase{"closedLongFinal", holding(kLong, true), fourRows(), kFinal,
                     oneLongWindow(true, true, true)},
        // A flood's final batch that leaves the journal: nothing read or sealed or finished, the
        // changed rows and their vehicles written.
        DecisionCase{"closedLeavingTheJournal",
                     holding(kShort, true),
                     {},
                     kFinalLeavingTheJournal,
                     QelHistorySealDecision{.rowWritten = true, .vehicleWritten = true}},
        DecisionCase{"closedLeavingTheJournalRecordChanged",
                     with(holding(kShort, true), true, true),
                     {},
                     kFinalLeavingTheJournal,
                     QelHistorySealDecision{
                         .rowWritten = true, .recordWritten = true, .vehicleWritten = true}},
        DecisionCase{"unchangedLeavingTheJournal",
                     with(holding(kShort, true), false),
                     {},
                     kFinalLeavingTheJournal,
                     QelHistorySealDecision{}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace seal_decision_test
