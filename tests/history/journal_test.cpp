// The journal and the sealer alone, on a real file: which sighting rows the sealer writes and when
// it finishes a closed sighting, by the length of the sighting's seal windows; and the replay of
// what a crash left in the journal.

#include <gtest/gtest.h>

#include "history/history_chunk.h"
#include "tests/support/history_fixtures.h"

namespace journal_test {

using namespace history_fixtures;

struct JournalRig {
  TempFolder folder;
  RecorderRig rig{folder.history()};
  PartsRig parts;
  QelHistoryJournal journal{parts.sightings};

  JournalRig() { rig.open(); }
  QelHistoryDatabase& db() { return *rig.recorder.database(); }
  // One writer in a committed transaction, then its commit actions.
  template <class Write>
  void commit(Write&& write) {
    QelHistoryAfterCommit afterCommit;
    db().inImmediateTransaction([&] { write(afterCommit); });
    for (auto& action : afterCommit) action();
  }
};

struct SealCase {
  const char* name;
  QelTrackKind kind;
  bool closes;
  bool windowPassed;  // the cut-off lies after the window of the one position
  bool hourRolled;
  bool isFinal;
  // Expected:
  bool rowWritten;
  bool finished;
};

class JournalSealing : public ::testing::TestWithParam<SealCase> {};

TEST_P(JournalSealing, WritesTheRowAndFinishesAsTheSealWindowsAsk) {
  const SealCase& c = GetParam();
  JournalRig j;
  // Aircraft seal every ten minutes, stations every hour; either window holding the position has
  // ended at noon + 1 h.
  j.parts.hear(report(c.kind, "x", "S1", kNoon + 1000, 50.0, 8.0));
  const auto sighting = j.parts.live();
  j.commit([&](QelHistoryAfterCommit& a) { EXPECT_EQ(j.journal.writePositionJournal(j.db(), a), 1); });
  ASSERT_EQ(sighting->journaledCount, 1);
  if (c.closes) j.parts.sightings.closeSighting(sighting);
  ASSERT_TRUE(sighting->rowDirty);

  const int64_t cutoff = c.windowPassed ? kNoon + 3600000 : kNoon;
  j.commit([&](QelHistoryAfterCommit& a) {
    EXPECT_EQ(j.journal.sealJournal(j.db(), cutoff, c.hourRolled, c.isFinal, a), c.windowPassed ? 1 : 0);
  });
  EXPECT_EQ(sighting->sealedPositions, c.windowPassed ? 1 : 0);
  EXPECT_EQ(sighting->journaledCount, c.windowPassed ? 0 : 1);
  EXPECT_EQ(count(j.db(), "SELECT count(*) FROM position_tail"), c.windowPassed ? 0 : 1);
  EXPECT_EQ(!sighting->rowDirty, c.rowWritten);
  if (c.closes) {
    EXPECT_EQ(j.parts.sightings.closed().empty(), c.finished);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, JournalSealing,
    ::testing::Values(
        // Short windows: the row at every seal, a closed sighting finished once all is sealed.
        SealCase{"aircraftLive", QelTrackKind::aircraft, false, false, false, false, true, false},
        SealCase{"aircraftClosedSealed", QelTrackKind::aircraft, true, true, false, false, true, true},
        SealCase{"aircraftClosedWaiting", QelTrackKind::aircraft, true, false, false, false, true, false},
        // Hour-long windows: the row only when something was sealed, the hour rolled or at the
        // end, and a closed sighting finished only then.
        SealCase{"stationLive", QelTrackKind::station, false, false, false, false, false, false},
        SealCase{"stationLiveHourRolled", QelTrackKind::station, false, false, true, false, true, false},
        SealCase{"stationLiveFinal", QelTrackKind::station, false, false, false, true, true, false},
        SealCase{"stationClosedSealed", QelTrackKind::station, true, true, false, false, true, false},
        SealCase{"stationClosedSealedHourRolled", QelTrackKind::station, true, true, true, false, true, true},
        SealCase{"stationClosedSealedFinal", QelTrackKind::station, true, true, false, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The chunks and what is left in the journal after sealing three aircraft of four positions each,
// two of them in the window that ended; `positionsPerPass` splits the seal over batches,
// `undercount` makes one sighting hold more rows than it counts.
struct SealedJournal {
  std::vector<std::tuple<int64_t, int64_t, int64_t, std::vector<uint8_t>>> chunks;
  int64_t rowsLeft = 0;
  std::vector<int64_t> sealedPositions, journaledCounts;
  std::vector<std::vector<QelHistorySightingBook::JournalRun>> runs;
  int batches = 0;  // that the seal took
  bool operator==(const SealedJournal& o) const {
    return chunks == o.chunks && rowsLeft == o.rowsLeft && sealedPositions == o.sealedPositions &&
           journaledCounts == o.journaledCounts && runs == o.runs;
  }
  friend void PrintTo(const SealedJournal& s, std::ostream* out) {
    *out << s.batches << " batches; chunks";
    for (const auto& [sighting, tStart, n, points] : s.chunks) *out << " (" << sighting << ", " << tStart << ", " << n << ")";
    *out << "; rows left " << s.rowsLeft << "; sealed";
    for (const int64_t n : s.sealedPositions) *out << " " << n;
    *out << "; journaled";
    for (const int64_t n : s.journaledCounts) *out << " " << n;
    *out << "; runs";
    for (const auto& runs : s.runs) {
      *out << " [";
      for (const auto& run : runs) *out << " " << run.first << "-" << run.last;
      *out << " ]";
    }
  }
};

// Three aircraft S0 to S2 of four positions each, journaled in two batches: two in the window that
// ends at noon + 10 min, two in the next.
void journalThreeAircraft(JournalRig& j) {
  for (int batch = 0; batch < 2; ++batch) {
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 2; ++k)
        j.parts.hear(report(QelTrackKind::aircraft, "x", "S" + std::to_string(i),
                            kNoon + batch * 500000 + k * 100000 + i, 50.0 + 0.1 * (batch * 2 + k), 8.0 + i));
    j.commit([&](QelHistoryAfterCommit& a) { j.journal.writePositionJournal(j.db(), a); });
  }
}

SealedJournal sealThreeAircraft(int64_t positionsPerPass, bool undercount) {
  JournalRig j;
  j.journal.positionsPerPass = positionsPerPass;
  journalThreeAircraft(j);
  std::vector<QelHistorySightingBook::SightingRef> sightings;
  for (const auto& [key, sighting] : j.parts.sightings.live()) sightings.push_back(sighting);
  std::sort(sightings.begin(), sightings.end(), [](const auto& a, const auto& b) { return a->id < b->id; });
  EXPECT_EQ(sightings.size(), 3u);
  if (undercount) sightings[1]->journaledCount -= 2;
  j.commit([&](QelHistoryAfterCommit& a) { j.journal.sealJournal(j.db(), kNoon + 600000, false, false, a); });
  // A group a batch after the first, as the batches that follow go on with the seal.
  int batches = 1;
  for (; j.journal.sealRun() && batches < 10; ++batches)
    j.commit([&](QelHistoryAfterCommit& a) { j.journal.continueSealing(j.db(), a); });

  SealedJournal out;
  out.batches = batches;
  auto& chunk = j.db().prepare("SELECT sighting_id, t_start, n, points FROM track_chunk ORDER BY sighting_id")->bind();
  while (chunk.step()) out.chunks.emplace_back(chunk.int64(0), chunk.int64(1), chunk.int64(2), *chunk.blob(3));
  out.rowsLeft = count(j.db(), "SELECT count(*) FROM position_tail");
  for (const auto& s : sightings) {
    out.sealedPositions.push_back(s->sealedPositions);
    out.journaledCounts.push_back(s->journaledCount);
    out.runs.push_back(s->journalRuns);
  }
  return out;
}

TEST(Journal, SealsTheSameInPassesAndForASightingThatHoldsMoreRowsThanItCounts) {
  const SealedJournal whole = sealThreeAircraft(int64_t{256} << 10, false);
  ASSERT_EQ(whole.chunks.size(), 3u);
  for (const auto& [sighting, tStart, n, points] : whole.chunks) EXPECT_EQ(n, 3);
  EXPECT_EQ(whole.rowsLeft, 3);
  EXPECT_EQ(whole.sealedPositions, (std::vector<int64_t>{3, 3, 3}));
  EXPECT_EQ(whole.journaledCounts, (std::vector<int64_t>{1, 1, 1}));
  for (const auto& runs : whole.runs) EXPECT_EQ(runs.size(), 1u);
  EXPECT_EQ(whole.batches, 1);
  const SealedJournal single = sealThreeAircraft(1, false);  // one sighting a batch
  EXPECT_EQ(single, whole);
  EXPECT_EQ(single.batches, 3);
  const SealedJournal split = sealThreeAircraft(8, false);  // two, then one
  EXPECT_EQ(split, whole);
  EXPECT_EQ(split.batches, 2);
  // One that counted 2 less is sealed the same and counts its rows again from what is left.
  EXPECT_EQ(sealThreeAircraft(int64_t{256} << 10, true), whole);
}

// A sighting whose count of journaled positions went wrong (too low, zero, too high) loses no row
// over two seals, counts the rows left after the first one (even those its count was below), and
// once it is closed and all is sealed it is finished, not kept in memory.
struct MiscountCase {
  const char* name;
  int64_t counted;  // what the middle sighting counts of the four rows it holds
};

class JournalMiscount : public ::testing::TestWithParam<MiscountCase> {};

TEST_P(JournalMiscount, SealsEveryRowAndFinishesTheClosedSighting) {
  JournalRig j;
  journalThreeAircraft(j);
  const auto miscounted = j.parts.sightings.find({QelHistorySightingBook::kindId(QelTrackKind::aircraft), "S1"});
  ASSERT_TRUE(miscounted);
  ASSERT_EQ(miscounted->journaledCount, 4);
  miscounted->journaledCount = GetParam().counted;
  j.parts.sightings.closeSighting(miscounted);
  ASSERT_TRUE(miscounted->unjournaled.empty());  // its last point was kept already

  // The first seal leaves it one row, and it counts that row whatever it counted before.
  j.commit([&](QelHistoryAfterCommit& a) { j.journal.sealJournal(j.db(), kNoon + 600000, false, false, a); });
  EXPECT_EQ(miscounted->journaledCount, 1);
  ASSERT_EQ(miscounted->journalRuns.size(), 1u);
  EXPECT_EQ(miscounted->journalRuns[0].first, miscounted->journalRuns[0].last);
  j.commit([&](QelHistoryAfterCommit& a) { j.journal.sealJournal(j.db(), kNoon + 1200000, false, false, a); });
  EXPECT_EQ(count(j.db(), "SELECT sum(n) FROM track_chunk"), 12);  // 4 of 4 for each
  EXPECT_EQ(count(j.db(), "SELECT count(*) FROM position_tail"), 0);
  EXPECT_EQ(miscounted->sealedPositions, 4);
  EXPECT_TRUE(j.parts.sightings.closed().empty());
  EXPECT_FALSE(j.parts.sightings.find(miscounted->key));
}

INSTANTIATE_TEST_SUITE_P(Counts, JournalMiscount,
                         ::testing::Values(MiscountCase{"tooLow", 2}, MiscountCase{"zero", 0},
                                           MiscountCase{"tooHigh", 9}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Journal, SealsWhatItReadsBackFromTheJournalInTimeOrder) {
  JournalRig j;
  j.parts.hear(report(QelTrackKind::aircraft, "x", "S1", kNoon + 1000, 50.0, 8.0));
  const auto sighting = j.parts.live();
  sighting->unjournaled.clear();
  const auto point = [](int64_t t, int32_t lat) {
    QelHistoryPoint p;
    p.t = kNoon + t;
    p.lat = lat;
    p.lon = 8000000;
    if (lat == 4) p.extra = std::vector<uint8_t>{'{', '}'};
    return p;
  };
  // Three batches: the second brings a late point, one of the same time as an earlier one and one
  // of the next window.
  const std::vector<std::vector<QelHistoryPoint>> batches = {
      {point(2000, 1), point(5000, 2)},
      {point(3000, 3), point(5000, 4), point(700000, 5)},
      {point(6000, 6)},
  };
  for (const auto& batch : batches) {
    sighting->unjournaled = batch;
    j.commit([&](QelHistoryAfterCommit& a) { j.journal.writePositionJournal(j.db(), a); });
    EXPECT_TRUE(sighting->unjournaled.empty());
  }
  EXPECT_EQ(sighting->journaledCount, 6);
  EXPECT_EQ(sighting->journalRuns.size(), 1u);  // the rows of one sighting follow each other

  const auto chunkPoints = [&](int64_t tStart) {
    auto& statement = j.db().prepare("SELECT points FROM track_chunk WHERE t_start = ?1")->bind(tStart);
    return statement.step() ? statement.blob(0) : std::nullopt;
  };
  // The window that ended: its five points in time order, the same time in the order kept.
  j.commit([&](QelHistoryAfterCommit& a) { EXPECT_EQ(j.journal.sealJournal(j.db(), kNoon + 600000, false, false, a), 1); });
  const std::vector<QelHistoryPoint> first = {point(2000, 1), point(3000, 3), point(5000, 2),
                                              point(5000, 4), point(6000, 6)};
  EXPECT_EQ(chunkPoints(kNoon + 2000), QelHistoryChunk(first).points);
  EXPECT_EQ(count(j.db(), "SELECT count(*) FROM position_tail"), 1);
  EXPECT_EQ(sighting->journaledCount, 1);
  EXPECT_EQ(sighting->sealedPositions, 5);

  // The next batch journals one more; the next window then seals both.
  sighting->unjournaled = {point(800000, 7)};
  j.commit([&](QelHistoryAfterCommit& a) {
    j.journal.writePositionJournal(j.db(), a);
    EXPECT_EQ(j.journal.sealJournal(j.db(), kNoon + 1200000, false, false, a), 1);
  });
  EXPECT_EQ(chunkPoints(kNoon + 700000), QelHistoryChunk(std::vector{point(700000, 5), point(800000, 7)}).points);
  EXPECT_EQ(count(j.db(), "SELECT count(*) FROM position_tail"), 0);
  EXPECT_EQ(sighting->journaledCount, 0);
  EXPECT_TRUE(sighting->journalRuns.empty());
  EXPECT_EQ(sighting->sealedPositions, 7);
}

TEST(Journal, TheReplaySealsEachSightingsWindowsAndAddsTheirTotals) {
  JournalRig j;
  QelHistoryDatabase& db = j.db();
  // Sighting 1 already holds positions up to t 500; sighting 2 none, but it was heard until later.
  db.exec(
      "INSERT INTO sighting(id, vehicle_id, kind, source_id, feed, t_first, t_last, positions, lat_min, "
      "lat_max, lon_min, lon_max, first_lat, first_lon, last_lat, last_lon) "
      "VALUES(1, 1, 1, 1, 'adsb', 0, 500, 5, 10, 20, 30, 40, 11, 31, 12, 32);"
      "INSERT INTO sighting(id, vehicle_id, kind, source_id, feed, t_first, t_last) "
      "VALUES(2, 2, 1, 1, 'adsb', 0, 9999999);"
      // Two windows of sighting 1, journaled out of order, and one of sighting 2; sighting 3 is
      // gone (purged while its rows waited): they are dropped, with no chunk that nothing shows.
      "INSERT INTO position_tail(sighting_id, seal, t, lat, lon, alt, flags) VALUES"
      "  (1, 1200000, 700000, 25, 35, 1000, 0), (1, 600000, 2000, 5, 45, 900, 0),"
      "  (3, 600000, 1500, 1, 1, NULL, 0),"
      "  (1, 600000, 1000, 15, 35, NULL, 0), (2, 600000, 3000, 50, 60, 100, 1);");
  EXPECT_EQ(QelHistoryJournal::recoverJournal(db), 4);
  EXPECT_EQ(count(db, "SELECT count(*) FROM position_tail"), 0);
  EXPECT_EQ(count(db, "SELECT count(*) FROM track_chunk WHERE sighting_id = 3"), 0);
  EXPECT_EQ(count(db, "SELECT count(*) FROM track_chunk WHERE sighting_id = 1"), 2);
  EXPECT_EQ(count(db, "SELECT n FROM track_chunk WHERE sighting_id = 1 AND t_start = 1000"), 2);
  EXPECT_EQ(count(db, "SELECT count(*) FROM track_chunk WHERE sighting_id = 2"), 1);

  struct Column {
    const char* sql;
    int64_t value;
  } columns[] = {
      {"SELECT positions FROM sighting WHERE id = 1", 8},
      {"SELECT t_last FROM sighting WHERE id = 1", 700000},
      {"SELECT lat_min FROM sighting WHERE id = 1", 5},
      {"SELECT lat_max FROM sighting WHERE id = 1", 25},
      {"SELECT lon_max FROM sighting WHERE id = 1", 45},
      {"SELECT alt_min FROM sighting WHERE id = 1", 900},
      {"SELECT first_lat FROM sighting WHERE id = 1", 11},  // the first stays the first
      {"SELECT last_lat FROM sighting WHERE id = 1", 25},   // the latest point is later
      {"SELECT positions FROM sighting WHERE id = 2", 1},
      {"SELECT t_last FROM sighting WHERE id = 2", 9999999},
      {"SELECT first_lat FROM sighting WHERE id = 2", 50},
      {"SELECT last_lat FROM sighting WHERE id = 2", 50},  // none before: the point's
  };
  for (const Column& column : columns) EXPECT_EQ(count(db, column.sql), column.value) << column.sql;
  EXPECT_EQ(integrity(db), "ok");
  // Nothing left: a second replay does nothing.
  EXPECT_EQ(QelHistoryJournal::recoverJournal(db), 0);
}

}  // namespace journal_test
