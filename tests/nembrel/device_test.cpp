// The device side: connectivity readings and their generations, the check-in schedule and the
// clock that counts through sleep, keyring items over the in-memory store (and the system keyring
// when one answers), the device identity and the installation identity, read at once or fetched
// without waiting on the keyring.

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
#include "tests/support/loopback_tcp_server.h"
#include "tests/support/qt_application.h"

namespace {

using namespace std::chrono_literals;
using nembrel_fixtures::LogCapture;

// A path monitor driven by the test. It enters itself in the list it is given and takes itself out
// when destroyed, so the list shows which monitors are alive at the moment. The list is held by
// reference and must outlive every monitor.
class ScriptedMonitor final : public QelNetworkPathMonitor {
 public:
  explicit ScriptedMonitor(std::vector<ScriptedMonitor*>& made) : made_(made) { made_.push_back(this); }
  ~ScriptedMonitor() override { std::erase(made_, this); }
  void setUpdateHandler(UpdateHandler handler) override { this->handler = std::move(handler); }
  void start() override { started = true; }
  // Calls the handler directly, on the caller's stack, so a handler must have been set first. That
  // lets the test check the outcome on the next line without an event loop.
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
  // The factory refers to the list declared above it. Locals are destroyed in reverse order, so
  // the list is still there when the connectivity object lets its monitor go.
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
  // Three readings, false, true and true, make one change: the first equals the starting value and
  // the last repeats the one before it.
  EXPECT_EQ(changes, std::vector<bool>{true});
  EXPECT_TRUE(connectivity->isOnline());

  // A second start replaces the first monitor; a late reading of an old one would change nothing.
  auto staleHandler = first->handler;
  // After this call "first" points to a destroyed monitor. Its handler was copied beforehand so
  // that a late reading can still be played.
  connectivity->start([&](bool online) { changes.push_back(online); });
  ASSERT_EQ(live.size(), 1u);
  // The old handler belongs to an earlier start, so its offline reading must neither alter the
  // state nor reach the callback.
  staleHandler({QelNetworkPathUpdate::Status::unsatisfied});
  EXPECT_TRUE(connectivity->isOnline());
  // The last reading survives a restart: the new monitor's first "online" equals it, so the count
  // of changes stays at one.
  live[0]->report(true);
  EXPECT_EQ(changes.size(), 1u);

  connectivity->stop();
  EXPECT_TRUE(live.empty());
  EXPECT_TRUE(connectivity->isOnline());  // keeps its last reading
}

TEST(CheckInSchedule, DelaysAndRetries) {
  // The delay starts at 300 s and doubles with each further failure up to one hour: the fourth
  // gives 2400 s, and the fifth would give 4800 s but is held at 3600 s. No failures count like
  // one, and a count of 100 must hit the ceiling without overflowing on the way.
  const std::vector<std::pair<int, std::chrono::seconds>> retries{
      {0, 300s}, {1, 300s}, {2, 600s}, {3, 1200s}, {4, 2400s}, {5, 3600s}, {6, 3600s}, {100, 3600s}};
  for (const auto& [failures, delay] : retries) EXPECT_EQ(CheckInSchedule::retryDelay(failures), delay) << failures;
  // With no earlier time known, the check-in is due at once. Otherwise the period is 24 hours less
  // the time already passed: 86400 s - 1 s = 86399 s. Past the period the result stops at zero and
  // does not go negative.
  EXPECT_EQ(CheckInSchedule::delayUntilDue(std::nullopt), 0ns);
  EXPECT_EQ(CheckInSchedule::delayUntilDue(1s), 86399s);
  EXPECT_EQ(CheckInSchedule::delayUntilDue(25h), 0ns);
}

TEST(CheckInSchedule, BootClockCountsAtLeastAsFastAsTheMonotonicClock) {
  // CLOCK_BOOTTIME = CLOCK_MONOTONIC + the time spent suspended, so it is never behind.
  const auto steady = std::chrono::steady_clock::now().time_since_epoch();
  // Read after the steady clock, so the time between the two reads can only help the comparison.
  // The 1 ms in the check allows for a reading that comes out slightly short.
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
  // Saving nothing deletes the item, so a later read finds none, just as before the first save.
  item.save(std::nullopt);
  EXPECT_EQ(item.read(), std::nullopt);
  item.save(std::nullopt);  // removing what is not there is no error

  // A refused read must throw and not look like an absent item, or a caller would take a locked or
  // broken keyring for an empty one.
  store->failReads = 5;
  EXPECT_THROW(item.read(), KeychainFailure);
  store->failWrites = 4;
  // Caught by hand, not with EXPECT_THROW, because the failure's text is checked as well; FAIL
  // covers the case where nothing is thrown.
  try {
    item.save(QByteArray("x"));
    FAIL();
  } catch (const KeychainFailure& failure) {
    EXPECT_EQ(failure.safeDescription(), "Keychain OSStatus=4");
  }
  // The stored value must not turn up in any log line, including those written on failure. The
  // failed write is logged with the account name "session" and the status code only.
  for (const auto& line : LogCapture::lines()) EXPECT_FALSE(line.message.contains("secret"));
  EXPECT_EQ(LogCapture::lines().back().message, "Writing session to the keyring failed Keychain OSStatus=4");
  EXPECT_EQ(KeychainFailure{99}.errorDescription(), "Keychain: unknown error (99)");
}

TEST(KeychainItem, SystemKeyringWhenOneAnswers) {
  qelEnsureTestApplication();
  // The Secret Service is reached over the session bus, so without a bus address there is nothing
  // to test, and the test is skipped.
  if (QProcessEnvironment::systemEnvironment().value("DBUS_SESSION_BUS_ADDRESS").isEmpty())
    GTEST_SKIP() << "no session bus, so no Secret Service here";
  const KeychainItem item("com.vomri.tolvane.tests", "probe", "Probe", KeyringStore::system());
  // A keyring that refuses the write is a matter of the machine, not of this code, so it also
  // leads to a skip.
  try {
    item.save(QByteArray("value"));
  } catch (const KeychainFailure& failure) {
    GTEST_SKIP() << "the keyring refused: " << failure.safeDescription().toStdString();
  }
  // A plain EXPECT, so that after a mismatch the test still goes on to delete its item from the
  // user's real keyring.
  EXPECT_EQ(item.read(), QByteArray("value"));
  item.save(std::nullopt);
  EXPECT_EQ(item.read(), std::nullopt);
}

TEST(DeviceIdentity, DerivedAndStoredIdentifiers) {
  qelEnsureTestApplication();
  // The result is 43 characters long, the length of a 32-byte digest in unpadded Base64. It
  // depends on both arguments, so two apps on one machine get different identifiers, while the
  // letter case of the hardware text makes no difference.
  const QString a = DeviceIdentity::derivedIdentifier("abcd-ef", "com.vomri.tolvane");
  EXPECT_EQ(a.size(), 43);
  EXPECT_EQ(a, DeviceIdentity::derivedIdentifier("ABCD-EF", "com.vomri.tolvane"));  // upper-cased before hashing
  EXPECT_NE(a, DeviceIdentity::derivedIdentifier("abcd-ef", "com.vomri.other"));

  auto store = std::make_shared<InMemoryKeyringStore>();
  const KeychainItem item("b.device", "identifier", "Device identifier", store);
  // The first call finds nothing, makes an identifier and stores it; the second has to return that
  // stored one.
  const QString first = DeviceIdentity::storedRandomIdentifier(item, "b");
  EXPECT_EQ(DeviceIdentity::storedRandomIdentifier(item, "b"), first);
  // One value has allowed characters but is one too long; the other has the right length but holds
  // the byte 0xff, which cannot occur in UTF-8. Each is replaced by a new identifier, which is
  // also written back.
  for (const QByteArray& bad : {QByteArray(44, 'a'), QByteArray(43, '\xff')}) {
    store->items[{"b.device", "identifier"}] = bad;
    const QString fresh = DeviceIdentity::storedRandomIdentifier(item, "b");
    EXPECT_EQ(fresh.size(), 43);
    // The inner parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ((store->items[{"b.device", "identifier"}]), fresh.toUtf8());
  }
  // When the keyring refuses to read, the caller still gets a well-formed identifier and no
  // exception.
  store->failReads = 3;
  EXPECT_EQ(DeviceIdentity::storedRandomIdentifier(item, "b").size(), 43);
}

TEST(DeviceIdentity, SystemDescriptionParts) {
  // The part from the dash on is dropped, and so is a final ".0": "6.1.0-18-amd64" becomes "Linux
  // 6.1", while the 4 in "6.12.4" stays.
  EXPECT_EQ(DeviceIdentity::osVersion("6.1.0-18-amd64"), "Linux 6.1");
  EXPECT_EQ(DeviceIdentity::osVersion("6.12.4"), "Linux 6.12.4");
  EXPECT_EQ(DeviceIdentity::localeIdentifier(QString(45, 'x')).size(), 40);
  QTemporaryDir dir;
  // The paths are passed in so that a missing file can be tried: the model then falls back to
  // "Linux", while the hardware UUID has no fallback and is absent.
  EXPECT_EQ(DeviceIdentity::hardwareModel(dir.filePath("missing")), "Linux");
  EXPECT_EQ(DeviceIdentity::hardwareUUID(dir.filePath("missing")), std::nullopt);
}

TEST(InstallationIdentity, MadeOnceKeptAndInconsistentRecordsReplaced) {
  auto store = std::make_shared<InMemoryKeyringStore>();
  const InstallationIdentity identity(store);
  const QString id = identity.installationID();
  // An upper-case UUID text: 32 hex digits and 4 dashes.
  EXPECT_EQ(id.size(), 36);
  EXPECT_EQ(id, id.toUpper());
  EXPECT_EQ(identity.installationID(), id);
  // 27 is the length of the prefix "com.vomri.Tolvane.account--", as seen in the record below, and
  // 44 is what 32 bytes take in Base64 with padding.
  EXPECT_EQ(InstallationIdentity::uniqueKey(id).size(), 27 + 44);

  const std::pair<QString, QString> key{InstallationIdentity::kService, InstallationIdentity::kAccount};
  // The key does not belong to the identifier beside it, so the record is dropped and a new
  // identifier made; it is not repaired around "X". Text that is not JSON is treated the same way.
  store->items[key] = R"({"uniqueId":"X","uniqueKey":"com.vomri.Tolvane.account--nope"})";
  const QString replaced = identity.installationID();
  EXPECT_NE(replaced, "X");
  EXPECT_NE(replaced, id);
  store->items[key] = "not json";
  EXPECT_EQ(identity.installationID().size(), 36);

  // A refused read throws and does not lead to a new identifier, since a good record may still be
  // there.
  store->failReads = 2;
  EXPECT_THROW(identity.installationID(), InstallationIdentityError);
  EXPECT_EQ((InstallationIdentityError{"abc"}).description(), "Failed because: abc");
}

// The in-memory store, whose "later" answers wait until the test lets them go.
class HeldKeyringStore final : public KeyringStore {
 public:
  Result read(const QString& service, const QString& account) override { return memory.read(service, account); }
  Result write(const QString& service, const QString& account, const QByteArray& data) override {
    return memory.write(service, account, data);
  }
  Result remove(const QString& service, const QString& account) override { return memory.remove(service, account); }
  void readLater(const QString& service, const QString& account, Done done) override {
    // The arguments are copied because the call has long returned when the answer is given. The
    // memory is consulted only then, so an answer reflects the store at that later moment.
    held.push_back([this, service, account, done] { done(memory.read(service, account)); });
  }
  void writeLater(const QString& service, const QString& account, const QByteArray& data, Done done) override {
    held.push_back([this, service, account, data, done] { done(memory.write(service, account, data)); });
  }
  void removeLater(const QString& service, const QString& account, Done done) override {
    held.push_back([this, service, account, done] {
      const Result result = memory.remove(service, account);
      // A removal may come without a callback, so it is checked before the call.
      if (done) done(result);
    });
  }
  // Lets every held answer go, and those they lead to.
  void answerAll() {
    while (!held.empty()) {
      // The entry is moved out and erased before it runs, because its callback may ask for a
      // further step and so append to this same vector. The loop goes on until no such step is
      // left.
      auto next = std::move(held.front());
      held.erase(held.begin());
      next();
    }
  }

  InMemoryKeyringStore memory;
  std::vector<std::function<void()>> held;
};

TEST(InstallationIdentity, FetchedWithoutWaitingAnsweredOnceAndNothingPastItsLimit) {
  qelEnsureTestApplication();
  QObject context;
  struct Answers {
    std::vector<std::optional<QString>> got;
    // The callback holds a pointer to this object, so each Answers must outlive the fetch it was
    // given to.
    InstallationIdentity::Found found() {
      return [this](std::optional<QString> id) { got.push_back(std::move(id)); };
    }
  };
  const std::pair<QString, QString> key{InstallationIdentity::kService, InstallationIdentity::kAccount};

  // Made, stored and read back as installationID() does; then kept.
  auto memory = std::make_shared<InMemoryKeyringStore>();
  const InstallationIdentity identity(memory);
  Answers made;
  identity.fetchInstallationID(60s, &context, made.found());
  EXPECT_TRUE(made.got.empty());  // never before the event loop runs
  ASSERT_TRUE(qelRunEventsUntil([&] { return !made.got.empty(); }));
  ASSERT_TRUE(made.got[0]);
  EXPECT_EQ(made.got[0]->size(), 36);
  // The waiting and the non-waiting way share one stored record, so either one finds what the
  // other made.
  EXPECT_EQ(identity.installationID(), *made.got[0]);
  Answers kept;
  identity.fetchInstallationID(60s, &context, kept.found());
  ASSERT_TRUE(qelRunEventsUntil([&] { return !kept.got.empty(); }));
  EXPECT_EQ(kept.got, made.got);
  // Someone else's record is replaced; a refusing keyring is none.
  memory->items[key] = R"({"uniqueId":"X","uniqueKey":"com.vomri.Tolvane.account--nope"})";
  Answers replaced;
  identity.fetchInstallationID(60s, &context, replaced.found());
  ASSERT_TRUE(qelRunEventsUntil([&] { return !replaced.got.empty(); }));
  ASSERT_TRUE(replaced.got[0]);
  EXPECT_NE(*replaced.got[0], "X");
  EXPECT_EQ(identity.installationID(), *replaced.got[0]);
  // Where installationID() throws on a refused read, the fetch answers with no identifier.
  memory->failReads = 2;
  Answers refused;
  identity.fetchInstallationID(60s, &context, refused.found());
  ASSERT_TRUE(qelRunEventsUntil([&] { return !refused.got.empty(); }));
  EXPECT_EQ(refused.got, (std::vector<std::optional<QString>>{std::nullopt}));

  // A keyring that does not answer within the limit is none; its late answers change nothing.
  auto held = std::make_shared<HeldKeyringStore>();
  Answers late;
  // The store holds its answer back, so only the limit of 0 ms can end this fetch. The identity
  // object is a temporary that is gone after this statement; the fetch has to go on without it.
  InstallationIdentity(held).fetchInstallationID(0ms, &context, late.found());
  ASSERT_TRUE(qelRunEventsUntil([&] { return !late.got.empty(); }));
  EXPECT_EQ(late.got, (std::vector<std::optional<QString>>{std::nullopt}));
  // Only the first read was asked for; further steps would follow its answer.
  EXPECT_EQ(held->held.size(), 1u);
  held->answerAll();
  // Gives anything that the late answer may have posted the chance to arrive before the count is
  // checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(late.got.size(), 1u);
  // Answered in time, through every step.
  Answers inTime;
  InstallationIdentity(held).fetchInstallationID(60s, &context, inTime.found());
  // The answer to each step queues the next one, and answerAll() carries the chain to its end, so
  // the result is there without running the event loop.
  held->answerAll();
  ASSERT_EQ(inTime.got.size(), 1u);
  EXPECT_TRUE(inTime.got[0]);
  // Nothing reaches a caller that is gone.
  Answers gone;
  {
    // The context object is destroyed while the read is still held. With a limit of 60 s, it is
    // the loss of the context that keeps the callback from running.
    QObject shortLived;
    InstallationIdentity(held).fetchInstallationID(60s, &shortLived, gone.found());
  }
  held->answerAll();
  EXPECT_TRUE(gone.got.empty());
}

}  // namespace
