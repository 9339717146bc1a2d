// The device side: connectivity readings and their generations, the check-in schedule and the
// clock that counts through sleep, keyring items over the in-memory store (and the system keyring
// when one answers), the device identity and the installation identity.

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtCore/QProcessEnvironment>

#include <chrono>
#include <memory>
#include <vector>

#include "nembrel/check_in_schedule.h"
#include "nembrel/device_identity.h"
#include "nembrel/installation_identity.h"
#include "nembrel/keyring.h"
#include "nembrel/network_connectivity.h"
#include "tests/nembrel/nembrel_fixtures.h"
#include "tests/support/qt_application.h"

namespace {

using namespace std::chrono_literals;
using nembrel_fixtures::LogCapture;

class ScriptedMonitor final : public QelNetworkPathMonitor {
 public:
  explicit ScriptedMonitor(std::vector<ScriptedMonitor*>& made) : made_(made) { made_.push_back(this); }
  ~ScriptedMonitor() override { std::erase(made_, this); }
  void setUpdateHandler(UpdateHandler handler) override { this->handler = std::move(handler); }
  void start() override { started = true; }
  void report(bool online) {
    handler({online ? QelNetworkPathUpdate::Status::satisfied : QelNetworkPathUpdate::Status::unsatisfied});
  }
  UpdateHandler handler;
  bool started = false;

 private:
  std::vector<ScriptedMonitor*>& made_;
};

TEST(NetworkConnectivity, ReportsChangesOfTheCurrentMonitorOnly) {
  std::vector<ScriptedMonitor*> live;
  auto connectivity = NetworkConnectivity::create([&] { return std::make_unique<ScriptedMonitor>(live); });
  std::vector<bool> changes;
  EXPECT_FALSE(connectivity->isOnline());
  connectivity->start([&](bool online) { changes.push_back(online); });
  ASSERT_EQ(live.size(), 1u);
  ScriptedMonitor* first = live[0];
  EXPECT_TRUE(first->started);
  first->report(false);  // equal to the starting value: not reported
  first->report(true);
  first->report(true);
  EXPECT_EQ(changes, std::vector<bool>{true});
  EXPECT_TRUE(connectivity->isOnline());

  // A second start replaces the first monitor; a late reading of an old one would change nothing.
  auto staleHandler = first->handler;
  connectivity->start([&](bool online) { changes.push_back(online); });
  ASSERT_EQ(live.size(), 1u);
  staleHandler({QelNetworkPathUpdate::Status::unsatisfied});
  EXPECT_TRUE(connectivity->isOnline());
  live[0]->report(true);
  EXPECT_EQ(changes.size(), 1u);

  connectivity->stop();
  EXPECT_TRUE(live.empty());
  EXPECT_TRUE(connectivity->isOnline());  // keeps its last reading
}

TEST(CheckInSchedule, DelaysAndRetries) {
  const std::vector<std::pair<int, std::chrono::seconds>> retries{
      {0, 300s}, {1, 300s}, {2, 600s}, {3, 1200s}, {4, 2400s}, {5, 3600s}, {6, 3600s}, {100, 3600s}};
  for (const auto& [failures, delay] : retries) EXPECT_EQ(CheckInSchedule::retryDelay(failures), delay) << failures;
  EXPECT_EQ(CheckInSchedule::delayUntilDue(std::nullopt), 0ns);
  EXPECT_EQ(CheckInSchedule::delayUntilDue(1s), 86399s);
  EXPECT_EQ(CheckInSchedule::delayUntilDue(25h), 0ns);
}

TEST(CheckInSchedule, BootClockCountsAtLeastAsFastAsTheMonotonicClock) {
  // CLOCK_BOOTTIME = CLOCK_MONOTONIC + the time spent suspended, so it is never behind.
  const auto steady = std::chrono::steady_clock::now().time_since_epoch();
  const auto boot = NembrelBootClock::shared()->monotonicNow().time_since_epoch();
  EXPECT_GE(boot + 1ms, steady);
}

TEST(KeychainItem, ReadSaveDeleteAndFailures) {
  qelEnsureTestApplication();
  auto store = std::make_shared<InMemoryKeyringStore>();
  const KeychainItem item("svc", "session", "Account", store);
  LogCapture capture;
  EXPECT_EQ(item.read(), std::nullopt);
  item.save(QByteArray("secret"));
  EXPECT_EQ(item.read(), QByteArray("secret"));
  item.save(std::nullopt);
  EXPECT_EQ(item.read(), std::nullopt);
  item.save(std::nullopt);  // removing what is not there is no error

  store->failReads = 5;
  EXPECT_THROW(item.read(), KeychainFailure);
  store->failWrites = 4;
  try {
    item.save(QByteArray("x"));
    FAIL();
  } catch (const KeychainFailure& failure) {
    EXPECT_EQ(failure.safeDescription(), "Keychain OSStatus=4");
  }
  for (const auto& line : LogCapture::lines()) EXPECT_FALSE(line.message.contains("secret"));
  EXPECT_EQ(LogCapture::lines().back().message, "Writing session to the keyring failed Keychain OSStatus=4");
  EXPECT_EQ(KeychainFailure{99}.errorDescription(), "Keychain: unknown error (99)");
}

TEST(KeychainItem, SystemKeyringWhenOneAnswers) {
  qelEnsureTestApplication();
  if (QProcessEnvironment::systemEnvironment().value("DBUS_SESSION_BUS_ADDRESS").isEmpty())
    GTEST_SKIP() << "no session bus, so no Secret Service here";
  const KeychainItem item("com.vomri.tolvane.tests", "probe", "Probe", KeyringStore::system());
  try {
    item.save(QByteArray("value"));
  } catch (const KeychainFailure& failure) {
    GTEST_SKIP() << "the keyring refused: " << failure.safeDescription().toStdString();
  }
  EXPECT_EQ(item.read(), QByteArray("value"));
  item.save(std::nullopt);
  EXPECT_EQ(item.read(), std::nullopt);
}

TEST(DeviceIdentity, DerivedAndStoredIdentifiers) {
  qelEnsureTestApplication();
  const QString a = DeviceIdentity::derivedIdentifier("abcd-ef", "com.vomri.tolvane");
  EXPECT_EQ(a.size(), 43);
  EXPECT_EQ(a, DeviceIdentity::derivedIdentifier("ABCD-EF", "com.vomri.tolvane"));  // upper-cased before hashing
  EXPECT_NE(a, DeviceIdentity::derivedIdentifier("abcd-ef", "com.vomri.other"));

  auto store = std::make_shared<InMemoryKeyringStore>();
  const KeychainItem item("b.device", "identifier", "Device identifier", store);
  const QString first = DeviceIdentity::storedRandomIdentifier(item, "b");
  EXPECT_EQ(DeviceIdentity::storedRandomIdentifier(item, "b"), first);
  for (const QByteArray& bad : {QByteArray(44, 'a'), QByteArray(43, '\xff')}) {
    store->items[{"b.device", "identifier"}] = bad;
    const QString fresh = DeviceIdentity::storedRandomIdentifier(item, "b");
    EXPECT_EQ(fresh.size(), 43);
    EXPECT_EQ((store->items[{"b.device", "identifier"}]), fresh.toUtf8());
  }
  store->failReads = 3;
  EXPECT_EQ(DeviceIdentity::storedRandomIdentifier(item, "b").size(), 43);
}

TEST(DeviceIdentity, SystemDescriptionParts) {
  EXPECT_EQ(DeviceIdentity::osVersion("6.1.0-18-amd64"), "Linux 6.1");
  EXPECT_EQ(DeviceIdentity::osVersion("6.12.4"), "Linux 6.12.4");
  EXPECT_EQ(DeviceIdentity::localeIdentifier(QString(45, 'x')).size(), 40);
  QTemporaryDir dir;
  EXPECT_EQ(DeviceIdentity::hardwareModel(dir.filePath("missing")), "Linux");
  EXPECT_EQ(DeviceIdentity::hardwareUUID(dir.filePath("missing")), std::nullopt);
}

TEST(InstallationIdentity, MadeOnceKeptAndInconsistentRecordsReplaced) {
  auto store = std::make_shared<InMemoryKeyringStore>();
  const InstallationIdentity identity(store);
  const QString id = identity.installationID();
  EXPECT_EQ(id.size(), 36);
  EXPECT_EQ(id, id.toUpper());
  EXPECT_EQ(identity.installationID(), id);
  EXPECT_EQ(InstallationIdentity::uniqueKey(id).size(), 27 + 44);

  const std::pair<QString, QString> key{InstallationIdentity::kService, InstallationIdentity::kAccount};
  store->items[key] = R"({"uniqueId":"X","uniqueKey":"com.vomri.Tolvane.account--nope"})";
  const QString replaced = identity.installationID();
  EXPECT_NE(replaced, "X");
  EXPECT_NE(replaced, id);
  store->items[key] = "not json";
  EXPECT_EQ(identity.installationID().size(), 36);

  store->failReads = 2;
  EXPECT_THROW(identity.installationID(), InstallationIdentityError);
  EXPECT_EQ((InstallationIdentityError{"abc"}).description(), "Failed because: abc");
}

}  // namespace
