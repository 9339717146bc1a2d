// A recorder killed at any moment loses no committed position and doubles none. A child process
// records batches into a temporary History folder and dies by SIGKILL: killed from outside as soon
// as it reports the commit of a batch (a sweep over the batches of a run, so the kill lands
// somewhere in the next one), or killing itself before each writer of a batch's transaction in
// turn. After every kill the file passes the integrity check as the kill left it; reopening
// replays the journal, after which every position and every activity count of every committed
// batch is stored exactly once, a batch in flight is there whole or not at all, and the file
// passes the integrity check again.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "history/history_chunk.h"
#include "tests/support/history_fixtures.h"

namespace {

using namespace history_fixtures;

constexpr int kAircraft = 20;
// Five minutes between batches: every other batch seals a ten-minute slot and every twelfth
// rolls an hour up, while the aircraft's sightings go on (their gap is ten minutes).
constexpr int64_t kSpacing = 300000;
// The first batch that runs all thirteen writers.
constexpr int kHourBatch = 12;

int64_t positionTime(int batch, int aircraftIndex) {
  return kNoon + int64_t{batch} * kSpacing + int64_t{aircraftIndex} * 1000;
}
int64_t batchTime(int batch) { return positionTime(batch, kAircraft); }

// Where the child dies: before writer `writer` of batch `batch` by its own hand, or (writer 0)
// by the parent's once it has reported batch `batch` committed. With `sealGroups` the child seals
// a few sightings a batch, so that a seal goes on over the batches after it.
struct KillPoint {
  int batch = 0;
  int writer = 0;
  bool sealGroups = false;
};

[[noreturn]] void recordUntilKilled(const std::filesystem::path& folder, int out, KillPoint at) {
  RecorderRig rig(folder);
  if (!rig.open().isRecording()) _exit(3);
  if (at.sealGroups) {
    rig.recorder.setPositionsPerSealBatch(8);
    rig.recorder.sealHoldAtMost = std::chrono::milliseconds(0);  // a group a batch
  }
  int batch = 0;
  rig.recorder.beforeWriter = [&](int writer) {
    if (batch == at.batch && writer == at.writer) raise(SIGKILL);
  };
  for (;; ++batch) {
    if (at.writer > 0 && batch > at.batch) _exit(6);  // the writer never ran
    std::vector<QelHistoryItem> items;
    for (int i = 0; i < kAircraft; ++i)
      items.emplace_back(aircraft("A" + std::to_string(i) + "@net", positionTime(batch, i),
                                  40.0 + batch * 0.001, i * 0.1));
    rig.recorder.record(items, batchTime(batch), false);
    if (!rig.recorder.status().isRecording()) _exit(4);
    if (write(out, &batch, sizeof batch) != sizeof batch) _exit(5);
  }
}

// Forks a child that runs `inChild` (which never returns) with the writing end of a pipe;
// returns the child and the reading end, or -1 for both when either fails.
std::pair<pid_t, int> forkWithPipe(const std::function<void(int out)>& inChild) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, -1};
  const pid_t child = fork();
  if (child < 0) return {-1, -1};
  if (child == 0) {
    close(fds[0]);
    inChild(fds[1]);
    _exit(7);
  }
  close(fds[1]);
  return {child, fds[0]};
}

// Runs a recording child until it dies at `at`; `committed` is the last batch it reported.
void runUntilKilled(const TempFolder& folder, KillPoint at, int& committed) {
  const auto [child, in] = forkWithPipe([&](int out) { recordUntilKilled(folder.history(), out, at); });
  ASSERT_GE(child, 0);
  const int fds[2] = {in, -1};
  committed = -1;
  if (at.writer == 0) {
    while (committed < at.batch) {
      int batch = 0;
      ASSERT_EQ(read(fds[0], &batch, sizeof batch), static_cast<ssize_t>(sizeof batch));
      committed = batch;
    }
    kill(child, SIGKILL);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "exit status " << status;
  // Batches the child reported before it died.
  for (int batch = 0; read(fds[0], &batch, sizeof batch) == static_cast<ssize_t>(sizeof batch);)
    committed = batch;
  close(fds[0]);
}

// Every stored point, by sender and time.
std::multiset<std::pair<std::string, int64_t>> storedPoints(QelHistoryDatabase& db) {
  std::map<int64_t, std::string> senders;
  auto s = db.prepareUncached("SELECT s.id, v.sender FROM sighting s JOIN vehicle v ON v.id = s.vehicle_id");
  s->bind();
  while (s->step()) senders[s->int64(0)] = s->text(1);
  std::multiset<std::pair<std::string, int64_t>> stored;
  auto chunks = db.prepareUncached("SELECT sighting_id, t_start, lat_min, lon_min, points, extras FROM track_chunk");
  chunks->bind();
  while (chunks->step()) {
    const auto points = chunks->blob(4).value_or(std::vector<uint8_t>{});
    const auto extras = chunks->blob(5).value_or(std::vector<uint8_t>{});
    for (const auto& p : QelHistoryChunk::decodePoints(points, extras, chunks->int64(1),
                                                       static_cast<int32_t>(chunks->int64(2)),
                                                       static_cast<int32_t>(chunks->int64(3))))
      stored.insert({senders[chunks->int64(0)], p.t});
  }
  return stored;
}

// Reopens the folder as the next start would and checks what it holds after a kill that followed
// the commit of batch `committed`; the batch after it may have committed too unless `notInFlight`.
void checkAfterKill(const TempFolder& folder, int committed, bool notInFlight) {
  auto asKilled = openCheck(folder.history());
  EXPECT_EQ(integrity(*asKilled), "ok") << "as the kill left it";

  RecorderRig rig(folder.history());
  ASSERT_EQ(rig.open(batchTime(committed + 2) + 86400000), QelHistoryStatus::recording());
  auto check = openCheck(folder.history());
  EXPECT_EQ(count(*check, "SELECT count(*) FROM position_tail"), 0);
  EXPECT_EQ(integrity(*check), "ok") << "after the replay";

  const auto stored = storedPoints(*check);
  int lastStoredBatch = -1;
  for (int batch = 0; batch <= committed + 1; ++batch) {
    for (int i = 0; i < kAircraft; ++i) {
      const auto n = stored.count({"A" + std::to_string(i) + "@net", positionTime(batch, i)});
      if (batch <= committed) EXPECT_EQ(n, 1u) << "batch " << batch << " aircraft " << i;
      else EXPECT_LE(n, 1u);
      if (n == 1) lastStoredBatch = std::max(lastStoredBatch, batch);
    }
  }
  // Nothing beyond the batch in flight, and the batch in flight whole or not at all.
  EXPECT_GE(lastStoredBatch, committed);
  EXPECT_LE(lastStoredBatch, notInFlight ? committed : committed + 1);
  const int64_t reports = int64_t{lastStoredBatch + 1} * kAircraft;
  EXPECT_EQ(static_cast<int64_t>(stored.size()), reports);
  // The activity of those batches came in the same transactions: each report counted once.
  EXPECT_EQ(count(*check, "SELECT ifnull(sum(count), 0) FROM activity"), reports);
}

TEST(RecorderCrash, AKillAfterEachBatchOfARunLosesNothingCommitted) {
  for (const bool sealGroups : {false, true})
    for (int killAfter = 0; killAfter <= kHourBatch + 1; ++killAfter) {
      SCOPED_TRACE(std::to_string(killAfter) + (sealGroups ? ", a seal over several batches" : ""));
      TempFolder folder;
      int committed = -1;
      runUntilKilled(folder, {killAfter, 0, sealGroups}, committed);
      ASSERT_GE(committed, killAfter);
      checkAfterKill(folder, committed, false);
    }
}

TEST(RecorderCrash, AKillBeforeAnyWriterOfABatchLeavesTheBatchesBeforeIt) {
  for (const bool sealGroups : {false, true})
    for (int writer = 1; writer <= 13; ++writer) {
      SCOPED_TRACE(std::to_string(writer) + (sealGroups ? ", a seal over several batches" : ""));
      TempFolder folder;
      int committed = -1;
      runUntilKilled(folder, {kHourBatch, writer, sealGroups}, committed);
      ASSERT_EQ(committed, kHourBatch - 1);
      checkAfterKill(folder, committed, true);
    }
}

// A journal left by a run that ended without its final batch is sealed in steps by the next
// run, which resumes the sightings of half the aircraft while the scan of the rows goes on and
// of the other half between two seals. That run dies by SIGKILL after each of its steps in turn,
// or in each of its transactions (the seal of a group, or a batch with resumed sightings) just
// before the commit. After every kill the run after it finds every position sent exactly once,
// a batch in flight whole or not at all, each sighting counting its chunks, and no chunk without
// its sighting.
namespace leftover_kills {

constexpr int kBatches = 9;             // a minute apart, all in the first ten-minute window
constexpr int64_t kResumedAt = 600000;  // the next run, within the aircraft's gap
constexpr int kSteps = 12;              // five pieces of scan, then seven groups

int64_t firstRunTime(int batch, int i) { return kNoon + int64_t{batch} * 60000 + int64_t{i} * 1000; }
int64_t resumedTime(int half, int i) { return kNoon + kResumedAt + int64_t{half} * 20000 + int64_t{i} * 100; }
std::string sender(int i) { return "A" + std::to_string(i) + "@net"; }

void leaveAJournal(const TempFolder& folder) {
  RecorderRig rig(folder.history());
  ASSERT_TRUE(rig.open(kNoon).isRecording());
  for (int batch = 0; batch < kBatches; ++batch) {
    std::vector<QelHistoryItem> items;
    for (int i = 0; i < kAircraft; ++i)
      items.emplace_back(aircraft(sender(i), firstRunTime(batch, i), 40.0 + batch * 0.01, i * 0.1));
    rig.recorder.record(items, firstRunTime(batch, kAircraft), false);
  }
  // Ends here without its final batch: every position stays in the journal.
}

// The batch of half the aircraft, heard again.
std::vector<QelHistoryItem> resumedHalf(int half) {
  std::vector<QelHistoryItem> items;
  for (int i = half * kAircraft / 2; i < (half + 1) * kAircraft / 2; ++i)
    items.emplace_back(aircraft(sender(i), resumedTime(half, i), 41.0, i * 0.1));
  return items;
}

struct Kill {
  int afterStep = 0;  // dies once this step is done (0: not so)
  int inCommit = 0;   // dies in this commit of the run (0: not so)
};

// The next run: steps, with the two batches among them; reports on `out` each batch committed.
[[noreturn]] void sealUntilKilled(const std::filesystem::path& folder, int out, Kill kill) {
  RecorderRig rig(folder);
  rig.recorder.setPositionsPerSealBatch(30);  // three aircraft a group
  rig.recorder.setLeftoverRowsPerScan(40);
  if (!rig.open(kNoon + kResumedAt).isRecording()) _exit(3);
  static int commits = 0;
  static int killInCommit = 0;
  killInCommit = kill.inCommit;
  sqlite3_commit_hook(
      rig.recorder.database()->handle(),
      [](void*) {
        if (++commits == killInCommit) raise(SIGKILL);
        return 0;
      },
      nullptr);
  const auto batch = [&](int half) {
    rig.recorder.record(resumedHalf(half), resumedTime(half, kAircraft), false);
    if (!rig.recorder.status().isRecording()) _exit(4);
    if (write(out, &half, sizeof half) != sizeof half) _exit(5);
  };
  int steps = 0;
  bool more = true;
  while (more) {
    more = rig.recorder.sealLeftoverStep();
    ++steps;
    if (steps == kill.afterStep) raise(SIGKILL);
    if (steps == 2) batch(0);  // while the scan goes on
    if (steps == 8) batch(1);  // between two groups
  }
  _exit(6);  // the kill never came
}

}  // namespace leftover_kills

TEST(RecorderCrash, AKillDuringTheLeftoversStepsOrAResumedSightingsBatchLosesAndDoublesNothing) {
  using namespace leftover_kills;
  std::vector<Kill> kills;
  for (int step = 1; step <= kSteps - 1; ++step) kills.push_back({step, 0});
  // The commits: seven groups' seals and two batches.
  for (int commit = 1; commit <= 9; ++commit) kills.push_back({0, commit});
  for (const Kill& kill : kills) {
    const std::string where = kill.afterStep ? "after step " + std::to_string(kill.afterStep)
                                             : "in commit " + std::to_string(kill.inCommit);
    SCOPED_TRACE(where);
    TempFolder folder;
    leaveAJournal(folder);
    const auto [child, in] = forkWithPipe([&](int out) { sealUntilKilled(folder.history(), out, kill); });
    ASSERT_GE(child, 0);
    const int fds[2] = {in, -1};
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "exit status " << status;
    std::set<int> committed;
    for (int half = 0; read(fds[0], &half, sizeof half) == static_cast<ssize_t>(sizeof half);)
      committed.insert(half);
    close(fds[0]);
    EXPECT_EQ(integrity(*openCheck(folder.history())), "ok") << "as the kill left it";

    // The run after it, a day later: it seals what is left and quits.
    {
      RecorderRig rig(folder.history());
      ASSERT_TRUE(rig.open(kNoon + 86400000).isRecording());
      while (rig.recorder.sealLeftoverStep()) {
      }
      rig.recorder.finish({}, kNoon + 86400000 + 1000);
    }
    auto check = openCheck(folder.history());
    EXPECT_EQ(integrity(*check), "ok");
    EXPECT_EQ(count(*check, "SELECT count(*) FROM position_tail"), 0);
    const auto stored = storedPoints(*check);
    int64_t sent = 0, lost = 0, doubled = 0, inFlight = 0;
    for (int i = 0; i < kAircraft; ++i) {
      for (int b = 0; b < kBatches; ++b, ++sent) {
        const size_t n = stored.count({sender(i), firstRunTime(b, i)});
        lost += n == 0 ? 1 : 0;
        doubled += n > 1 ? 1 : 0;
      }
      const int half = i < kAircraft / 2 ? 0 : 1;
      const size_t n = stored.count({sender(i), resumedTime(half, i)});
      if (committed.contains(half)) {
        sent += 1;
        lost += n == 0 ? 1 : 0;
      } else {
        inFlight += static_cast<int64_t>(n);
      }
      doubled += n > 1 ? 1 : 0;
    }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(doubled, 0);
    // A batch in flight is there whole or not at all.
    EXPECT_TRUE(inFlight == 0 || inFlight == kAircraft / 2) << inFlight;
    EXPECT_EQ(static_cast<int64_t>(stored.size()), sent + inFlight);
    EXPECT_EQ(count(*check, "SELECT sum(positions) FROM sighting"), static_cast<int64_t>(stored.size()));
    EXPECT_EQ(count(*check, "SELECT count(*) FROM track_chunk WHERE sighting_id NOT IN (SELECT id FROM sighting)"), 0);
    EXPECT_EQ(count(*check, "SELECT count(*) FROM sighting s WHERE positions != (SELECT ifnull(sum(n), 0) FROM track_chunk WHERE sighting_id = s.id)"), 0);
    std::printf("[ kill     ] %-14s sent %lld, stored %zu, lost %lld, doubled %lld, batch in flight stored %lld\n",
                where.c_str(), static_cast<long long>(sent), stored.size(), static_cast<long long>(lost),
                static_cast<long long>(doubled), static_cast<long long>(inFlight));
  }
}

}  // namespace
