// The real process-activity holder and power source, first against a bus that cannot be reached
// (as on machines without a system bus), then against a private message bus on which this test
// plays logind and UPower.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QMutex>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusUnixFileDescriptor>
#include <QtDBus/QDBusVariant>
#include <QtDBus/QDBusVirtualObject>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

#include "history/qt/process_activities.h"
#include "history/qt/recording_activity.h"
#include "history/qt/system_power_source.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/qt_application.h"

namespace unattended_dbus_test {

// Runs the real lock holder and power source against fakes that speak D-Bus, so the messages
// themselves are tested. A test acts through the client connection, turns the event loop with
// eventually() until the answer has come, and then looks at the calls the fake logind recorded or
// at the pipe behind a lock: when its last writer closes, the lock has been let go. The fakes
// answer on their own thread and are set and read from the main one, so a mutex guards what they
// share.
constexpr QelActivityOptions kAwake = QelActivityOptions::userInitiated();
constexpr QelActivityOptions kMaySleep = QelActivityOptions::userInitiatedAllowingIdleSystemSleep();

// connectToBus gives back an unconnected connection instead of throwing, which is the state the
// test wants; the application object is made first.
QDBusConnection missingBus() {
  qelEnsureTestApplication();
  return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/tolvane-test-bus"),
                                       QStringLiteral("tolvane-missing-bus"));
}

// Runs the event loop until the condition holds; false when it never does. The bound only ends a
// broken test; nothing measures it.
bool eventually(const std::function<bool()>& condition) {
  const QDeadlineTimer deadline(10000);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents does not carry out deleteLater() when no event loop is running, so this does;
    // otherwise such objects, and any descriptors they hold, would live on and a pipe could seem
    // still in use.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

// Whether every writer of the pipe has closed its end.
bool writersClosed(int readEnd) {
  // The zero timeout asks without waiting. Nothing is written to these pipes, so poll returns 0
  // while a writer is left and reports POLLHUP once the last has closed.
  pollfd fd{readEnd, POLLIN, 0};
  return ::poll(&fd, 1, 0) == 1 && (fd.revents & POLLHUP) != 0;
}

// logind's Manager.Inhibit: answers with the write end of a pipe and keeps the read end, so the
// test can see when the client lets go of its lock.
class FakeLogind : public QDBusVirtualObject {
 public:
  struct Call {
    QStringList arguments;
    int readEnd;
  };

  // The fake owns the read ends; copies returned by takeCalls() carry the same descriptor numbers
  // and are of use just while it lives.
  ~FakeLogind() override {
    for (const auto& call : calls) ::close(call.readEnd);
  }

  QString introspect(const QString&) const override { return {}; }

  // Runs on the services thread. Returning false leaves the message unhandled, and Qt then answers
  // the caller with an error.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != QLatin1String("org.freedesktop.login1.Manager") ||
        message.member() != QLatin1String("Inhibit"))
      return false;
    int ends[2];
    // Close-on-exec keeps the ends out of programs started later, which would otherwise hold the
    // write end open and hide the release.
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    QStringList arguments;
    for (const auto& argument : message.arguments()) arguments << argument.toString();
    {
      // Recorded before the reply goes out, so a test that has seen the answer also finds the
      // call.
      QMutexLocker lock(&mutex);
      calls.push_back({arguments, ends[0]});
    }
    // QDBusUnixFileDescriptor duplicates the descriptor, so ends[1] has to be closed here as well;
    // left open, it would keep the pipe from reporting a hang-up.
    connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
    ::close(ends[1]);  // the descriptor went out as a copy
    return true;
  }

  // Returns a copy and leaves the list as it is, so calls from earlier in a test are still in it;
  // the newest is at the back.
  std::vector<Call> takeCalls() {
    QMutexLocker lock(&mutex);
    return calls;
  }

 private:
  QMutex mutex;
  std::vector<Call> calls;
};

// UPower's OnBattery property; an invalid value answers with an error.
class FakeUPower : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != QLatin1String("org.freedesktop.DBus.Properties") ||
        message.member() != QLatin1String("Get"))
      return false;
    QVariant value;
    {
      QMutexLocker lock(&mutex);
      value = onBattery;
    }
    // Get carries an interface and a property name. value() gives an invalid variant for a missing
    // argument, which becomes an empty string and ends in the error reply.
    const QStringList arguments = {message.arguments().value(0).toString(),
                                   message.arguments().value(1).toString()};
    if (!value.isValid() || arguments != QStringList{"org.freedesktop.UPower", "OnBattery"}) {
      connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                               QStringLiteral("no such property")));
    } else {
      // Get's reply is declared as a variant, so the value is wrapped in QDBusVariant rather than
      // sent as a bare boolean.
      connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
    }
    return true;
  }

  void setOnBattery(const QVariant& value) {
    QMutexLocker lock(&mutex);
    onBattery = value;
  }

 private:
  QMutex mutex;
  QVariant onBattery = false;
};

// A private message bus with the two services on it, answered on a thread of their own so that
// the main thread may wait for them.
class FakeSystemBus {
 public:
  // Gives null when the bus can't be started or a registration fails; the partly built object is
  // then torn down by its destructor.
  static std::unique_ptr<FakeSystemBus> start() {
    auto bus = std::unique_ptr<FakeSystemBus>(new FakeSystemBus());
    bus->bus = QelPrivateSessionBus::start();
    if (!bus->bus) return nullptr;

    bus->servicesThread.start();
    bus->logind->moveToThread(&bus->servicesThread);
    bus->upower->moveToThread(&bus->servicesThread);
    QDBusConnection services = bus->services();
    // The objects are registered before the names, so whoever finds a service on the bus also
    // finds its object.
    if (!services.isConnected() ||
        !services.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), bus->logind.get()) ||
        !services.registerVirtualObject(QStringLiteral("/org/freedesktop/UPower"), bus->upower.get()) ||
        !services.registerService(QStringLiteral("org.freedesktop.login1")) ||
        !services.registerService(QStringLiteral("org.freedesktop.UPower")))
      return nullptr;
    return bus;
  }

  ~FakeSystemBus() {
    // The bus goes first so that no further message comes in, then the thread is stopped, and the
    // fakes are destroyed last, when nothing can be running in them.
    bus.reset();
    servicesThread.quit();
    servicesThread.wait();
    logind.reset();
    upower.reset();
  }

  // The application's side of the bus.
  QDBusConnection client() const { return bus->application(); }
  QDBusConnection services() const { return bus->services(); }

  // The arguments are those of the standard signal: interface, changed values, and names of
  // invalidated properties, here none. The fake's own value is not touched, so a test calls
  // setOnBattery() first to keep reads and news in step.
  void sendPropertiesChanged(const QString& property, const QVariant& value) {
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/UPower"),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << QStringLiteral("org.freedesktop.UPower") << QVariantMap{{property, value}}
           << QStringList();
    services().send(signal);
  }

  std::unique_ptr<FakeLogind> logind = std::make_unique<FakeLogind>();
  std::unique_ptr<FakeUPower> upower = std::make_unique<FakeUPower>();

 private:
  FakeSystemBus() { qelEnsureTestApplication(); }

  std::unique_ptr<QelPrivateSessionBus> bus;
  QThread servicesThread;
};

// The answers a holder gave to its lock requests, in order.
struct Answers {
  explicit Answers(QelProcessActivities* activities) {
    QObject::connect(activities, &QelProcessActivities::sleepLockAnswered,
                     [this](QelActivityHolding::Token, bool granted) { grants.push_back(granted); });
  }
  std::vector<bool> grants;
};

// Records begins and ends without asking anything of the system.
class CountingActivities : public QelActivityHolding {
 public:
  Token beginActivity(QelActivityOptions options, const QString&) override {
    begun.push_back(options);
    return Token(begun.size());
  }
  void endActivity(Token) override {}
  std::vector<QelActivityOptions> begun;
};

}  // namespace unattended_dbus_test

class QelUnattendedOnFakeBus : public testing::Test {
 protected:
  void SetUp() override {
    bus = unattended_dbus_test::FakeSystemBus::start();
    if (!bus) GTEST_SKIP() << "dbus-daemon is not available";
  }
  std::unique_ptr<unattended_dbus_test::FakeSystemBus> bus;
};

TEST(QelUnattendedWithoutBus, EverythingGoesOnWithoutLocksOrPowerNews) {
  using namespace unattended_dbus_test;
  const QDBusConnection bus = missingBus();
  ASSERT_FALSE(bus.isConnected());

  auto activities = std::make_shared<QelProcessActivities>(bus);
  Answers answered(activities.get());
  const auto token = activities->beginActivity(kAwake, QStringLiteral("Recording history"));
  EXPECT_NE(token, 0u);
  ASSERT_TRUE(eventually([&] { return answered.grants.size() == 1; }));
  EXPECT_FALSE(answered.grants[0]);
  EXPECT_FALSE(activities->holdsSleepLock(token));
  activities->endActivity(token);
  EXPECT_EQ(activities->activityCount(), 0u);

  auto power = std::make_shared<QelSystemPowerSource>(bus);
  EXPECT_TRUE(power->isOnExternalPower());
  power->startWatching([] {});
  EXPECT_FALSE(power->isWatching());
  power->stopWatching();

  // The recording activity runs its course all the same.
  QelRecordingActivity activity(activities, power);
  activity.setState({true, true, true});
  activity.apply();
  EXPECT_EQ(activity.options(), kAwake);
  // The activity reports that it wants power news, although the source, as seen above, has no bus
  // to hear it from.
  EXPECT_TRUE(activity.isWatchingPower());
  EXPECT_EQ(activities->activityCount(), 1u);
  activity.setState({});
  activity.apply();
  EXPECT_FALSE(activity.options());
  EXPECT_EQ(activities->activityCount(), 0u);
}

TEST_F(QelUnattendedOnFakeBus, KeepingAwakeHoldsALogindLockUntilTheActivityEnds) {
  using namespace unattended_dbus_test;
  QelProcessActivities activities(bus->client());
  const auto token = activities.beginActivity(kAwake, QStringLiteral("Recording history"));
  ASSERT_TRUE(eventually([&] { return activities.holdsSleepLock(token); }));
  const auto calls = bus->logind->takeCalls();
  ASSERT_EQ(calls.size(), 1u);
  // Inhibit's arguments in order: what is held off, who asks, why, and the mode; "block" forbids
  // sleep where "delay" would just postpone it.
  EXPECT_EQ(calls[0].arguments,
            (QStringList{"sleep:idle", "Tolvane", "Recording history", "block"}));
  // Lets go of objects waiting for deletion, so that the pipe stays open on the holder's own
  // account and not by a leftover copy.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(writersClosed(calls[0].readEnd));

  activities.endActivity(token);
  EXPECT_TRUE(eventually([&] { return writersClosed(calls[0].readEnd); }));

  // Allowing idle sleep needs no lock at all.
  const auto light = activities.beginActivity(kMaySleep, QStringLiteral("Recording history"));
  QCoreApplication::processEvents();
  EXPECT_FALSE(activities.holdsSleepLock(light));
  EXPECT_EQ(activities.activityCount(), 1u);
}

TEST_F(QelUnattendedOnFakeBus, ALockGrantedAfterItsActivityEndedIsReleased) {
  using namespace unattended_dbus_test;
  QelProcessActivities activities(bus->client());
  Answers answered(&activities);
  const auto token = activities.beginActivity(kAwake, QStringLiteral("Recording history"));
  activities.endActivity(token);  // before logind answers
  ASSERT_TRUE(eventually([&] { return answered.grants.size() == 1; }));
  // Reported as not granted, although logind did hand out a lock: the activity it was for is gone.
  EXPECT_FALSE(answered.grants[0]);
  EXPECT_FALSE(activities.holdsSleepLock(token));
  const auto calls = bus->logind->takeCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(eventually([&] { return writersClosed(calls[0].readEnd); }));

  // Destroying the holder releases what it still holds.
  auto holder = std::make_unique<QelProcessActivities>(bus->client());
  const auto kept = holder->beginActivity(kAwake, QStringLiteral("Recording history"));
  ASSERT_TRUE(eventually([&] { return holder->holdsSleepLock(kept); }));
  // back(), because the list still begins with the call from the first half.
  const int readEnd = bus->logind->takeCalls().back().readEnd;
  holder.reset();
  EXPECT_TRUE(eventually([&] { return writersClosed(readEnd); }));
}

TEST_F(QelUnattendedOnFakeBus, ReadsOnBatteryAndCountsTheUnreadableAsExternalPower) {
  using namespace unattended_dbus_test;
  const QelSystemPowerSource power(bus->client());
  const std::pair<QVariant, bool> cases[] = {
      {false, true},
      {true, false},
      {QStringLiteral("true"), true},  // not a boolean
      {QVariant(), true},              // the property can't be read
  };
  for (const auto& [value, external] : cases) {
    bus->upower->setOnBattery(value);
    EXPECT_EQ(power.isOnExternalPower(), external) << value.toString().toStdString();
  }
}

TEST_F(QelUnattendedOnFakeBus, UnpluggingSwitchesTheActivityWithoutAnyOtherEvent) {
  using namespace unattended_dbus_test;
  auto activities = std::make_shared<CountingActivities>();
  auto power = std::make_shared<QelSystemPowerSource>(bus->client());
  QelRecordingActivity activity(activities, power);
  activity.setState({true, true, true});
  activity.apply();
  ASSERT_TRUE(power->isWatching());
  ASSERT_EQ(activity.options(), kAwake);

  // Set before the signal, so that a source that reads the property again on the news finds the
  // new value.
  bus->upower->setOnBattery(true);
  bus->sendPropertiesChanged(QStringLiteral("LidIsClosed"), true);  // not about the power
  bus->sendPropertiesChanged(QStringLiteral("OnBattery"), true);
  ASSERT_TRUE(eventually([&] { return activity.options() == kMaySleep; }));
  EXPECT_EQ(activities->begun, (std::vector<QelActivityOptions>{kAwake, kMaySleep}));

  bus->upower->setOnBattery(false);
  bus->sendPropertiesChanged(QStringLiteral("OnBattery"), false);
  ASSERT_TRUE(eventually([&] { return activity.options() == kAwake; }));

  // Keep awake off: the watch stops and later changes are not heard.
  activity.setKeepsAwake(false);
  activity.apply();
  EXPECT_FALSE(power->isWatching());
  const size_t begun = activities->begun.size();
  bus->upower->setOnBattery(true);
  bus->sendPropertiesChanged(QStringLiteral("OnBattery"), true);
  // Its reply comes over the same pair of connections as the signal and so after it; once it has
  // returned, the signal has arrived too, and processEvents() would deliver it to a watcher that
  // was still connected.
  power->isOnExternalPower();  // a round trip behind the signal
  QCoreApplication::processEvents();
  EXPECT_EQ(activities->begun.size(), begun);
}
