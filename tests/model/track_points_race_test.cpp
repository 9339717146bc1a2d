// Lists of points that share their blocks, changed and read on four threads at once: a writer that
// changes its list every way a track does and publishes a copy after each step, and readers that
// check what they hold against a plain copy of the waypoints, then change copies of their own
// into the same shared room. A list that wrote where another had claimed, or changed a block that
// another holds, shows as a point read back unlike the one written.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "model/track_point_bound.h"
#include "model/track_points.h"
#include "tests/model/track_fixtures.h"

namespace track_points_race_test {

using namespace track_fixtures;

struct Publication {
  QelTrackPoints points;
  std::vector<QelWaypoint> expected;
};

// Reports of one writer: the id tells whose they are. The senders and callsigns are everyone's,
// so that the readers' points fit the room of the chunks and arenas they share with the writer;
// they, a long id and a record change now and then, so that points share Contexts and Extras,
// start new ones and move arenas.
QelWaypoint report(const std::string& who, uint64_t n, std::minstd_rand& random) {
  QelWaypoint w;
  w.id = random() % 9 == 0 ? who + "-long-identifier-" + std::to_string(n) : who + std::to_string(n);
  w.created = at(kT0 + int64_t(n) * 1000);
  w.sender = random() % 7 == 0 ? "4CA7B5" : "3C6586";
  if (random() % 3 == 0) w.callsign = "CALL" + std::to_string(random() % 4);
  w.location = QelLocation{50.0 + double(n % 1000) * 1e-3, 8.0 + double(random() % 100) * 1e-3};
  w.altitude = int64_t(random() % 50000);
  if (random() % 4 == 0) {
    QelVessel v = vessel();
    v.speedOverGround = double(random() % 300) / 10.0;
    if (random() % 10 == 0) v.name = std::string(300, char('A' + random() % 26));  // a rebase
    w.vessel = v;
  }
  return w;
}

// The first point of `points` that reads unlike `expected`, or the size when they differ in
// length; -1 when they read alike.
int64_t firstDifference(const QelTrackPoints& points, const std::vector<QelWaypoint>& expected) {
  if (points.size() != expected.size()) return int64_t(points.size());
  for (size_t i = 0; i < points.size(); ++i)
    if (!(points[i].waypoint() == expected[i])) return int64_t(i);
  return -1;
}

class Publications {
 public:
  void publish(const QelTrackPoints& points, const std::vector<QelWaypoint>& expected) {
    auto made = std::make_shared<const Publication>(Publication{points, expected});
    const std::lock_guard lock(mutex_);
    held_.push_back(std::move(made));
    // Six alive: the readers' copies of older ones live on beside them.
    if (held_.size() > 6) held_.pop_front();
  }
  std::shared_ptr<const Publication> take(size_t pick) const {
    const std::lock_guard lock(mutex_);
    return held_.empty() ? nullptr : held_[pick % held_.size()];
  }

 private:
  mutable std::mutex mutex_;
  std::deque<std::shared_ptr<const Publication>> held_;
};

// What went wrong first. It is printed as it is found, and every thread stops at the first fault
// it sees (or another's): lists that read unlike what was written are no longer safe to index.
class Faults {
 public:
  void note(const std::string& what) {
    const std::lock_guard lock(mutex_);
    if (count_.fetch_add(1) == 0) {
      first_ = what;
      std::fprintf(stderr, "first fault: %s\n", what.c_str());
    }
  }
  bool any() const { return count_.load() > 0; }
  size_t count() const { return count_.load(); }
  std::string first() const {
    const std::lock_guard lock(mutex_);
    return first_;
  }

 private:
  mutable std::mutex mutex_;
  std::atomic<size_t> count_{0};
  std::string first_;
};

// Whether `points` read as `expected`; notes the fault when they do not.
bool check(Faults& faults, const QelTrackPoints& points, const std::vector<QelWaypoint>& expected,
           const std::string& what) {
  const int64_t at = firstDifference(points, expected);
  if (at < 0) return true;
  faults.note(what + " reads unlike what was written at point " + std::to_string(at) + " of " +
              std::to_string(expected.size()) + (points.size() != expected.size()
                                                     ? " (it holds " + std::to_string(points.size()) + ")"
                                                     : std::string()));
  return false;
}

// The writer's round: every change a track makes, a publication after each.
void write(Publications& publications, Faults& faults, size_t rounds) {
  std::minstd_rand random(1);
  QelTrackPoints points;
  std::vector<QelWaypoint> expected;
  QelTrackPointBound bound;
  bound.points = 90;
  bound.slack = 20;
  bound.fullDetailSeconds = 30.0;
  uint64_t n = 0;
  const auto publish = [&] { publications.publish(points, expected); };
  for (size_t round = 0; round < rounds && !faults.any(); ++round) {
    for (int i = 0, end = 1 + int(random() % 20); i < end; ++i) {
      expected.push_back(report("W", n++, random));
      points.push_back(expected.back());
      publish();
    }
    expected.back() = report("W", n++, random);
    points.replaceBack(expected.back());
    publish();
    if (!check(faults, points, expected, "the writer's list")) return;
    if (round % 3 == 0) {
      const size_t index = random() % points.size();
      expected[index] = report("W", n++, random);
      expected[index].created = points[index].created();  // keeps the points in time order
      points.set(index, expected[index]);
      publish();
    }
    if (round % 5 == 0 && points.size() > 60) {
      const size_t dropped = points.dropFront(random() % 40);
      expected.erase(expected.begin(), expected.begin() + int64_t(dropped));
      publish();
    }
    if (round % 11 == 0) {
      std::vector<bool> keep(points.size(), true);
      for (size_t i = 0; i < keep.size() / 2; i += 2) keep[i] = false;
      points.retain(keep);
      std::vector<QelWaypoint> kept;
      for (size_t i = 0; i < keep.size(); ++i)
        if (keep[i]) kept.push_back(expected[i]);
      expected = std::move(kept);
      publish();
    }
    if (bound.apply(points)) {
      // What the bound keeps is its own choice; that the kept points read as they were written
      // is checked here, and from then on they stand as written.
      std::vector<QelWaypoint> kept;
      for (size_t i = 0, from = 0; i < points.size(); ++i) {
        while (from < expected.size() && !(expected[from] == points[i].waypoint())) ++from;
        if (from == expected.size()) break;
        kept.push_back(expected[from++]);
      }
      if (kept.size() != points.size()) {
        faults.note("the bound kept a point never written");
        return;
      }
      expected = std::move(kept);
      publish();
    }
    if (!check(faults, points, expected, "the writer's list")) return;
  }
}

// A reader's round: the publication value for value, then a copy changed into the same room, then
// the publication again.
void read(const Publications& publications, Faults& faults, int reader,
          const std::atomic<bool>& done) {
  std::minstd_rand random(uint32_t(100 + reader));
  const std::string who = "R" + std::to_string(reader) + "-";
  uint64_t n = 0;
  std::vector<std::shared_ptr<const Publication>> held;
  do {
    std::shared_ptr<const Publication> publication = publications.take(random());
    if (!publication) continue;
    held.push_back(publication);
    if (held.size() > 3) held.erase(held.begin());
    for (const auto& h : held)
      if (!check(faults, h->points, h->expected, "a held publication")) return;

    QelTrackPoints mine = publication->points;
    std::vector<QelWaypoint> mirror = publication->expected;
    for (int i = 0, end = 1 + int(random() % 30); i < end; ++i) {
      mirror.push_back(report(who, n++, random));
      mine.push_back(mirror.back());
    }
    if (!check(faults, mine, mirror, "a reader's copy")) return;
    if (random() % 2 == 0) {
      mirror.back() = report(who, n++, random);
      mine.replaceBack(mirror.back());
    }
    if (!check(faults, mine, mirror, "a reader's copy")) return;
    if (random() % 3 == 0) {
      const size_t index = random() % mine.size();
      mirror[index] = report(who, n++, random);
      mirror[index].created = mine[index].created();
      mine.set(index, mirror[index]);
    }
    if (random() % 4 == 0) {
      const size_t dropped = mine.dropFront(random() % 30);
      mirror.erase(mirror.begin(), mirror.begin() + int64_t(dropped));
    }
    if (!check(faults, mine, mirror, "a reader's copy")) return;
    if (!check(faults, publication->points, publication->expected, "a publication after a copy changed")) return;
  } while (!done.load() && !faults.any());
}

TEST(TrackPointsRace, CopiesChangedOnOtherThreadsLeaveEveryPublicationAsWritten) {
  Publications publications;
  Faults faults;
  std::atomic<bool> done{false};
  std::vector<std::thread> readers;
  for (int reader = 0; reader < 3; ++reader)
    readers.emplace_back([&, reader] { read(publications, faults, reader, done); });
  write(publications, faults, 4000);
  done.store(true);
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(faults.count(), 0u) << faults.first();
}

// Waits until `counter` reaches `value`, which threads running at once bring it to: a spin, so
// that they leave together and their claims meet, then yields, so that on a machine busy with
// other work a thread that spins leaves the core to the one it waits for.
void spinUntilAtLeast(const std::atomic<int>& counter, int value) {
  for (int spin = 0; counter.load(std::memory_order_acquire) < value; ++spin)
    if (spin > 2000) std::this_thread::yield();
}

// Copies of one list that append at the same moment into the room they share: the free places of
// its last chunk, the arena of that chunk's Extras, and the free entries of its spine. Only the
// claim of each (rule "claim") keeps one copy's points from landing where the other's do. Each
// round starts from a new list of one of several lengths, so that the copies meet at each of the
// three: a last chunk with room (they claim its places and its arena's room), and a full last chunk
// of each copy's own (both push it into the spine's free entry). The two copies leave a barrier
// together, and the one waits a little longer or shorter than the other, by a different amount
// every round, so that the moments they reach a claim sweep past each other over the rounds.
TEST(TrackPointsRace, CopiesAppendingAtOnceIntoTheRoomTheyShareKeepTheirOwnPoints) {
  constexpr int kCopies = 2;
  constexpr int kRounds = 16000;
  constexpr size_t kChunk = QelTrackPoints::kChunkSize;
  // The lengths of the list a round starts from, and whether each copy first replaces its last
  // point, which makes the full last chunk its own while the spine (which has room for eight
  // chunks) stays shared: the copies' first points then push chunks of their own into it at once.
  struct Shape {
    size_t base;
    bool ownLast;
  };
  constexpr Shape kShapes[] = {{kChunk + 1, false},     {2 * kChunk, true},
                               {3 * kChunk + kChunk / 2, false}, {4 * kChunk, true},
                               {4 * kChunk - 1, false}, {6 * kChunk, true}};
  constexpr size_t kAppended = kChunk + 2;
  const auto point = [](int copy, int round, size_t i) {
    QelWaypoint w;
    w.id = "P" + std::to_string(i);
    w.created = at(kT0 + int64_t(i) * 1000);
    w.sender = "3C6586";
    w.location = QelLocation{50.0, 8.0 + double(copy) * 1e-3};
    QelVessel v = vessel();
    // Different in every copy, round and point: an Extra of its own each.
    v.speedOverGround = copy == 0 ? double(i) / 10.0 : double(copy * 1'000'000 + round * 100 + int(i)) / 10.0;
    w.vessel = v;
    return w;
  };
  Faults faults;
  std::vector<QelTrackPoints> copies(kCopies);
  std::vector<std::vector<QelWaypoint>> expected(kCopies);
  std::vector<size_t> bases(kCopies);
  std::vector<int> waits(kCopies);
  std::minstd_rand random(17);
  // The first copy's thread makes each round's list; no third thread takes a core from the two.
  const auto makeRound = [&](int round) {
    const auto [base, ownLast] = kShapes[size_t(round) % std::size(kShapes)];
    QelTrackPoints list;
    std::vector<QelWaypoint> written;
    for (size_t i = 0; i < base; ++i) written.push_back(point(0, round, i));
    for (const QelWaypoint& w : written) list.push_back(w);
    for (int copy = 0; copy < kCopies; ++copy) {
      copies[copy] = list;
      expected[copy] = written;
      bases[copy] = base;
      if (ownLast) {
        expected[copy].back() = point(copy + 1, round, base - 1);
        copies[copy].replaceBack(expected[copy].back());
      }
      for (size_t i = base; i < base + kAppended; ++i) expected[copy].push_back(point(copy + 1, round, i));
      // The same work follows for both: the one waits a fixed while, the other about as long.
      waits[copy] = copy == 0 ? 64 : int(random() % 128);
    }
  };
  // Rounds are made, started and ended by counters the threads spin on.
  std::atomic<int> made{-1};
  std::atomic<int> arrived{0};
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int copy = 0; copy < kCopies; ++copy)
    threads.emplace_back([&, copy] {
      for (int round = 0; round < kRounds; ++round) {
        if (copy == 0) {
          if (!faults.any()) makeRound(round);
          made.store(round, std::memory_order_release);
        } else {
          spinUntilAtLeast(made, round);
        }
        arrived.fetch_add(1, std::memory_order_acq_rel);
        spinUntilAtLeast(arrived, (round + 1) * kCopies);
        for (int wait = waits[copy]; wait > 0; --wait) std::atomic_signal_fence(std::memory_order_seq_cst);
        if (!faults.any()) {
          for (size_t i = bases[copy]; i < expected[copy].size(); ++i) copies[copy].push_back(expected[copy][i]);
          check(faults, copies[copy], expected[copy], "a copy appended beside another");
        }
        finished.fetch_add(1, std::memory_order_acq_rel);
        spinUntilAtLeast(finished, (round + 1) * kCopies);
        if (copy == 0 && !faults.any())
          for (int other = 0; other < kCopies; ++other)
            check(faults, copies[other], expected[other], "a copy after the round");
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(faults.count(), 0u) << faults.first();
}

}  // namespace track_points_race_test
