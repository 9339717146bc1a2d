// The retention purge on a real file: when a pass starts, what each step deletes and keeps, the
// phases of a pass, failure handling and the adaptation of the batch sizes.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "history/history_purge.h"
#include "history/history_retention.h"
#include "tests/support/history_fixtures.h"

namespace retention_test {

using namespace history_fixtures;

// Seeds a recorder's file with rows of chosen ages and checks which of them the retention purge
// removes. The tests of whole passes write through Rows, ask qelHistoryShouldStartPurge whether a
// pass is due, then let PurgeRig drive qelHistoryPurgeStep until a report says there is no more.
// Rows and the recorder work on the same open database, so seeded rows are visible to the pass,
// and the state behind purge() carries over from one step to the next. Ages are offsets from one
// fixed moment, which makes the cut-offs exact to the millisecond.
constexpr int64_t kHour = 3600000;
constexpr int64_t kDay = 86400000;

// Rows written straight into the recorder's file, as a month of recording would leave them.
struct Rows {
  // Borrowed from the recorder, so a Rows is usable only while that database stays open.
  QelHistoryDatabase& db;

  // first_seen and last_seen both take lastSeen through ?3. The sender is "V" plus the id, which
  // keepSighting relies on to report the same vehicle again.
  void vehicle(int64_t id, int64_t lastSeen) {
    db.prepareUncached(
          "INSERT INTO vehicle(id, kind, sender, first_seen, last_seen) VALUES(?1, 1, ?2, ?3, ?3)")
        ->bind(id, "V" + std::to_string(id), lastSeen)
        .run();
  }
  // A sighting of vehicle `vehicleId` with a chunk, a stored record and search text.
  void sighting(int64_t id, int64_t vehicleId, int64_t tFirst, int64_t tLast, int64_t flags = 0) {
    db.prepareUncached(
          "INSERT INTO sighting(id, vehicle_id, kind, source_id, feed, t_first, t_last, flags) "
          "VALUES(?1, ?2, 1, 1, 'adsb', ?3, ?4, ?5)")
        ->bind(id, vehicleId, tFirst, tLast, flags)
        .run();
    // The chunk, record and text tables each get one row per sighting, so equal counts after a
    // pass show that no part of a deleted sighting was left behind.
    db.prepareUncached(
          "INSERT INTO track_chunk(sighting_id, t_start, t_end, n, lat_min, lat_max, lon_min, "
          "lon_max, points) VALUES(?1, ?2, ?3, 1, 0, 0, 0, 0, x'01')")
        ->bind(id, tFirst, tLast)
        .run();
    db.prepareUncached("INSERT INTO sighting_record(sighting_id, format, record) VALUES(?1, 1, x'7B7D')")
        ->bind(id)
        .run();
    db.prepareUncached("INSERT INTO sighting_text(rowid, ids, name, text) VALUES(?1, ?2, 'name', 'words')")
        ->bind(id, "ID" + std::to_string(id))
        .run();
  }
  void event(int64_t t) {
    db.prepareUncached("INSERT INTO event(t, type, source_id, format) VALUES(?1, 1, 1, 0)")->bind(t).run();
    // The rowid has to be read straight after the event insert, because a further insert on this
    // connection would replace it. It ties the text to its event.
    db.prepareUncached("INSERT INTO event_text(rowid, subject, text) VALUES(?1, 'subject', 'text')")
        ->bind(sqlite3_last_insert_rowid(db.handle()))
        .run();
  }
  // Writes one row per minute, starting with the minute that contains `from`. The key is the time
  // divided by 60000, so 150 minutes give 150 consecutive keys from one statement that is bound
  // again for each.
  void activityMinutes(int64_t from, int64_t minutes) {
    auto insert = db.prepareUncached(
        "INSERT INTO activity(minute, source_id, kind, type, active, started, count) "
        "VALUES(?1, 1, 1, 0, 1, 1, 1)");
    for (int64_t m = 0; m < minutes; ++m) insert->bind(qelFloorDivide(from, 60000) + m).run();
  }
  // The key is the number of the hour that contains t: 7300000 ms falls in hour 2.
  void activityHour(int64_t t) {
    db.prepareUncached(
          "INSERT INTO activity_hour(hour, source_id, kind, type, active, started, count) "
          "VALUES(?1, 1, 1, 0, 1, 1, 1)")
        ->bind(qelFloorDivide(t, kHour))
        .run();
  }
  void rawBlock(int64_t tEnd) {
    db.prepareUncached(
          "INSERT INTO raw_block(source_id, t_start, t_end, lines, format, data) "
          "VALUES(1, ?1, ?2, 1, 1, x'41')")
        ->bind(tEnd - 1000, tEnd)
        .run();
  }
  // A table name cannot be a bound parameter, so it is spliced into the SQL. A missing result
  // gives -1, which cannot be mistaken for an empty table.
  int64_t count(const std::string& table) {
    return db.scalarInt64("SELECT count(*) FROM " + table).value_or(-1);
  }
};

// The member order matters: the rig is built from the folder's path and `recorder` refers into the
// rig, so each has to exist before the next. Destruction runs the other way, and the folder goes
// last.
struct PurgeRig {
  TempFolder folder;
  RecorderRig rig{folder.history()};
  QelHistoryRecorder& recorder = rig.recorder;
  // With the retention left at 30 days the cut-off lies at kNoon plus 10 days.
  int64_t now = kNoon + 40 * kDay;

  PurgeRig() { rig.open(now); }
  Rows rows() { return Rows{*recorder.database()}; }

  // Runs a pass that the check has started, step by step; returns the phases it went through.
  std::vector<QelHistoryPurgeStepReport> pass() {
    // The check only answers whether a pass is due and does not mark it as running, so this has to
    // be done here. It also lets a test run a pass that the check would have refused.
    recorder.purge().isRunning = true;
    std::vector<QelHistoryPurgeStepReport> steps;
    // The bound keeps a step that reports more work forever from hanging the test. The closing
    // report is stored before the loop ends, so the last element is the one with `more` unset.
    for (int guard = 0; guard < 10000; ++guard) {
      steps.push_back(qelHistoryPurgeStep(recorder, now));
      if (!steps.back().more) break;
    }
    return steps;
  }
  // Keeps stored sighting `id` (of vehicle "V<id>") open in memory: a report within its gap
  // resumes it, and the batch closes it without finishing it (no seal is due in the same slot).
  void keepSighting(int64_t id) {
    Rows written = rows();
    // The optional is dereferenced unchecked: the sighting must already be stored.
    const int64_t tLast = *written.db.scalarInt64Bound("SELECT t_last FROM sighting WHERE id = ?1", id);
    recorder.record({aircraft("V" + std::to_string(id), tLast + 1000)}, now, false);
    // The report's activity rows (its minute, and its hour, long rolled up) are none of the
    // purge's business here.
    written.db.exec("DELETE FROM activity; DELETE FROM activity_hour");
    // A failed ASSERT leaves only this helper, not the test that called it. Exactly one closed
    // sighting must be held in memory, and it must be the stored one resumed rather than a new
    // one.
    ASSERT_EQ(recorder.sightings().closed().size(), 1u);
    ASSERT_EQ(recorder.sightings().closed().front()->id, id);
  }
};

TEST(HistoryRetention, KeepDaysAndCutOffs) {
  // 0, 7, 30 and 365 stand for themselves or are the fallback; a missing or other value becomes 30
  // and is not rounded to the nearest choice. 14 is closer to 7 and still gives 30.
  const std::pair<std::optional<int64_t>, int> stored[] = {
      {std::nullopt, 30}, {0, 0}, {7, 7}, {14, 30}, {60, 30}, {365, 365}, {400, 30}, {-7, 30}};
  for (const auto& [value, days] : stored) EXPECT_EQ(qelHistoryKeepDays(value), days);

  // The pair is recording on or off, then the days to keep. Zero days with recording on means no
  // age limit, hence no cut-off at all. With recording off the days are ignored and six hours
  // remain, the same distance that the short cut-off always uses.
  EXPECT_EQ(qelHistoryCutoff({true, 30}, kNoon), kNoon - 30 * kDay);
  EXPECT_EQ(qelHistoryCutoff({true, 0}, kNoon), std::nullopt);
  EXPECT_EQ(qelHistoryCutoff({false, 0}, kNoon), kNoon - 6 * kHour);
  EXPECT_EQ(qelHistoryCutoff({false, 365}, kNoon), kNoon - 6 * kHour);
  EXPECT_EQ(qelHistoryShortCutoff(kNoon), kNoon - 6 * kHour);
}

TEST(HistoryRetention, CheckIsGatedAndSpacedTenMinutes) {
  PurgeRig p;
  QelHistoryRecorder& r = p.recorder;
  // Nothing older than the cut-off less an hour: no pass, and the next unforced check waits.
  p.rows().vehicle(1, p.now);
  // Half an hour younger than the 30-day cut-off, so there is nothing to purge and the check only
  // sets the time of the next one.
  p.rows().sighting(1, 1, p.now - 30 * kDay + kHour / 2, p.now - 30 * kDay + kHour / 2);
  EXPECT_FALSE(qelHistoryShouldStartPurge(r, p.now, false));
  EXPECT_EQ(r.purge().nextCheck, p.now + 600000);

  // A day past the cut-off, so from here on a pass is due and only the gates can refuse it. The
  // spacing set above ends at now + 600000: one millisecond earlier is refused unless the check is
  // forced.
  p.rows().event(p.now - 31 * kDay);
  EXPECT_FALSE(qelHistoryShouldStartPurge(r, p.now + 599999, false)) << "too soon";
  EXPECT_TRUE(qelHistoryShouldStartPurge(r, p.now + 1, true)) << "forced";
  EXPECT_TRUE(qelHistoryShouldStartPurge(r, p.now + 600001, false));

  r.purge().isRunning = true;
  EXPECT_FALSE(qelHistoryShouldStartPurge(r, p.now, true)) << "a pass is running";
  r.purge().isRunning = false;
  // Throwing from the hook makes the batch fail and leaves a retry time behind. That gate holds
  // even for a forced check, as does a running pass.
  r.beforeWriter = [](int) { throw std::runtime_error("out of memory"); };
  r.record({}, p.now, false);
  ASSERT_TRUE(r.retryAt());
  EXPECT_FALSE(qelHistoryShouldStartPurge(r, p.now, true)) << "a batch waits for its retry";
  r.beforeWriter = nullptr;
  // Without the hook the batch succeeds and clears the retry time, so the closed database is the
  // only gate left for the last expectation.
  r.record({}, p.now, true);
  ASSERT_FALSE(r.retryAt());
  r.closeDatabase();
  EXPECT_FALSE(qelHistoryShouldStartPurge(r, p.now, true)) << "closed";
}

TEST(HistoryRetention, EachKindOfOldRowStartsAPass) {
  // Each case seeds one kind of row and tells whether it starts a pass. Rows must be more than an
  // hour past their cut-off: with recording off that is six hours plus one, so an event of seven
  // hours and a millisecond starts a pass and one of six and a half hours does not. A sighting is
  // judged by its end, not by its start.
  struct Case {
    const char* name;
    QelHistoryRecorder::RetentionSettings retention;
    std::function<void(Rows&, int64_t now)> fill;
    bool starts;
  } cases[] = {
      {"old sighting", {true, 30},
       [](Rows& r, int64_t now) { r.vehicle(1, now); r.sighting(1, 1, now - 32 * kDay, now - 31 * kDay); }, true},
      {"sighting that ended inside the retention", {true, 30},
       [](Rows& r, int64_t now) { r.vehicle(1, now); r.sighting(1, 1, now - 32 * kDay, now - 29 * kDay); }, false},
      {"old activity minute", {true, 7}, [](Rows& r, int64_t now) { r.activityMinutes(now - 8 * kDay, 1); }, true},
      {"old raw block", {true, 7}, [](Rows& r, int64_t now) { r.rawBlock(now - 8 * kDay); }, true},
      {"recording off, seven hours old", {false, 30}, [](Rows& r, int64_t now) { r.event(now - 7 * kHour - 1); }, true},
      {"recording off, six and a half hours old", {false, 30}, [](Rows& r, int64_t now) { r.event(now - 6 * kHour - kHour / 2); }, false},
      {"forever keeps a year-old event", {true, 0}, [](Rows& r, int64_t now) { r.event(now - 365 * kDay); }, false},
      {"forever still drops an old left-out sighting", {true, 0},
       [](Rows& r, int64_t now) { r.vehicle(1, now); r.sighting(1, 1, now - 8 * kHour, now - 7 * kHour - 1, 2048); }, true},
      {"left-out sighting younger than seven hours", {true, 0},
       [](Rows& r, int64_t now) { r.vehicle(1, now); r.sighting(1, 1, now - 8 * kHour, now - 6 * kHour - 1, 2048); }, false},
  };
  for (const auto& c : cases) {
    // A new rig for each case keeps the rows and the check time of one case out of the next.
    PurgeRig p;
    p.recorder.setRetention(c.retention);
    Rows rows = p.rows();
    c.fill(rows, p.now);
    EXPECT_EQ(qelHistoryShouldStartPurge(p.recorder, p.now, true), c.starts) << c.name;
  }
}

TEST(HistoryRetention, APassDeletesInStepsThenVacuumsAndTruncatesTheLog) {
  PurgeRig p;
  QelHistoryRecorder& r = p.recorder;
  Rows rows = p.rows();
  const int64_t cutoff = p.now - 30 * kDay;
  // The amounts exceed the largest batches that the adaptation allows, 150 sightings against 100
  // and 700 events against 500, so clearing them takes more than one step.
  for (int64_t v = 1; v <= 150; ++v) {
    rows.vehicle(v, cutoff - kDay);
    rows.sighting(v, v, cutoff - 2 * kDay + v, cutoff - kDay + v);
  }
  rows.vehicle(200, p.now);
  rows.sighting(200, 200, cutoff - kDay, cutoff + kDay);  // began before the cut-off, ended after
  rows.sighting(201, 200, p.now - kDay, p.now - kDay);
  rows.vehicle(300, cutoff - 2 * kDay);  // no sightings at all
  rows.vehicle(301, p.now);
  rows.sighting(301, 301, cutoff - 2 * kDay, cutoff - 2 * kDay);  // still open in memory
  // This has to come before the activity rows below, because keepSighting empties both activity
  // tables. The sighting is older than the cut-off and survives only because the recorder still
  // holds it.
  p.keepSighting(301);
  for (int i = 0; i < 700; ++i) rows.event(cutoff - kDay + i);
  for (int i = 0; i < 5; ++i) rows.event(p.now - i);
  rows.activityMinutes(cutoff - 2 * kHour, 150);  // 120 minutes before the cut-off, 30 after
  rows.activityHour(cutoff - 2 * kHour);
  rows.activityHour(cutoff + kHour);
  // The newest of these ends one millisecond before the cut-off, the others a second apart before
  // it. At 200 a step, 50 are left for the second.
  for (int i = 0; i < 250; ++i) rows.rawBlock(cutoff - i * 1000 - 1);
  rows.rawBlock(p.now);

  ASSERT_TRUE(qelHistoryShouldStartPurge(r, p.now, false));
  const auto steps = p.pass();
  using Phase = QelHistoryPurgeStepReport::Phase;
  ASSERT_GE(steps.size(), 4u);
  EXPECT_EQ(steps.front().phase, Phase::deleting);
  EXPECT_EQ(steps.back().phase, Phase::vacuuming);
  EXPECT_FALSE(steps.back().more);
  // Counts the leading delete steps; the loop further down then proves that the pass never returns
  // to deleting once it has moved on.
  size_t deleting = 0;
  while (deleting < steps.size() && steps[deleting].phase == Phase::deleting) ++deleting;
  EXPECT_EQ(steps[deleting - 1].deleted.total(), 0) << "the last delete step finds nothing";
  for (size_t i = deleting; i < steps.size(); ++i) EXPECT_NE(steps[i].phase, Phase::deleting);
  // Activity goes an hour at a time and raw blocks 200 at a time, so more than one step deleted.
  EXPECT_GE(deleting, 3u);
  EXPECT_EQ(steps[0].deleted.activity, 60 + 1) << "an hour of minutes and the old hour row";
  EXPECT_EQ(steps[0].deleted.rawBlocks, 200);

  // Sighting 200 ended after the cut-off, 201 is recent and 301 is held in memory. The dependent
  // tables must shrink to the same three.
  EXPECT_EQ(rows.count("sighting"), 3);
  EXPECT_EQ(rows.db.scalarInt64("SELECT count(*) FROM sighting WHERE id IN (200, 201, 301)"), 3);
  EXPECT_EQ(rows.count("track_chunk"), 3);
  EXPECT_EQ(rows.count("sighting_record"), 3);
  EXPECT_EQ(rows.count("sighting_text"), 3);
  EXPECT_EQ(rows.count("vehicle"), 2) << "only vehicles 200 and 301 keep sightings";
  EXPECT_EQ(rows.count("event"), 5);
  EXPECT_EQ(rows.count("event_text"), 5);
  EXPECT_EQ(rows.count("activity"), 30);
  EXPECT_EQ(rows.count("activity_hour"), 1);
  EXPECT_EQ(rows.count("raw_block"), 1);

  EXPECT_FALSE(r.purge().isRunning);
  EXPECT_FALSE(r.purge().vacuuming);
  EXPECT_FALSE(r.purge().deletedThisPass);
  // No free pages remain: the vacuum phase has given the space of the deleted rows back to the
  // file system.
  EXPECT_EQ(rows.db.scalarInt64("PRAGMA freelist_count"), 0);
  EXPECT_EQ(r.database()->walCounter().frames, 0);
  std::error_code error;
  // On a missing file this overload returns the largest value instead of zero, so the log must
  // exist and be empty.
  EXPECT_EQ(std::filesystem::file_size(p.folder.history() / "History.sqlite-wal", error), 0u);
}

TEST(HistoryRetention, WithoutAnAgeLimitOnlyLeftOutSightingsAndLoneVehiclesGo) {
  PurgeRig p;
  p.recorder.setRetention({true, 0});
  Rows rows = p.rows();
  rows.vehicle(1, p.now - 400 * kDay);
  rows.sighting(1, 1, p.now - 400 * kDay, p.now - 400 * kDay);
  rows.vehicle(2, p.now - 8 * kHour);
  // One millisecond beyond seven hours, this left-out sighting is old enough to start the pass as
  // well as to be deleted by it.
  rows.sighting(2, 2, p.now - 8 * kHour, p.now - 7 * kHour - 1, 2048);
  // It also keeps vehicle 2 alive, which would otherwise lose its last sighting in this pass.
  rows.sighting(3, 2, p.now - 8 * kHour, p.now - 5 * kHour, 2048);  // ended within six hours
  rows.vehicle(3, p.now - 7 * kHour);  // without sightings
  rows.vehicle(4, p.now - 5 * kHour);  // without sightings, but recent
  rows.event(p.now - 400 * kDay);
  rows.activityMinutes(p.now - 400 * kDay, 3);
  rows.rawBlock(p.now - 400 * kDay);

  ASSERT_TRUE(qelHistoryShouldStartPurge(p.recorder, p.now, false));
  p.pass();
  EXPECT_EQ(rows.count("sighting"), 2);
  EXPECT_EQ(rows.db.scalarInt64("SELECT count(*) FROM sighting WHERE id IN (1, 3)"), 2);
  // Vehicle 3 is the one that goes: it has no sightings and was last seen before the six-hour
  // cut-off. Vehicle 4 has none either but is too recent.
  EXPECT_EQ(rows.db.scalarInt64("SELECT count(*) FROM vehicle WHERE id IN (1, 2, 4)"), 3);
  EXPECT_EQ(rows.count("vehicle"), 3);
  EXPECT_EQ(rows.count("event"), 1);
  EXPECT_EQ(rows.count("activity"), 3);
  EXPECT_EQ(rows.count("raw_block"), 1);
}

TEST(HistoryRetention, WithRecordingOffOnlySixHoursStay) {
  PurgeRig p;
  // The 365 days must have no effect while recording is off.
  p.recorder.setRetention({false, 365});
  Rows rows = p.rows();
  rows.vehicle(1, p.now);
  rows.sighting(1, 1, p.now - 8 * kHour, p.now - 7 * kHour);
  rows.sighting(2, 1, p.now - 2 * kHour, p.now - kHour);
  rows.event(p.now - 8 * kHour);
  rows.event(p.now - kHour);
  ASSERT_TRUE(qelHistoryShouldStartPurge(p.recorder, p.now, false));
  p.pass();
  EXPECT_EQ(rows.count("sighting"), 1);
  EXPECT_EQ(rows.count("event"), 1);
  EXPECT_EQ(rows.count("vehicle"), 1);
}

TEST(HistoryRetention, APassThatFindsNothingEndsAtOnceAndWaitsAnHour) {
  PurgeRig p;
  p.rows().event(p.now - kDay);
  // Started without asking the check, which would refuse: the only row is a day old. As nothing is
  // deleted, the pass skips the vacuum phase.
  const auto steps = p.pass();
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].phase, QelHistoryPurgeStepReport::Phase::deleting);
  EXPECT_FALSE(steps[0].more);
  EXPECT_FALSE(p.recorder.purge().isRunning);
  EXPECT_FALSE(p.recorder.purge().vacuuming);
  // An empty pass waits an hour, longer than the ten minutes after a check that finds nothing.
  EXPECT_EQ(p.recorder.purge().nextCheck, p.now + kHour);
}

TEST(HistoryRetention, AFailedStepRollsBackNotesItAndEndsThePass) {
  PurgeRig p;
  Rows rows = p.rows();
  rows.vehicle(1, p.now - 40 * kDay);
  rows.sighting(1, 1, p.now - 40 * kDay, p.now - 40 * kDay);
  // A statement late in the step fails: the sighting it already deleted comes back.
  rows.db.exec("ALTER TABLE raw_block RENAME TO raw_block_elsewhere");
  // Marker values: if they are unchanged afterwards, the failed step has neither adapted its
  // batches nor set a new check time.
  p.recorder.purge().sightingBatch = 40;
  p.recorder.purge().nextCheck = 123;
  const auto steps = p.pass();
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_FALSE(steps[0].more);
  // The report must not count the sighting whose deletion was rolled back.
  EXPECT_EQ(steps[0].deleted.total(), 0);
  EXPECT_FALSE(p.recorder.purge().isRunning);
  EXPECT_EQ(p.recorder.purge().sightingBatch, 40);
  EXPECT_EQ(p.recorder.purge().nextCheck, 123);
  EXPECT_EQ(rows.count("sighting"), 1);
  EXPECT_EQ(integrity(rows.db), "ok");
  ASSERT_FALSE(p.rig.notes.empty());
  EXPECT_NE(p.rig.notes.back().find("History's purge step failed: SQLite 1: no such table"),
            std::string::npos)
      << p.rig.notes.back();
}

TEST(HistoryRetention, AStepOnAClosedHistoryEndsThePassUntouched) {
  PurgeRig p;
  p.recorder.closeDatabase();
  p.recorder.purge().isRunning = true;
  // Set beforehand to show that a step without a database clears only the running flag and leaves
  // this one alone.
  p.recorder.purge().deletedThisPass = true;
  const auto report = qelHistoryPurgeStep(p.recorder, p.now);
  EXPECT_EQ(report.phase, QelHistoryPurgeStepReport::Phase::none);
  EXPECT_FALSE(report.more);
  EXPECT_FALSE(p.recorder.purge().isRunning);
  EXPECT_TRUE(p.recorder.purge().deletedThisPass);
}

TEST(HistoryRetention, BatchSizesFollowTheStepDuration) {
  QelHistoryRecorder::PurgeState purge;
  qelHistoryAdaptPurgeBatches(purge, 80);
  EXPECT_EQ(purge.sightingBatch, 50);
  EXPECT_EQ(purge.eventBatch, 250);
  qelHistoryAdaptPurgeBatches(purge, 30);
  EXPECT_EQ(purge.sightingBatch, 50) << "within 20 to 40 ms nothing changes";
  // One very slow step goes straight to the lower limits of 5 and 25; plain halving would have
  // stopped at 25 and 125.
  qelHistoryAdaptPurgeBatches(purge, 4000);
  EXPECT_EQ(purge.sightingBatch, 5);
  EXPECT_EQ(purge.eventBatch, 25);

  // After a fast step a batch grows by half of itself, rounded down, plus one: 5 + 2 + 1 = 8, then
  // 8 + 4 + 1 = 13. The limits are 100 and 500, so 71 becomes 100 rather than 107, and 452 becomes
  // 500 rather than 679.
  const int sightings[] = {8, 13, 20, 31, 47, 71, 100, 100};
  const int events[] = {38, 58, 88, 133, 200, 301, 452, 500};
  for (size_t i = 0; i < 8; ++i) {
    qelHistoryAdaptPurgeBatches(purge, 1);
    EXPECT_EQ(purge.sightingBatch, sightings[i]) << i;
    EXPECT_EQ(purge.eventBatch, events[i]) << i;
  }
}

TEST(HistoryRetention, TextMergeAcceptsOnlyTheHistorysTextTables) {
  PurgeRig p;
  // The table name becomes part of the SQL text, so anything but a known name has to be refused
  // before a statement is built.
  EXPECT_THROW(qelHistoryRunTextIndexMerge(*p.recorder.database(), "sighting; DROP TABLE event"),
               QelHistoryError);
  // Reading the count also proves that the event table still exists; a dropped one would make the
  // query fail.
  EXPECT_EQ(p.rows().count("event"), 0);
  // The merge itself runs on every library, with or without the 'deletemerge' option.
  EXPECT_NO_THROW(qelHistoryRunTextIndexMerge(*p.recorder.database(), "sighting_text"));
  EXPECT_NO_THROW(qelHistoryRunTextIndexMerge(*p.recorder.database(), "event_text"));
}

}  // namespace retention_test
