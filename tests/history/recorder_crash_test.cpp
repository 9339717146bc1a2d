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

// Runs a recording child until it dies at `at`; `committed` is the last batch it reported.
void runUntilKilled(const TempFolder& folder, KillPoint at, int& committed) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    recordUntilKilled(folder.history(), fds[1], at);
  }
  close(fds[1]);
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

}  // namespace
