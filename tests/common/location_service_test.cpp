/*
 * Tests QelLocationService first on a manager driven by hand, then on
 * QelPositioningLocationManager with a scripted Qt position source. An event from the manager acts
 * in two steps: the fix handler and any new location request run inside the callback, while the
 * properties and their change signals follow in a task on the main thread. Tests therefore raise
 * an event, check the immediate effects, call runScheduledTasks and only then look at the
 * properties. The Qt application has to exist before a service is made, which both fixtures see to
 * in SetUp.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtPositioning/QGeoPositionInfoSource>

#include <memory>
#include <vector>

#include "common/qt/location_service.h"
#include "common/qt/positioning_location_manager.h"
#include "tests/support/qt_application.h"

namespace location_service_test {

// Runs the main-thread tasks the service scheduled.
void runScheduledTasks() {
  // One task may schedule another: the positioning manager reports its authorisation from a task,
  // and the property update that follows is a further one. Repeated passes leave room for such
  // chains, and processEvents returns at once when nothing is pending.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Records what the service asks for and never answers by itself; the test plays the platform
// through changeAuthorization, deliver and fail. These call the delegate directly, so they need
// one to be set and their immediate effects are visible as soon as they return.
class FakeManager : public QelLocationManager {
 public:
  void requestWhenInUseAuthorization() override { ++authorizationRequests; }
  void requestLocation() override { ++locationRequests; }
  void stopUpdatingLocation() override {}
  QelLocationAuthorization authorizationStatus() const override { return status; }
  void setDesiredAccuracy(double metres) override { accuracy = metres; }

  void changeAuthorization(QelLocationAuthorization to) {
    // Set before the callback, so a delegate that asks for authorizationStatus() from inside it
    // gets the new status.
    status = to;
    delegate()->locationManagerDidChangeAuthorization(*this);
  }
  void deliver(const std::vector<QelLocation>& locations) {
    delegate()->locationManagerDidUpdateLocations(*this, locations);
  }
  void fail(QelLocationError error) { delegate()->locationManagerDidFail(*this, error); }

  QelLocationAuthorization status = QelLocationAuthorization::notDetermined;
  int authorizationRequests = 0;
  int locationRequests = 0;
  // Starts at a value no real accuracy has, so the construction test can tell that the service set
  // it.
  double accuracy = -1;
};

// Counts change signals, not events: a repeated position raises no count, while a repeated error
// does.
struct Counts {
  int authorization = 0;
  int coordinate = 0;
  int error = 0;
};

class LocationServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qelEnsureTestApplication();
    auto owned = std::make_unique<FakeManager>();
    // Kept before ownership moves into the service. The pointer is not to be used after
    // service.reset().
    manager = owned.get();
    // The handler reads service itself, which works because the manager reports nothing while the
    // service is still being constructed.
    service = std::make_unique<QelLocationService>(std::move(owned), [this](const QelLocation& l) {
      handled.push_back(l);
      // The handler runs inside the callback, before the scheduled property update.
      coordinateSeenByHandler.push_back(service->coordinate());
    });
    QObject::connect(service.get(), &QelLocationService::authorizationChanged,
                     [this] { ++notified.authorization; });
    QObject::connect(service.get(), &QelLocationService::coordinateChanged,
                     [this] { ++notified.coordinate; });
    QObject::connect(service.get(), &QelLocationService::lastErrorChanged,
                     [this] { ++notified.error; });
  }

  FakeManager* manager = nullptr;
  std::unique_ptr<QelLocationService> service;
  std::vector<QelLocation> handled;
  // One entry per handler call, empty when the property had no position at that moment.
  std::vector<std::optional<QelLocation>> coordinateSeenByHandler;
  Counts notified;
};

// Creating the service must not ask for permission or start a search for a position; it only
// connects itself as delegate and sets the accuracy.
TEST_F(LocationServiceTest, ConstructionWiresTheManagerButAsksForNothing) {
  EXPECT_EQ(manager->delegate(), service.get());
  EXPECT_EQ(manager->accuracy, QelLocationManager::kAccuracyHundredMeters);
  EXPECT_EQ(manager->locationRequests, 0);
  EXPECT_EQ(manager->authorizationRequests, 0);
  EXPECT_EQ(service->authorization(), QelLocationAuthorization::notDetermined);
  EXPECT_EQ(service->coordinate(), std::nullopt);
  EXPECT_EQ(service->lastError(), std::nullopt);
}

TEST_F(LocationServiceTest, OnlyAuthorisedAlwaysRequestsAFixAndStatusIsNotifiedWhenItChanges) {
  using A = QelLocationAuthorization;
  // Both numbers are running totals over the whole table, since all rows use the same service. Row
  // two repeats a status and leaves the notifications at 1; the last row repeats authorizedAlways,
  // which raises the requests to 2 but leaves the notifications at 4.
  struct Case {
    A status;
    int requestsAfter;
    int notificationsAfter;
  } cases[] = {
      {A::authorizedWhenInUse, 0, 1},
      {A::authorizedWhenInUse, 0, 1},  // same status again: no notification
      {A::denied, 0, 2},
      {A::restricted, 0, 3},
      {A::authorizedAlways, 1, 4},
      {A::authorizedAlways, 2, 4},  // asks again, but the property does not change
  };
  for (const auto& c : cases) {
    manager->changeAuthorization(c.status);
    // The request is made inside the callback; the property changes only afterwards.
    EXPECT_EQ(manager->locationRequests, c.requestsAfter) << int(c.status);
    runScheduledTasks();
    EXPECT_EQ(service->authorization(), c.status);
    EXPECT_EQ(notified.authorization, c.notificationsAfter) << int(c.status);
  }
  // The fake counts requests without answering them, so no fix can have reached the handler.
  EXPECT_TRUE(handled.empty());
}

TEST_F(LocationServiceTest, OnlyTheNewestFixOfADeliveryIsUsed) {
  // The newest fix is the last in the vector, so c is the one expected and a and b are skipped.
  const QelLocation a{47.1, 8.5}, b{47.2, 8.6}, c{-33.9, 151.2};
  manager->deliver({a, b, c});
  EXPECT_EQ(handled, std::vector<QelLocation>{c});
  // The handler ran before the property update, so it still saw no position; code in a handler
  // should use its argument instead of coordinate().
  EXPECT_EQ(coordinateSeenByHandler.front(), std::nullopt);
  EXPECT_EQ(service->coordinate(), std::nullopt);
  runScheduledTasks();
  EXPECT_EQ(service->coordinate(), c);
  EXPECT_EQ(notified.coordinate, 1);

  // A delivery may be empty. There is no last element to take then, so neither the handler nor the
  // signal may run.
  manager->deliver({});
  runScheduledTasks();
  EXPECT_EQ(handled.size(), 1u);
  EXPECT_EQ(notified.coordinate, 1);
}

TEST_F(LocationServiceTest, TheSamePositionCallsTheHandlerEachTimeButNotifiesOnce) {
  // The two differ only by 0.01 degrees of longitude, which has to be enough to count as a new
  // position.
  const QelLocation here{51.5, -0.12}, there{51.5, -0.13};
  manager->deliver({here});
  runScheduledTasks();
  manager->deliver({here});
  runScheduledTasks();
  EXPECT_EQ(handled.size(), 2u);
  EXPECT_EQ(notified.coordinate, 1);
  manager->deliver({there});
  runScheduledTasks();
  EXPECT_EQ(notified.coordinate, 2);
  EXPECT_EQ(service->coordinate(), there);
}

TEST_F(LocationServiceTest, FailuresAlwaysNotifyAndNeitherClearNorAreClearedByFixes) {
  const QelLocation fix{60.0, 10.0};
  const QelLocationError timeout{4, "No position arrived in time."};
  manager->deliver({fix});
  runScheduledTasks();

  // Two equal failures before any task runs still give two notifications: they are neither merged
  // nor compared with the last error. The service does not retry either, so the request count
  // stays at 0.
  manager->fail(timeout);
  manager->fail(timeout);
  runScheduledTasks();
  EXPECT_EQ(service->coordinate(), fix);
  EXPECT_EQ(service->lastError(), timeout);
  EXPECT_EQ(notified.error, 2);
  EXPECT_EQ(handled.size(), 1u);
  EXPECT_EQ(manager->locationRequests, 0);

  manager->deliver({QelLocation{60.5, 10.5}});
  runScheduledTasks();
  // The error stays after a newer fix, so a set lastError() does not mean that the latest attempt
  // failed.
  EXPECT_EQ(service->lastError(), timeout);
  EXPECT_EQ(notified.error, 2);
}

TEST_F(LocationServiceTest, UpdatesScheduledBeforeDestructionAreDropped) {
  // Leaves one update of each kind waiting. The handler has already run inside deliver, hence the
  // single handled fix at the end.
  manager->deliver({QelLocation{1, 2}});
  manager->changeAuthorization(QelLocationAuthorization::denied);
  manager->fail({1, "x"});
  service.reset();
  runScheduledTasks();  // must not touch the destroyed service
  EXPECT_EQ(handled.size(), 1u);
}

// A position source that the test drives by hand.
class ScriptedSource : public QGeoPositionInfoSource {
 public:
  ScriptedSource() : QGeoPositionInfoSource(nullptr) {}
  QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
  PositioningMethods supportedPositioningMethods() const override {
    return AllPositioningMethods;
  }
  int minimumUpdateInterval() const override { return 0; }
  Error error() const override { return NoError; }
  void startUpdates() override {}
  void stopUpdates() override {}
  // Only counts, so a request stays open until the test emits a fix or an error.
  void requestUpdate(int) override { ++requests; }

  void emitFix(double latitude, double longitude) {
    // The time stamp is left empty, which makes QGeoPositionInfo::isValid() false; the manager has
    // to accept the fix for its coordinate.
    Q_EMIT positionUpdated(QGeoPositionInfo(QGeoCoordinate(latitude, longitude), {}));
  }

  int requests = 0;
};

class PositioningManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { qelEnsureTestApplication(); }

  // Builds a service on the real manager; a null source stands for a machine without positioning.
  std::unique_ptr<QelLocationService> makeService(QGeoPositionInfoSource* source) {
    auto service = std::make_unique<QelLocationService>(
        std::make_unique<QelPositioningLocationManager>(source, nullptr),
        [this](const QelLocation& l) { handled.push_back(l); });
    return service;
  }

  std::vector<QelLocation> handled;
};

TEST_F(PositioningManagerTest, WithoutAPositionSourceRequestsFailAndNoFixArrives) {
  auto service = makeService(nullptr);
  runScheduledTasks();
  EXPECT_EQ(service->authorization(), QelLocationAuthorization::restricted);

  // Asking for permission does not help without a source: the location request still ends in
  // kNoSourceError, delivered by a scheduled task.
  service->manager().requestWhenInUseAuthorization();
  service->manager().requestLocation();
  runScheduledTasks();
  ASSERT_TRUE(service->lastError().has_value());
  EXPECT_EQ(service->lastError()->code, QelPositioningLocationManager::kNoSourceError);
  EXPECT_EQ(service->coordinate(), std::nullopt);
  EXPECT_TRUE(handled.empty());

  // A request cancelled before its failure is delivered reports nothing.
  int errors = 0;
  // Connected only now, so the failure above is not counted. Failures notify even when the same
  // error repeats, which makes a count of 0 proof that the cancelled one never arrived.
  QObject::connect(service.get(), &QelLocationService::lastErrorChanged, [&] { ++errors; });
  service->manager().requestLocation();
  service->manager().stopUpdatingLocation();
  runScheduledTasks();
  EXPECT_EQ(errors, 0);
}

TEST_F(PositioningManagerTest, ASourceIsAuthorisedAndDeliversOnlyRequestedFixes) {
  auto* source = new ScriptedSource;
  auto service = makeService(source);
  EXPECT_EQ(source->requests, 0);
  runScheduledTasks();
  // Being told "authorised always", the service asked for a fix at once.
  EXPECT_EQ(service->authorization(), QelLocationAuthorization::authorizedAlways);
  EXPECT_EQ(source->requests, 1);

  // One request is good for one fix: the first uses it up, and the second is dropped although it
  // lies elsewhere.
  source->emitFix(46.95, 7.45);
  source->emitFix(46.96, 7.46);  // nobody asked for this one
  runScheduledTasks();
  EXPECT_EQ(handled, (std::vector<QelLocation>{{46.95, 7.45}}));
  EXPECT_EQ(service->coordinate(), (QelLocation{46.95, 7.45}));

  // The earlier request is spent, so a new one is opened for the error to answer. The source's
  // error value is passed on as the code.
  service->manager().requestLocation();
  Q_EMIT source->errorOccurred(QGeoPositionInfoSource::UpdateTimeoutError);
  runScheduledTasks();
  ASSERT_TRUE(service->lastError().has_value());
  EXPECT_EQ(service->lastError()->code, int(QGeoPositionInfoSource::UpdateTimeoutError));

  service->manager().requestLocation();
  service->manager().stopUpdatingLocation();
  // Stopping withdraws the open request, so this fix is ignored and the handler's count stays at
  // 1.
  source->emitFix(0, 0);
  runScheduledTasks();
  EXPECT_EQ(handled.size(), 1u);
}

TEST_F(PositioningManagerTest, ThePlatformDefaultSourceNeverCrashes) {
  // Whatever this machine offers (usually nothing): asking and tearing down must be safe.
  auto service = std::make_unique<QelLocationService>([](const QelLocation&) {});
  service->manager().requestWhenInUseAuthorization();
  service->manager().requestLocation();
  runScheduledTasks();
  // The result depends on the machine: a source gives authorizedAlways, none gives restricted, and
  // both are accepted.
  const auto status = service->authorization();
  EXPECT_TRUE(status == QelLocationAuthorization::authorizedAlways ||
              status == QelLocationAuthorization::restricted);
  service->manager().stopUpdatingLocation();
  // Detached before the service goes, so the teardown also has to work when the service is no
  // longer the delegate; the last pass runs whatever is still scheduled.
  service->manager().setDelegate(nullptr);
  service.reset();
  runScheduledTasks();
}

}  // namespace location_service_test
