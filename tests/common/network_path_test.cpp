/*
 * Tests the network path state and the internet conditions, two holders of values that one thread
 * writes while others read. A path owns its monitor, gives it an update handler and starts it;
 * each update passed to that handler becomes the snapshot that readers get. FeedMonitor puts the
 * handler where the test can call it directly, so updates arrive without a real network. The
 * threaded tests look for values mixed from two writes.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include <atomic>
#include <memory>
#include <thread>

#include "common/internet_conditions.h"
#include "common/qt/network_path.h"
#include "tests/support/qt_application.h"

namespace network_path_test {

// A monitor the test feeds by hand. The handler lives outside the monitor so the test can still
// call it after the path (and with it the monitor) is gone.
class FeedMonitor : public QelNetworkPathMonitor {
 public:
  explicit FeedMonitor(std::shared_ptr<UpdateHandler> slot) : slot(std::move(slot)) {}
  // Writing through the shared slot, and not into a member, is what lets the handler outlive this
  // object.
  void setUpdateHandler(UpdateHandler handler) override { *slot = std::move(handler); }
  void start() override { ++starts; }

  std::shared_ptr<UpdateHandler> slot;
  int starts = 0;
};

using Status = QelNetworkPathUpdate::Status;

TEST(NetworkPath, BeforeAnyUpdateThePathIsUsableCheapAndUnconstrained) {
  const QelNetworkPathSnapshot initial{true, false, false};
  auto handler = std::make_shared<QelNetworkPathMonitor::UpdateHandler>();
  auto monitor = std::make_unique<FeedMonitor>(handler);
  // Ownership moves into the path on the next line, so this borrowed pointer is good only while
  // the path lives.
  FeedMonitor* raw = monitor.get();
  const auto path = QelNetworkPath::create(std::move(monitor));
  EXPECT_EQ(raw->starts, 1);
  EXPECT_TRUE(*handler);
  EXPECT_EQ(path->snapshot(), initial);
  // A path created without a monitor is allowed and keeps the initial values.
  EXPECT_EQ(QelNetworkPath::create(nullptr)->snapshot(), initial);
}

TEST(NetworkPath, OnlyASatisfiedPathIsUsableAndAllThreeFieldsComeFromTheUpdate) {
  // Status decides only the first field. The other two are copied even when the path is not
  // satisfied, as the second and last entries show.
  struct Case {
    QelNetworkPathUpdate update;
    QelNetworkPathSnapshot expected;
  } cases[] = {
      {{Status::unsatisfied, false, false}, {false, false, false}},
      {{Status::requiresConnection, true, false}, {false, true, false}},
      {{Status::satisfied, true, true}, {true, true, true}},
      {{Status::satisfied, false, false}, {true, false, false}},
      {{Status::unsatisfied, false, true}, {false, false, true}},
  };
  auto handler = std::make_shared<QelNetworkPathMonitor::UpdateHandler>();
  const auto path = QelNetworkPath::create(std::make_unique<FeedMonitor>(handler));
  for (const auto& c : cases) {
    (*handler)(c.update);
    EXPECT_EQ(path->snapshot(), c.expected) << int(c.update.status);
  }
}

TEST(NetworkPath, TheMonitorDoesNotKeepThePathAliveAndLateUpdatesAreDropped) {
  auto handler = std::make_shared<QelNetworkPathMonitor::UpdateHandler>();
  auto path = QelNetworkPath::create(std::make_unique<FeedMonitor>(handler));
  const QelNetworkPathMonitor::UpdateHandler kept = *handler;  // as a monitor thread might hold it
  const std::weak_ptr<QelNetworkPath> weak = path;
  path.reset();
  // Expiry right after the reset proves that the installed handler holds no owning reference to
  // the path.
  EXPECT_TRUE(weak.expired());
  kept({Status::unsatisfied, true, true});  // must be a no-op, not a use after free
}

TEST(NetworkPath, ReadersNeverSeeHalfAnUpdate) {
  auto handler = std::make_shared<QelNetworkPathMonitor::UpdateHandler>();
  const auto path = QelNetworkPath::create(std::make_unique<FeedMonitor>(handler));
  // The two values differ in all three fields, so a snapshot mixed from both equals neither. The
  // first one is also the initial state, so a reader that gets in before the first update still
  // sees an allowed value.
  const QelNetworkPathSnapshot a{true, false, false}, b{false, true, true};
  std::atomic<bool> done{false};
  std::thread monitorThread([&] {
    for (int i = 0; i < 20000; ++i)
      (*handler)(i % 2 ? QelNetworkPathUpdate{Status::satisfied, false, false}
                       : QelNetworkPathUpdate{Status::unsatisfied, true, true});
    done = true;
  });
  int mixed = 0;
  while (!done) {
    const auto s = path->snapshot();
    if (!(s == a || s == b)) ++mixed;
  }
  monitorThread.join();
  EXPECT_EQ(mixed, 0);
}

TEST(NetworkPath, TheQtMonitorStartsWithOrWithoutABackend) {
  qelEnsureTestApplication();
  const auto path = QelNetworkPath::create(std::make_unique<QelQtNetworkPathMonitor>());
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  // What the machine reports is not known here; a satisfied path must not be called constrained.
  EXPECT_FALSE(path->snapshot().isConstrained);
  // Repeated calls must hand out the same instance, or separate users would see separate states.
  EXPECT_EQ(QelNetworkPath::shared(), QelNetworkPath::shared());
}

TEST(InternetConditions, StartWithTheInitialValuesAndKeepEachFieldApart) {
  QelInternetConditions conditions;
  EXPECT_TRUE(conditions.usesCellular());
  EXPECT_TRUE(conditions.isForeground());
  EXPECT_TRUE(conditions.recordedSources().empty());
  EXPECT_EQ(conditions.myLocation(), std::nullopt);

  // Only the first id is recorded below; the second shows that an id outside the set is not
  // reported as recorded.
  const auto one = QelUuid::random(), two = QelUuid::random();
  conditions.setUsesCellular(false);
  conditions.setIsForeground(false);
  conditions.setRecordedSources({one});
  conditions.setMyLocation(QelLocation{59.33, 18.07});
  EXPECT_FALSE(conditions.usesCellular());
  EXPECT_FALSE(conditions.isForeground());
  EXPECT_TRUE(conditions.isSourceRecorded(one));
  EXPECT_FALSE(conditions.isSourceRecorded(two));
  EXPECT_EQ(conditions.myLocation(), (QelLocation{59.33, 18.07}));

  // The set is replaced whole, not merged.
  conditions.setRecordedSources({two});
  EXPECT_EQ(conditions.recordedSources(), std::unordered_set<QelUuid>{two});
  conditions.setMyLocation(std::nullopt);
  EXPECT_EQ(conditions.myLocation(), std::nullopt);

  EXPECT_EQ(QelInternetConditions::shared(), QelInternetConditions::shared());
}

TEST(InternetConditions, AReaderSeesEitherTheWholeOldOrTheWholeNewSetOfSources) {
  QelInternetConditions conditions;
  std::unordered_set<QelUuid> before, after;
  for (int i = 0; i < 3; ++i) before.insert(QelUuid::random());
  for (int i = 0; i < 40; ++i) after.insert(QelUuid::random());
  // This must come before the thread starts: a reader could otherwise see the initial empty set,
  // which is neither of the two and would count as torn.
  conditions.setRecordedSources(before);
  std::atomic<bool> done{false};
  std::thread history([&] {
    // The sets hold 3 and 40 ids, so every write changes both the contents and the size, and a
    // partly replaced set would match neither.
    for (int i = 0; i < 5000; ++i) conditions.setRecordedSources(i % 2 ? before : after);
    done = true;
  });
  int torn = 0;
  while (!done) {
    const auto seen = conditions.recordedSources();
    if (seen != before && seen != after) ++torn;
  }
  history.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace network_path_test
