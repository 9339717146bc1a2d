// A recorder killed at an arbitrary moment loses no committed position and doubles none: a child
// process records batches into a temporary History folder and is killed with SIGKILL; reopening
// replays the journal, and every position of every batch that committed is stored exactly once.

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

int64_t positionTime(int batch, int aircraftIndex) {
  return kNoon + int64_t{batch} * 30000 + aircraftIndex;
}

[[noreturn]] void recordUntilKilled(const std::filesystem::path& folder, int out) {
  RecorderRig rig(folder);
  if (!rig.open().isRecording()) _exit(3);
  for (int batch = 0;; ++batch) {
    std::vector<QelHistoryItem> items;
    for (int i = 0; i < kAircraft; ++i)
      items.emplace_back(aircraft("A" + std::to_string(i) + "@net", positionTime(batch, i),
                                  40.0 + batch * 0.001, i * 0.1));
    rig.recorder.record(items, positionTime(batch, kAircraft), false);
    if (!rig.recorder.status().isRecording()) _exit(4);
    if (write(out, &batch, sizeof batch) != sizeof batch) _exit(5);
  }
}

TEST(RecorderCrash, EveryCommittedPositionSurvivesAKillExactlyOnce) {
  for (int killAfter : {3, 24, 41}) {
    SCOPED_TRACE(killAfter);
    TempFolder folder;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      recordUntilKilled(folder.history(), fds[1]);
    }
    close(fds[1]);
    int committed = -1;
    while (committed < killAfter) {
      int batch = 0;
      ASSERT_EQ(read(fds[0], &batch, sizeof batch), static_cast<ssize_t>(sizeof batch));
      committed = batch;
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Batches the child reported before it died; the one after may have committed unreported.
    for (int batch = 0; read(fds[0], &batch, sizeof batch) == static_cast<ssize_t>(sizeof batch);)
      committed = batch;
    close(fds[0]);

    RecorderRig rig(folder.history());
    ASSERT_EQ(rig.open(kNoon + 86400000), QelHistoryStatus::recording());
    auto check = openCheck(folder.history());
    EXPECT_EQ(count(*check, "SELECT count(*) FROM position_tail"), 0);

    // Every stored point, by sender and time.
    std::map<int64_t, std::string> senders;
    {
      auto s = check->prepareUncached("SELECT s.id, v.sender FROM sighting s JOIN vehicle v ON v.id = s.vehicle_id");
      s->bind();
      while (s->step()) senders[s->int64(0)] = s->text(1);
    }
    std::multiset<std::pair<std::string, int64_t>> stored;
    auto chunks = check->prepareUncached("SELECT sighting_id, t_start, lat_min, lon_min, points, extras FROM track_chunk");
    chunks->bind();
    while (chunks->step()) {
      const auto points = chunks->blob(4).value_or(std::vector<uint8_t>{});
      const auto extras = chunks->blob(5).value_or(std::vector<uint8_t>{});
      for (const auto& p : QelHistoryChunk::decodePoints(points, extras, chunks->int64(1),
                                                         static_cast<int32_t>(chunks->int64(2)),
                                                         static_cast<int32_t>(chunks->int64(3))))
        stored.insert({senders[chunks->int64(0)], p.t});
    }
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
    EXPECT_LE(lastStoredBatch, committed + 1);
    EXPECT_EQ(stored.size(), static_cast<size_t>(lastStoredBatch + 1) * kAircraft);
  }
}

}  // namespace
