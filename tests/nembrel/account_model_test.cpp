// The account model's state, storage and launch, and its check-in side: the suppress-restore flag,
// a store that fails, the snapshot kept across launches, the session generation, one check-in at a
// time, answers dropped after an account change, the session states, the loop's schedule and the
// reachability that starts and ends it.

#include <gtest/gtest.h>

#include "nembrel/check_in_schedule.h"
#include "nembrel/network_connectivity.h"
#include "tests/nembrel/account_fixtures.h"

namespace {

using namespace std::chrono_literals;
using namespace account_fixtures;
using nembrel_fixtures::LogCapture;

using AccountModelLaunch = AccountModelFixture;
using AccountModelCheckIn = AccountModelFixture;

// Filters by severity and by a category that contains "nembrel.account", so lines the request
// pipeline logs under other categories do not disturb the counts. Messages come back in the order
// they were logged, which lets tests use back() for the latest one.
std::vector<QString> linesAt(QtMsgType type) {
  std::vector<QString> out;
  for (const auto& line : LogCapture::lines())
    if (line.type == type && line.category.find("nembrel.account") != std::string::npos) out.push_back(line.message);
  return out;
}

TEST_F(AccountModelLaunch, LoadsTheStoredAccountAndLogsTheLaunchState) {
  LogCapture log;
  // An account that has an identifier but an empty token is the stored form of an expired session:
  // the model keeps the account, yet reports it as not signed in.
  store->held = account(QStringLiteral("ACCOUNT-123456"), QString());
  auto model = makeModel();
  EXPECT_EQ(store->loads, 1);
  EXPECT_EQ(model->account(), store->held);
  EXPECT_FALSE(model->isSignedIn());
  EXPECT_TRUE(model->isSessionExpired());
  // Loading at launch is not a session change, so the generation still stands at its starting
  // value.
  EXPECT_EQ(model->keeping().sessionGeneration(), 0u);
  // The log line shortens the device ID to its first eight characters, so DEVICE-1234567890
  // appears as DEVICE-1. The status lines below show the device ID in full but cut the account ID
  // the same way, to "ACCOUNT-".
  EXPECT_EQ(linesAt(QtInfoMsg), std::vector<QString>{"Account state at launch: device DEVICE-1, signed in = false, "
                                                      "session expired = true, prerelease = unknown"});
  EXPECT_EQ(model->statusLines(),
            QStringList({"Device ID: DEVICE-1234567890", "Account: session expired, ACCOUNT-",
                         "Release: service never reached"}));
}

// With the flag set at launch, the model saves an empty account instead of loading. The flag is
// removed only once that save succeeds, so an account left behind by an earlier failed save cannot
// come back.
TEST_F(AccountModelLaunch, TheSuppressRestoreFlagClearsTheStoreInsteadOfReadingIt) {
  store->held = account();
  settings->setBool(storage.suppressAccountRestoreKey, true);
  auto model = makeModel();
  EXPECT_EQ(store->loads, 0);
  // The single save is the clearing itself; it leaves the store without an account.
  EXPECT_EQ(store->saves, 1);
  EXPECT_EQ(store->held, std::nullopt);
  EXPECT_EQ(model->account(), std::nullopt);
  EXPECT_FALSE(suppressFlag());
  EXPECT_EQ(model->notice(), std::nullopt);

  // The store refuses the clearing too: the flag stays for the next launch.
  store->held = account();
  store->failSave = true;
  settings->setBool(storage.suppressAccountRestoreKey, true);
  auto refused = makeModel();
  // Keeping the flag makes the next launch try the clearing again. Until then this model starts
  // without an account, although the store still holds one.
  EXPECT_TRUE(suppressFlag());
  EXPECT_EQ(refused->notice(), AccountModel::storageFailureNotice());
  EXPECT_EQ(refused->account(), std::nullopt);
}

// The account and the service snapshot are restored independently, so a store that throws on load
// costs the account but not the last known release state.
TEST_F(AccountModelLaunch, AStoreThatCannotLoadLeavesNoAccountAndStillRestoresTheSnapshot) {
  auto first = makeModel();
  ServiceStatus released;
  released.productionVersion = QStringLiteral("1.2");
  released.isPrerelease = false;
  first->storeServiceSnapshot(released);
  // Destroying the first model before making the second one imitates a relaunch over the same
  // settings and store.
  first.reset();

  LogCapture log;
  store->failLoad = true;
  auto model = makeModel();
  EXPECT_EQ(model->account(), std::nullopt);
  EXPECT_EQ(model->notice(), AccountModel::storageFailureNotice());
  EXPECT_EQ(linesAt(QtCriticalMsg), std::vector<QString>{"The stored account could not be loaded Keychain OSStatus=5"});
  ASSERT_TRUE(model->status());
  EXPECT_TRUE(model->isReleasedVersion());
  // The capture began after the first model was gone, so exactly one launch line belongs to the
  // second model.
  EXPECT_EQ(linesAt(QtInfoMsg).size(), 1u) << "the launch line";
}

// The four launches differ in one respect each: nothing, a newer version, another channel, and a
// damaged snapshot. They share the settings, so each reads what the first model stored.
TEST_F(AccountModelLaunch, TheSnapshotIsRestoredOnlyForThisAppAndChannelAndProvisionalForAnotherVersion) {
  ServiceStatus status;
  status.productionVersion = QStringLiteral("1.2");
  status.isPrerelease = false;
  status.isDeprecated = false;
  makeModel()->storeServiceSnapshot(status);

  auto same = makeModel();
  EXPECT_EQ(same->status(), status);
  EXPECT_FALSE(same->statusIsProvisional());

  LogCapture log;
  // The stored status says 1.2 is not a prerelease. For a 1.3 build that answer is worked out anew
  // against production version 1.2, giving true, and is marked provisional because the service has
  // not said so itself.
  auto newer = makeModel(options(), QStringLiteral("1.3"));
  ASSERT_TRUE(newer->status());
  EXPECT_EQ(newer->status()->isPrerelease, true) << "1.3 is above the production version";
  EXPECT_TRUE(newer->statusIsProvisional());
  EXPECT_EQ(linesAt(QtInfoMsg).back(), "Account state at launch: device DEVICE-1, signed in = false, "
                                       "session expired = false, prerelease = true (provisional)");
  EXPECT_EQ(newer->statusLines()[2], "Release: prerelease = true, production version 1.2 (provisional)");

  // The version matches here, but the channel differs, and that alone is enough to discard the
  // snapshot.
  EXPECT_EQ(makeModel(options(), QStringLiteral("1.2"), QStringLiteral("direct"))->status(), std::nullopt);

  // A snapshot that cannot be parsed counts as no snapshot and does not stop the launch.
  settings->setString(storage.snapshotKey, QStringLiteral("not json"));
  EXPECT_EQ(makeModel()->status(), std::nullopt);
}

// The generation identifies a session, so that answers to requests from an older session can be
// recognised and dropped. Changing the name or email keeps the session; changing the identifier or
// token ends it.
TEST_F(AccountModelLaunch, UpdateStoredAccountAdvancesTheGenerationOnlyForANewIdentifierOrToken) {
  auto model = makeModel();
  int accountSignals = 0;
  QObject::connect(model.get(), &AccountModel::accountChanged, [&] { ++accountSignals; });

  // The steps build on one another: each is applied to the account the previous step left, and
  // generation is the value expected afterwards.
  struct Step {
    const char* name;
    std::optional<StoredAccount> account;
    std::uint64_t generation;
  };
  StoredAccount renamed = account();
  renamed.name = QStringLiteral("Grace");
  // The generation runs 0, 1, 1, 2, 3, 4: the rename is stored without advancing it, while signing
  // out counts because both identifier and token go away.
  const Step steps[] = {
      {"none to none", std::nullopt, 0},
      {"sign in", account(), 1},
      {"same id and token, other name", renamed, 1},
      {"new token", account(QStringLiteral("ACCOUNT-123456"), QStringLiteral("token-two")), 2},
      {"new id", account(QStringLiteral("OTHER"), QStringLiteral("token-two")), 3},
      {"sign out", std::nullopt, 4},
  };
  int saves = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_TRUE(model->updateStoredAccount(step.account));
    // Each update is written to the store, even none to none, because a successful write is also
    // what clears the suppress-restore flag.
    EXPECT_EQ(store->saves, ++saves);
    EXPECT_EQ(store->held, step.account);
    EXPECT_EQ(model->account(), step.account);
    EXPECT_EQ(model->keeping().sessionGeneration(), step.generation);
    EXPECT_FALSE(suppressFlag());
  }
  // Of the six steps five signal. The rename is among them, so accountChanged covers more than a
  // new generation does.
  EXPECT_EQ(accountSignals, 5) << "none to none changed nothing";
}

// When the store refuses a save, memory and store disagree. The model goes on with the new account
// and sets the flag, so that the next launch clears the store rather than restoring the outdated
// account.
TEST_F(AccountModelLaunch, AFailedSaveKeepsTheNewAccountAndTheFlagUntilASaveSucceeds) {
  LogCapture log;
  auto model = makeModel();
  store->failSave = true;
  EXPECT_FALSE(model->updateStoredAccount(account()));
  EXPECT_EQ(model->account(), account());
  EXPECT_TRUE(suppressFlag());
  EXPECT_EQ(model->notice(), AccountModel::storageFailureNotice());
  EXPECT_EQ(linesAt(QtCriticalMsg),
            std::vector<QString>{"The stored account could not be updated; restoration is disabled Keychain OSStatus=9"});

  store->failSave = false;
  EXPECT_TRUE(model->updateStoredAccount(std::nullopt));
  EXPECT_FALSE(suppressFlag());
  EXPECT_EQ(model->notice(), std::nullopt) << "the storage notice is cleared by the next good save";

  // Any other notice stays.
  store->failSave = true;
  // This failed save puts the storage notice up again, so that the deletion notice has something
  // to replace.
  model->updateStoredAccount(account());
  model->deleteAccount();  // shows a deletion notice once the service answers
  transport->answer(500);
  ASSERT_TRUE(model->notice());
  // Copied before the next save, because the comparison below needs the text as it was then.
  const auto deletionNotice = *model->notice();
  store->failSave = false;
  model->updateStoredAccount(std::nullopt);
  // A good save removes the notice only if it is the storage one; otherwise a later save would
  // hide the failed deletion from the user.
  EXPECT_EQ(model->notice(), deletionNotice);
}

TEST_F(AccountModelCheckIn, AModelWithoutMonitorChecksInAtOnceAndAppliesTheStatus) {
  auto model = makeModel();
  // Without a monitor there is nobody to report reachability, so the model counts as online from
  // the beginning.
  EXPECT_TRUE(model->isOnline());
  int statusSignals = 0, releasedSignals = 0;
  QObject::connect(model.get(), &AccountModel::statusChanged, [&] { ++statusSignals; });
  QObject::connect(model.get(), &AccountModel::isReleasedVersionChanged, [&] { ++releasedSignals; });
  model->start();
  // The second start must not begin another loop, or two check-ins would be sent below.
  model->start();
  EXPECT_EQ(model->checkIns().loopState(), AccountModel::LoopState::running);
  ASSERT_EQ(transport->sent.size(), 1u) << "one loop";
  EXPECT_EQ(transport->next()->path(), "/tolvane/v1/devices/check-in");
  // No account is stored, so the check-in goes out without a token.
  EXPECT_FALSE(transport->next()->bearer());
  EXPECT_TRUE(model->isCheckingIn());
  transport->answer(200, checkInAnswer("none"));
  EXPECT_FALSE(model->isCheckingIn());
  EXPECT_TRUE(model->isReleasedVersion());
  // The manual clock has not moved, so the end of the check-in can be compared exactly with the
  // current time.
  EXPECT_EQ(model->checkIns().lastCheckInEnded(), clock->monotonicNow());
  EXPECT_EQ(model->checkIns().nextCheckInDue(), clock->monotonicNow() + CheckInSchedule::interval);
  // The snapshot is what the next launch starts from.
  EXPECT_EQ(makeModel()->status(), model->status());

  // The same status again notifies nobody.
  model->checkInIfDue(0s);
  transport->answer(200, checkInAnswer("none"));
  EXPECT_EQ(statusSignals, 1);
  EXPECT_EQ(releasedSignals, 1);
}

TEST_F(AccountModelCheckIn, IsReleasedVersionOnlyForAStatusThatSaysNotAPrerelease) {
  auto model = makeModel();
  EXPECT_FALSE(model->isReleasedVersion()) << "no status";
  // The first answer says nothing about prerelease. That unknown must count as not released, just
  // as an explicit true does; only an explicit false makes the version released.
  const std::pair<std::string, bool> cases[] = {
      {R"({"session":"none"})", false}, {checkInAnswer("none", true), false}, {checkInAnswer("none", false), true}};
  for (const auto& [answer, released] : cases) {
    model->checkInIfDue(0s);
    transport->answer(200, answer);
    EXPECT_EQ(model->isReleasedVersion(), released) << answer;
  }
}

// One request serves all callers that arrive while it runs, whatever spacing they ask for. Spacing
// matters only once a check-in has ended, and is measured from that end.
TEST_F(AccountModelCheckIn, CallersJoinTheRunningCheckInAndSpacingCountsFromItsEnd) {
  LogCapture log;
  auto model = makeModel();
  std::vector<bool> results;
  model->checkInIfDue(0s, [&](bool r) { results.push_back(r); });
  // The 60 s spacing is not consulted here, since a check-in is already under way; the caller is
  // added to those waiting.
  model->checkInIfDue(60s, [&](bool r) { results.push_back(r); });
  EXPECT_EQ(transport->sent.size(), 1u);
  // The one failure answers both callers with false.
  transport->fail();
  EXPECT_EQ(results, (std::vector<bool>{false, false}));
  EXPECT_EQ(linesAt(QtDebugMsg).back(), "Check-in unavailable; cached account state retained");
  EXPECT_EQ(model->checkIns().lastCheckInEnded(), clock->monotonicNow()) << "a failed check-in ends too";

  // 59.6 s is still short of the requested 60 s, so the check-in is skipped and its caller gets
  // false without a request. The log cuts the time to whole seconds and says 59s.
  clock->advance(59600ms);
  model->checkInIfDue(60s, [&](bool r) { results.push_back(r); });
  EXPECT_EQ(results.back(), false);
  EXPECT_EQ(transport->sent.size(), 1u);
  EXPECT_EQ(linesAt(QtDebugMsg).back(), "Check-in skipped: the last one ended 59s ago");
  model->checkInIfDue(0s);
  EXPECT_EQ(transport->sent.size(), 2u) << "zero spacing never skips on time";
}

// The generation is compared when an answer arrives. The caller from before the sign-in gets
// false, whereas the one who joined after it is served by a second request sent with the new
// token.
TEST_F(AccountModelCheckIn, AnAnswerAfterAnAccountChangeIsDroppedAndAJoinerChecksInAgain) {
  auto model = makeModel();
  std::optional<bool> first, joined;
  model->checkInIfDue(0s, [&](bool r) { first = r; });
  // A sign-in lands while the check-in runs; a caller joins for the new account.
  model->adoptSignedInAccount({QStringLiteral("ACCOUNT-123456"), QStringLiteral("a@example.org"), QStringLiteral("Ada")},
                              kToken, QStringLiteral("apple-user"));
  model->checkInIfDue(0s, [&](bool r) { joined = r; });
  // This answers the request that went out before the sign-in, when there was no token to send.
  transport->answer(200, checkInAnswer("none"));
  EXPECT_EQ(first, false);
  EXPECT_EQ(model->status(), std::nullopt) << "the answer spoke of the old state";
  // A dropped answer must not reach the snapshot either, or the next launch would restore it.
  EXPECT_FALSE(settings->contains(storage.snapshotKey));
  EXPECT_FALSE(joined) << "the joiner waits for a fresh check-in";
  // The open request is the one started for the joiner; the check stops the test here because
  // next() is used right after.
  ASSERT_EQ(transport->open(), 1u);
  EXPECT_EQ(transport->next()->bearer(), "Bearer " + kToken.toUtf8());
  transport->answer(200, checkInAnswer("valid"));
  EXPECT_EQ(joined, true);
  EXPECT_TRUE(model->status());
}

// Expired and revoked sessions lose their token but keep the account. A session value the model
// does not know is treated like none and leaves the account alone, and account details are taken
// over only when the identifier matches.
TEST_F(AccountModelCheckIn, TheSessionStateOfTheAnswerActsOnTheStoredAccount) {
  struct Case {
    const char* session;
    // Spliced into the answer's JSON object after its other fields, hence the leading comma in the
    // cases that use it.
    std::string extra;
    std::optional<StoredAccount> expected;
    bool expired;
  };
  StoredAccount renamed = account();
  renamed.email = QStringLiteral("new@example.org");
  renamed.name = QStringLiteral("Grace");
  // Only the token is cleared. Identifier, email and name stay, which is what lets the model show
  // an expired session instead of a signed-out one.
  StoredAccount emptied = account();
  emptied.token.clear();
  const Case cases[] = {
      {"expired", "", emptied, true},
      {"revoked", "", emptied, true},
      {"none", "", account(), false},
      {"something-new", "", account(), false},
      {"valid", R"(,"account":{"accountID":"ACCOUNT-123456","email":"new@example.org","name":"Grace"})", renamed, false},
      {"valid", R"(,"account":{"accountID":"SOMEONE-ELSE","email":"x@example.org","name":"X"})", account(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.session + c.extra);
    auto model = signedInModel();
    // Signing in has already moved the generation, so the case is judged by the difference from
    // here.
    const auto generation = model->keeping().sessionGeneration();
    std::optional<bool> result;
    model->checkInIfDue(0s, [&](bool r) { result = r; });
    transport->answer(200, checkInAnswer(c.session, false, c.extra));
    EXPECT_EQ(result, true);
    EXPECT_EQ(model->account(), c.expected);
    // The token taken from the account is remembered as the expired one; in the other cases
    // nothing is remembered.
    EXPECT_EQ(model->state().expiredSessionToken(), c.expired ? std::optional(kToken) : std::nullopt);
    // Emptying the token ends the session and adds one. The renamed account adds nothing, because
    // its identifier and token are unchanged.
    EXPECT_EQ(model->keeping().sessionGeneration(), generation + (c.expired ? 1 : 0));
    EXPECT_EQ(store->held, c.expected);
  }

  // An expired session checks in without a token, and its session field is not looked at.
  StoredAccount expired = account();
  expired.token.clear();
  auto model = signedInModel(expired);
  model->checkInIfDue(0s);
  EXPECT_FALSE(transport->next()->bearer());
  transport->answer(200, checkInAnswer("revoked"));
  EXPECT_EQ(model->account(), expired);
}

TEST_F(AccountModelCheckIn, TheLoopRetriesOnAGrowingScheduleAndWaitsADayAfterASuccess) {
  auto model = makeModel();
  model->start();
  // The delay doubles from 5 minutes and is capped at an hour: 5, 10, 20, 40, then 60 instead of
  // 80, and 60 from there on.
  const std::chrono::minutes delays[] = {5min, 10min, 20min, 40min, 60min, 60min};
  for (const auto delay : delays) {
    transport->answer(503);
    ASSERT_EQ(model->checkIns().nextCheckInDue(), clock->monotonicNow() + delay);
    // One second before the due time a pass must send nothing; at the due time itself it must
    // send. Together the two passes pin the boundary exactly.
    clock->advance(delay - 1s);
    model->loopPass();
    EXPECT_EQ(transport->open(), 0u) << "not due yet";
    clock->advance(1s);
    // loopPass runs one turn of the loop by hand, since moving the manual clock does not wake
    // anything.
    model->loopPass();
    ASSERT_EQ(transport->open(), 1u);
  }
  transport->answer(200, checkInAnswer("none"));
  // The success wipes out six failures in a row, so a later failure would start again at the
  // shortest delay.
  EXPECT_EQ(model->checkIns().failuresInARow(), 0);
  EXPECT_EQ(model->checkIns().nextCheckInDue(), clock->monotonicNow() + 24h);
}

// A network path monitor driven by the test. The connectivity object owns it, so the test reaches
// it through a pointer that the monitor fills in when it is created and clears when it is
// destroyed.
class PathMonitor final : public QelNetworkPathMonitor {
 public:
  explicit PathMonitor(PathMonitor** live) : live_(live) { *live_ = this; }
  ~PathMonitor() override {
    // The pointer is cleared only if it still refers to this monitor, so that destroying an older
    // one cannot wipe out the address of its successor.
    if (*live_ == this) *live_ = nullptr;
  }
  void setUpdateHandler(UpdateHandler h) override { handler = std::move(h); }
  void start() override {}
  // Needs a handler to have been set. Posted events are delivered before returning, so a change
  // handed on through the event queue has reached the model by the time the caller checks it.
  void report(bool online) {
    handler({online ? QelNetworkPathUpdate::Status::satisfied : QelNetworkPathUpdate::Status::unsatisfied});
    QCoreApplication::sendPostedEvents();
  }
  UpdateHandler handler;

 private:
  PathMonitor** live_;
};

TEST_F(AccountModelCheckIn, ReachabilityEndsAndRestartsTheLoopAndCancelsARunningCheckIn) {
  // Declared before the options and the model, so it is destroyed after them; the monitor's
  // destructor still writes to it.
  PathMonitor* monitor = nullptr;
  auto o = options();
  o.connectivity = NetworkConnectivity::create([&] { return std::make_unique<PathMonitor>(&monitor); });
  auto model = makeModel(std::move(o));
  // With a monitor in place the model counts as offline until the first report arrives.
  EXPECT_FALSE(model->isOnline());
  model->start();
  EXPECT_EQ(model->checkIns().loopState(), AccountModel::LoopState::finished) << "offline at its first turn";
  EXPECT_TRUE(transport->sent.empty());
  std::optional<bool> offline;
  // Offline, even zero spacing starts nothing: the caller is told false at once.
  model->checkInIfDue(0s, [&](bool r) { offline = r; });
  EXPECT_EQ(offline, false);

  ASSERT_NE(monitor, nullptr);
  monitor->report(true);
  EXPECT_TRUE(model->isOnline());
  // A loop that finished for lack of a network is started again by the report, without another
  // call to start.
  EXPECT_EQ(model->checkIns().loopState(), AccountModel::LoopState::running);
  ASSERT_EQ(transport->open(), 1u) << "a check-in at once on reconnection";

  // Going offline cancels the running check-in; its answer is never applied.
  std::optional<bool> joined;
  model->checkInIfDue(0s, [&](bool r) { joined = r; });
  monitor->report(false);
  // Cancelling must still answer whoever is waiting, or a joined caller would wait forever.
  EXPECT_EQ(joined, false);
  EXPECT_EQ(transport->open(), 0u);
  EXPECT_FALSE(model->isCheckingIn());
  EXPECT_EQ(model->status(), std::nullopt);

  // stop: nothing runs until start; later reports only set the flag.
  model->stop();
  // This differs from finished, the state that going offline leaves behind and from which a
  // reconnection restarts the loop.
  EXPECT_EQ(model->checkIns().loopState(), AccountModel::LoopState::notStarted);
}

TEST_F(AccountModelCheckIn, StopCancelsTheRunningCheckInAndTheSignOutRequests) {
  auto model = signedInModel();
  model->start();
  ASSERT_EQ(transport->open(), 1u);
  // Signing out while the check-in is running leaves two kinds of work for stop to cancel: the
  // check-in and the request that tells the service about the sign-out.
  model->signOut();
  EXPECT_EQ(model->requests().signOutRequestCount(), 1u);
  model->stop();
  EXPECT_EQ(transport->open(), 0u);
  EXPECT_FALSE(model->isCheckingIn());
  // The sign-out request must leave the bookkeeping as well as the transport, so the count returns
  // to zero.
  EXPECT_EQ(model->requests().signOutRequestCount(), 0u);
  EXPECT_EQ(model->status(), std::nullopt);
  EXPECT_EQ(model->checkIns().loopState(), AccountModel::LoopState::notStarted);
}

// The credential query is asynchronous, so its answer may arrive after the account has changed. A
// revoked answer counts only if the session it was asked for is still the current one.
TEST_F(AccountModelCheckIn, VerifyAppleCredentialForgetsTheAccountOnlyWhenRevokedForTheSameSession) {
  std::vector<std::function<void(std::optional<AppleCredentialState>)>> queries;
  auto o = options();
  // Stores the completion instead of calling it, so the test decides when each answer arrives and
  // what happens before it.
  o.appleCredentialState = [&](const QString& user, auto done) {
    EXPECT_EQ(user, "apple-user");
    queries.push_back(std::move(done));
  };
  auto model = makeModel(o);
  model->updateStoredAccount(account());
  model->verifyAppleCredential();
  ASSERT_EQ(queries.size(), 1u);
  queries[0](AppleCredentialState::authorized);
  EXPECT_TRUE(model->account());
  model->verifyAppleCredential();
  // The identifier stays, but the new token starts a new session between the query and its answer.
  // The revoked answer below therefore speaks of a session that is gone.
  model->updateStoredAccount(account(QStringLiteral("ACCOUNT-123456"), QStringLiteral("token-two")));
  queries[1](AppleCredentialState::revoked);
  EXPECT_TRUE(model->account()) << "signed in again meanwhile";
  model->verifyAppleCredential();
  // Nothing changed since this query was sent, so revoked now removes the account.
  queries[2](AppleCredentialState::revoked);
  EXPECT_EQ(model->account(), std::nullopt);

  // A directly distributed build asks nobody.
  auto direct = makeModel(o, QStringLiteral("1.2"), QStringLiteral("direct"));
  direct->updateStoredAccount(account());
  direct->verifyAppleCredential();
  // The count stays at the three queries of the first model, although the same query function was
  // supplied.
  EXPECT_EQ(queries.size(), 3u);
}

}  // namespace
