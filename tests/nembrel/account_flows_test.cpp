// The account model's flows: sign-out and deletion (every store cleared, answers about an older
// account dropped), the native sign-in (unavailable on Linux; driven here through an injected
// authoriser), the web sign-in through an injected browser, and the diagnostics upload's log and
// credential.

#include <gtest/gtest.h>

#include "nembrel/nembrel_token.h"
#include "tests/nembrel/account_fixtures.h"

namespace {

using namespace std::chrono_literals;
using namespace account_fixtures;
using nembrel_fixtures::LogCapture;

using Activity = AccountModel::Activity;

// Returns the messages of exactly this type, in the order logged, from categories that contain the
// account model's name.
std::vector<QString> accountLines(QtMsgType type) {
  std::vector<QString> out;
  for (const auto& line : LogCapture::lines())
    if (line.type == type && line.category.find("nembrel.account") != std::string::npos) out.push_back(line.message);
  return out;
}

const AccountSummary kSummary{QStringLiteral("ACCOUNT-123456"), QStringLiteral("a@example.org"), QStringLiteral("Ada")};
// The service's answer names the account but carries no session token: the token a test later
// finds in the account is the one the model put into its own request.
const char kSummaryJson[] = R"({"accountID":"NEW-ACCOUNT-1","email":"n@example.org","name":"Nia"})";

// --- sign-out and deletion

using AccountSignOut = AccountModelFixture;

TEST_F(AccountSignOut, ForgetsTheAccountEverywhereAndTellsTheServiceWhenItCan) {
  LogCapture log;
  auto model = signedInModel();
  // Expiring and then signing in again gives the sign-out two things to clear: the current account
  // and the remembered expired token. The generation is read only after both steps, so the later
  // comparison sees the sign-out alone.
  model->expireSession(kToken);  // leaves an expired token behind
  model->updateStoredAccount(account());
  const auto generation = model->keeping().sessionGeneration();
  const auto linesBefore = accountLines(QtInfoMsg).size();
  model->signOut();
  EXPECT_EQ(accountLines(QtInfoMsg).size(), linesBefore) << "a sign-out logs nothing of the model's own";
  EXPECT_EQ(model->account(), std::nullopt);
  EXPECT_EQ(store->held, std::nullopt);
  EXPECT_EQ(model->state().expiredSessionToken(), std::nullopt);
  // One sign-out moves the generation by exactly one, which is what lets answers about the earlier
  // session be told apart.
  EXPECT_EQ(model->keeping().sessionGeneration(), generation + 1);
  // The flag stays only when the store could not forget the account; here the save succeeded.
  EXPECT_FALSE(suppressFlag());
  ASSERT_EQ(model->requests().signOutRequestCount(), 1u);
  const auto request = transport->next();
  EXPECT_EQ(request->request.method, "DELETE");
  EXPECT_EQ(request->path(), "/tolvane/v1/account/session");
  // The account is already gone from the model at this point, yet the request still carries its
  // token, so the token has to be taken before the account is cleared.
  EXPECT_EQ(request->bearer(), "Bearer " + kToken.toUtf8());
  // A second sign-in signed out while the first request runs: its own entry.
  model->updateStoredAccount(account(QStringLiteral("ACCOUNT-2"), QStringLiteral("token-two")));
  model->signOut();
  EXPECT_EQ(model->requests().signOutRequestCount(), 2u);
  // Answers go to the oldest request, so the count falls from 2 to 1 with this failure and to 0
  // with the 204. Neither outcome may raise a notice, as the last check shows.
  transport->answer(500);  // the first: whatever it says stays unseen
  EXPECT_EQ(model->requests().signOutRequestCount(), 1u);
  transport->answer(204, "");
  EXPECT_EQ(model->requests().signOutRequestCount(), 0u);
  EXPECT_EQ(model->notice(), std::nullopt);
}

TEST_F(AccountSignOut, StaysLocalForAnExpiredSessionOrOfflineAndDoesNothingWhileBusy) {
  StoredAccount expired = account();
  expired.token.clear();
  auto model = signedInModel(expired);
  // Without a token there is no session to end at the service, so only the local account is
  // dropped.
  model->signOut();
  EXPECT_EQ(model->account(), std::nullopt);
  EXPECT_EQ(model->requests().signOutRequestCount(), 0u);

  model->updateStoredAccount(account());
  model->connectivityChanged(false);
  model->signOut();
  EXPECT_EQ(model->account(), std::nullopt);
  // Covers both sign-outs above: the expired one and the offline one sent nothing.
  EXPECT_TRUE(transport->sent.empty());

  model->connectivityChanged(true);
  model->updateStoredAccount(account());
  model->deleteAccount();
  EXPECT_EQ(model->activity(), Activity::deleting);
  // The deletion is still unanswered, so neither call may take effect: the account stays, and the
  // single request in `sent` is the first deletion.
  model->signOut();
  model->deleteAccount();
  EXPECT_EQ(model->account(), account());
  EXPECT_EQ(transport->sent.size(), 1u);
}

TEST_F(AccountSignOut, AStoreThatCannotForgetStillSignsOutAndLeavesTheFlagForTheNextLaunch) {
  auto model = signedInModel();
  // Switched on only now, because signing in has to reach the store first. The failing save then
  // leaves the old account in `held`, which is what the next launch finds.
  store->failSave = true;
  model->signOut();
  EXPECT_EQ(model->account(), std::nullopt);
  EXPECT_EQ(model->notice(), AccountModel::storageFailureNotice());
  EXPECT_TRUE(suppressFlag());
  EXPECT_EQ(model->requests().signOutRequestCount(), 1u);
  // The next launch clears the store instead of restoring the account it still holds.
  store->failSave = false;
  // Shares store and settings with the first model, as a relaunch would. It finds the flag, clears
  // the store instead of restoring from it, and removes the flag once that has worked. This needs
  // `failSave` off again.
  auto next = makeModel();
  EXPECT_EQ(next->account(), std::nullopt);
  EXPECT_EQ(store->held, std::nullopt);
  EXPECT_FALSE(suppressFlag());
}

TEST_F(AccountSignOut, DeletionReportsItsOutcome) {
  struct Case {
    const char* name;
    int status;
    bool failSave;
    std::optional<AccountModel::Notice> notice;
    std::optional<StoredAccount> account;
  };
  // What a 401 leaves behind: the same account with an empty token, so the user is asked to sign
  // in again but is not signed out.
  StoredAccount expired = account();
  expired.token.clear();
  // Follows the refusal's own text when the flag is still set, because the account that stays in
  // use would then not be restored at the next launch.
  const QString later = QStringLiteral("\n\nThe account change could not be saved on this device. Sign in again after the next launch.");
  const Case cases[] = {
      {"deleted", 204, false, AccountModel::Notice{"Account Deleted", "Your Tolvane account has been deleted."}, std::nullopt},
      {"deleted, store refuses", 200, true,
       AccountModel::Notice{"Account Deleted",
                            "Your Tolvane account has been deleted. The saved sign-in could not be removed from this "
                            "device. Tolvane will ignore it at launch."},
       std::nullopt},
      {"session expired", 401, false,
       AccountModel::Notice{"Could Not Delete Account", "Your sign-in expired. Sign in with Apple again."}, expired},
      {"refused", 503, false,
       AccountModel::Notice{"Could Not Delete Account", "The service is not available right now. Try again later."},
       account()},
      {"refused with the flag left set", 429, true,
       AccountModel::Notice{"Could Not Delete Account", "Too many requests. Wait a little and try again." + later},
       account()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The store has to work while the model signs in; the case's own setting comes after that, so
    // it affects only what follows.
    store->failSave = false;
    auto model = signedInModel();
    store->failSave = c.failSave;
    // True for the last case only: the save fails and the status is a refusal. Storing the same
    // account again then sets the flag before the deletion starts, which adds the `later` text to
    // the notice. The 200 case sets no flag here, since its failing save comes from the deletion
    // itself.
    if (c.failSave && c.status >= 300) model->updateStoredAccount(account());  // leaves the flag set
    bool ended = false;
    model->deleteAccount([&] { ended = true; });
    ASSERT_EQ(transport->next()->path(), "/tolvane/v1/account");
    EXPECT_EQ(transport->next()->request.method, "DELETE");
    transport->answer(c.status);
    // The manual transport runs the callback inside `answer`, so the end of the deletion can be
    // checked without an event loop.
    EXPECT_TRUE(ended);
    EXPECT_EQ(model->activity(), Activity::idle);
    EXPECT_EQ(model->notice(), c.notice);
    EXPECT_EQ(model->account(), c.account);
    // The old token is remembered only after a 401, the one outcome here that expires the session.
    EXPECT_EQ(model->state().expiredSessionToken(), c.status == 401 ? std::optional(kToken) : std::nullopt);
  }
}

TEST_F(AccountSignOut, ADeletionAnsweredAfterTheSessionWasRevokedShowsNothing) {
  auto model = signedInModel();
  model->deleteAccount();
  // The account the deletion was about is gone before its answer comes. The 204 may then show no
  // notice, but it still has to bring the activity back to idle, or the model would refuse later
  // work as busy.
  model->updateStoredAccount(std::nullopt);  // a revocation found by a check-in, or a new sign-in
  transport->answer(204);
  EXPECT_EQ(model->notice(), std::nullopt);
  EXPECT_EQ(model->activity(), Activity::idle);
  EXPECT_EQ(model->account(), std::nullopt);

  // An expiry while the deletion ran keeps its answer valid.
  model->updateStoredAccount(account());
  model->deleteAccount();
  // Expiry empties the token but keeps the account, so the 204 still concerns the account in
  // place. It removes that account and shows its notice, unlike the answer after the revocation
  // above.
  model->expireSession(kToken);
  transport->answer(204);
  EXPECT_EQ(model->account(), std::nullopt);
  EXPECT_EQ(model->notice()->title, "Account Deleted");
}

TEST_F(AccountSignOut, IsCurrentSession) {
  auto model = makeModel();
  EXPECT_FALSE(model->isCurrentSession(kToken));
  // An empty token must not match the absence of an account.
  EXPECT_FALSE(model->isCurrentSession(QString())) << "no account: false for every token";
  model->updateStoredAccount(account());
  EXPECT_TRUE(model->isCurrentSession(kToken));
  EXPECT_FALSE(model->isCurrentSession(QStringLiteral("other")));
  model->expireSession(kToken);
  // The account's own token is empty after the expiry, so the match has to come from the
  // remembered expired token. Answers to requests sent with that token thus still count.
  EXPECT_TRUE(model->isCurrentSession(kToken)) << "expired meanwhile: the old token still counts";
  EXPECT_FALSE(model->isCurrentSession(QStringLiteral("other")));
}

// --- native sign-in

class AccountNativeSignIn : public AccountModelFixture {
 protected:
  // The authoriser hands out what the test gives it; the request it saw is kept.
  std::unique_ptr<AccountModel> model(std::function<AppleAuthorizationResult(const AppleIDRequest&)> authorize) {
    auto o = options();
    // Calls `done` before returning, so the Apple step is over when `runNativeAppleSignIn` returns
    // and the request to the service is already in the transport. `seen` is set first, so a test
    // can compare the request with what was sent.
    o.authorizeApple = [this, authorize](const AppleIDRequest& request, QWidget*, auto done) {
      seen = request;
      done(authorize(request));
    };
    return makeModel(o);
  }
  // A credential the model accepts: it repeats the request's state, which the model compares with
  // its own. No authorization code is set, and the request to the service then leaves that key
  // out.
  static AppleAuthorization credential(const AppleIDRequest& request) {
    AppleIDCredential c;
    c.user = QStringLiteral("apple-user-7");
    c.state = request.state;
    c.identityToken = QByteArray("identity-token");
    c.fullName = ApplePersonName{QStringLiteral("Ada"), QStringLiteral("Lovelace")};
    return {c};
  }
  AppleIDRequest seen;
};

TEST_F(AccountNativeSignIn, IsUnavailableOnThisPlatform) {
  LogCapture log;
  // Built without an authoriser, so the platform's default answers.
  auto model = makeModel();
  bool ended = false;
  model->runNativeAppleSignIn(nullptr, [&] { ended = true; });
  EXPECT_EQ(model->activity(), Activity::signingIn);
  EXPECT_FALSE(ended) << "the authoriser answers on a later turn of the event loop";
  // At most ten turns, so a callback that never comes fails the check below instead of hanging the
  // test.
  for (int i = 0; i < 10 && !ended; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(ended);
  EXPECT_EQ(model->activity(), Activity::idle);
  ASSERT_TRUE(model->notice());
  EXPECT_EQ(model->notice()->title, "Sign In Failed");
  EXPECT_EQ(model->notice()->text, NativeAppleSignIn::unavailableReason());
  EXPECT_EQ(accountLines(QtCriticalMsg), std::vector<QString>{"Sign-in failed AppleAuthorizationError (code 1099)"});
  EXPECT_TRUE(transport->sent.empty());
}

TEST_F(AccountNativeSignIn, ASuccessfulSignInStoresTheAccountAndChecksInUnderIt) {
  auto m = model(&AccountNativeSignIn::credential);
  bool ended = false;
  m->runNativeAppleSignIn(nullptr, [&] { ended = true; });
  EXPECT_EQ(seen.requestedScopes, (std::vector{AppleIDScope::fullName, AppleIDScope::email}));
  ASSERT_TRUE(seen.nonce && seen.state);
  // The model keeps the raw nonce and puts only its SHA-256 into the Apple request. The service
  // gets the raw value, so it can hash it and compare.
  EXPECT_EQ(seen.nonce, NembrelToken::sha256Hex(*m->signIns().pendingNonce())) << "Apple gets the hash";
  // Copied now, because the pending nonce is cleared when the attempt ends.
  const QString nonce = *m->signIns().pendingNonce();
  auto signIn = transport->next();
  ASSERT_EQ(signIn->path(), "/tolvane/v1/account/sign-in");
  const auto body = *QelJsonValue::parse(signIn->body());
  EXPECT_EQ(body.find("identityToken")->text(), "identity-token");
  EXPECT_EQ(body.find("nonce")->text(), nonce.toStdString()) << "the service gets the raw nonce";
  EXPECT_EQ(body.find("name")->text(), "Ada Lovelace");
  EXPECT_EQ(body.find("deviceID")->text(), kDevice.id.toStdString());
  // The key is missing altogether: `find` gives a null pointer, not an empty value.
  EXPECT_EQ(body.find("authorizationCode"), nullptr) << "Apple gave none";
  const QString sessionToken = QString::fromStdString(std::string(body.find("sessionToken")->text()));
  transport->answer(200, kSummaryJson);

  ASSERT_TRUE(m->account());
  // Put together from three sources: id, email and name from the service's answer, the token from
  // the model's own request, and the Apple user from the credential.
  EXPECT_EQ(*m->account(), (StoredAccount{"NEW-ACCOUNT-1", sessionToken, "apple-user-7", "n@example.org", "Nia"}));
  EXPECT_EQ(store->held, m->account());
  EXPECT_EQ(m->activity(), Activity::signingIn) << "until the check-in has returned";
  // The check-in already runs under the new token, so the account has to be stored before it is
  // sent. Only its answer ends the attempt and calls the completion.
  EXPECT_EQ(transport->next()->bearer(), "Bearer " + sessionToken.toUtf8());
  transport->answer(200, checkInAnswer("valid"));
  EXPECT_TRUE(ended);
  EXPECT_EQ(m->activity(), Activity::idle);
  EXPECT_EQ(m->signIns().pendingNonce(), std::nullopt);
  EXPECT_EQ(m->notice(), std::nullopt);
}

TEST_F(AccountNativeSignIn, UnusableAuthorizationsCancellationAndServiceFailures) {
  struct Case {
    const char* name;
    std::function<AppleAuthorizationResult(const AppleIDRequest&)> authorize;
    std::optional<int> serviceStatus;
    std::optional<QString> noticeText;
  };
  const QString unusable = QStringLiteral("Apple sign-in could not be completed. Try again.");
  // Each unusable authorization must stop before the service is asked; only the last case has a
  // status to answer with. Cancelling is the one end without a notice, as it was the user's own
  // choice.
  const Case cases[] = {
      {"cancelled", [](const AppleIDRequest&) { return SignInError(AppleAuthorizationError(AppleAuthorizationError::Code::canceled)); },
       std::nullopt, std::nullopt},
      {"not an Apple ID credential", [](const AppleIDRequest&) { return AppleAuthorization{}; }, std::nullopt, unusable},
      {"other state",
       [](const AppleIDRequest& r) {
         auto a = credential(r);
         // Everything else stays as in the accepted credential, so only the state comparison can
         // refuse it. The next case removes the state, and a missing one must count as a mismatch
         // too.
         a.credential->state = QStringLiteral("forged");
         return a;
       },
       std::nullopt, unusable},
      {"no state",
       [](const AppleIDRequest& r) {
         auto a = credential(r);
         a.credential->state.reset();
         return a;
       },
       std::nullopt, unusable},
      {"token not UTF-8",
       [](const AppleIDRequest& r) {
         auto a = credential(r);
         // The byte 0xFF cannot occur in UTF-8, so this token cannot be turned into text for the
         // request.
         a.credential->identityToken = QByteArray("\xff\xfe");
         return a;
       },
       std::nullopt, unusable},
      {"service refuses", &AccountNativeSignIn::credential, 403, QStringLiteral("This is not available for this version of the app.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = model(c.authorize);
    // The fixture's store serves every case, so each starts from a model with no account.
    m->updateStoredAccount(std::nullopt);
    m->runNativeAppleSignIn(nullptr);
    if (c.serviceStatus) transport->answer(*c.serviceStatus);
    EXPECT_EQ(m->activity(), Activity::idle);
    EXPECT_EQ(m->account(), std::nullopt);
    EXPECT_EQ(m->notice() ? std::optional(m->notice()->text) : std::nullopt, c.noticeText);
    if (c.noticeText) {
      EXPECT_EQ(m->notice()->title, "Sign In Failed");
    }
    // Either nothing was sent, or the sign-in was refused and no check-in followed it.
    EXPECT_EQ(transport->open(), 0u);
  }
}

TEST_F(AccountNativeSignIn, AnAccountChangeWhileTheServiceAnswersDropsTheAnswer) {
  std::function<void(AppleAuthorizationResult)> pendingAuthorization;
  auto o = options();
  o.authorizeApple = [&](const AppleIDRequest& request, QWidget*, auto done) {
    seen = request;
    // Kept instead of called, so the Apple step stays open until the test ends it by hand.
    pendingAuthorization = done;
  };
  auto m = makeModel(o);
  m->runNativeAppleSignIn(nullptr);
  // Busy: a second attempt does not start.
  AppleIDRequest second;
  m->signInWithApple(second);
  // The model fills in the state when an attempt starts, so an unset one shows that this call
  // returned before doing anything.
  EXPECT_FALSE(second.state);
  pendingAuthorization(credential(seen));
  ASSERT_EQ(transport->open(), 1u);
  // The sign-in request was sent while no account was stored. Its 200 now belongs to a situation
  // that has passed and must not replace the account that arrived in between.
  m->updateStoredAccount(account());  // something else signed in meanwhile
  transport->answer(200, kSummaryJson);
  EXPECT_EQ(m->account(), account());
  EXPECT_EQ(m->activity(), Activity::idle);
  EXPECT_EQ(m->notice(), std::nullopt);
  EXPECT_EQ(transport->open(), 0u) << "no check-in follows";

  // A result when no attempt is pending changes nothing.
  m->completeAppleSignIn(credential(seen));
  // With no attempt pending there is no state or nonce to check the credential against, so no
  // request may go out.
  EXPECT_EQ(transport->open(), 0u);
}

// --- web sign-in

class AccountWebSignIn : public AccountModelFixture {
 public:
  std::unique_ptr<AccountModel> model() {
    auto o = options();
    // Records the address and keeps `done`, so the browser counts as open until the test calls
    // `browserDone` with a link, an empty optional or an error.
    o.openBrowser = [this](const QUrl& url, const QString& scheme, QWidget*, auto done) {
      opened = url;
      EXPECT_EQ(scheme, "com.vomri.tolvane");
      browserDone = done;
    };
    return makeModel(o);
  }
  // The start request's answer: the provider's address with this attempt's state and nonce hash.
  void answerStart(const std::string& extra = "") {
    auto start = transport->next();
    ASSERT_EQ(start->path(), "/tolvane/v1/auth/apple/start");
    const auto body = *QelJsonValue::parse(start->body());
    // Taken from the model's own request, because the state is new for each attempt. The address
    // in the answer has to repeat it together with the nonce hash before the browser opens.
    state = QString::fromStdString(std::string(body.find("state")->text()));
    const std::string nonceHash(body.find("nonceHash")->text());
    // The model handles this answer before the call returns, so `opened` and `browserDone` are set
    // right afterwards if it accepts the address.
    transport->answer(200, R"({"authorizationURL":"https://appleid.apple.com/auth/authorize?client_id=x&state=)" +
                               state.toStdString() + "&nonce=" + nonceHash + extra + R"("})");
  }
  QString link(const QString& query) const { return QStringLiteral("com.vomri.tolvane://callback?") + query; }
  // Matches the attempt only after `answerStart` has filled in `state`; before that the state in
  // the link is empty.
  QString goodLink() const { return link("state=" + state + "&ticket=" + QString(43, 'T')); }

  std::optional<QUrl> opened;
  std::function<void(AccountModel::BrowserResult)> browserDone;
  QString state;
};

TEST_F(AccountWebSignIn, ASuccessfulAttemptTradesTheTicketForASessionAndChecksIn) {
  LogCapture log;
  auto m = model();
  bool ended = false;
  m->signInWithAppleOnWeb(nullptr, [&] { ended = true; });
  EXPECT_EQ(m->activity(), Activity::signingIn);
  answerStart();
  ASSERT_TRUE(opened);
  browserDone(std::optional(goodLink()));
  auto complete = transport->next();
  ASSERT_EQ(complete->path(), "/tolvane/v1/auth/apple/complete");
  const auto body = *QelJsonValue::parse(complete->body());
  EXPECT_EQ(body.find("ticket")->text(), std::string(43, 'T'));
  // The service gets the ticket from the link with the same state as the start request, which ties
  // both requests to one attempt.
  EXPECT_EQ(body.find("state")->text(), state.toStdString());
  const QString sessionToken = QString::fromStdString(std::string(body.find("sessionToken")->text()));
  // The account summary is nested here and the Apple user comes from the service, since no
  // credential reaches the app on this way. In the native flow the credential supplies it.
  transport->answer(200, R"({"account":)" + std::string(kSummaryJson) + R"(,"appleUserID":"web-user"})");
  ASSERT_TRUE(m->account());
  EXPECT_EQ(m->account()->token, sessionToken);
  EXPECT_EQ(m->account()->appleUserID, "web-user");
  EXPECT_FALSE(ended);
  transport->answer(200, checkInAnswer("valid"));
  EXPECT_TRUE(ended);
  EXPECT_EQ(m->activity(), Activity::idle);
  // The log shows only the first eight characters of the id: NEW-ACCOUNT-1 becomes NEW-ACCO.
  EXPECT_EQ(accountLines(QtInfoMsg).back(), "Signed in: account NEW-ACCO");
}

TEST_F(AccountWebSignIn, EndsOfAnAttempt) {
  struct Case {
    const char* name;
    // A function of the fixture and not a finished result, because the link needs the state that
    // `answerStart` learns after the table is built.
    std::function<AccountModel::BrowserResult(const AccountWebSignIn&)> browser;
    std::optional<QString> notice;
    std::vector<QString> warnings;
  };
  const QString failed = QStringLiteral("Apple sign-in could not be completed. Try again.");
  // An empty optional is a closed window and ends quietly, as does a cancelled error with the
  // right state, even when a ticket comes along. The refused links give a notice and a warning
  // that lists field names without their values, so no state or ticket reaches the log. A browser
  // error gives the notice alone.
  const Case cases[] = {
      {"closed", [](const AccountWebSignIn&) { return AccountModel::BrowserResult(std::optional<QString>()); },
       std::nullopt, {}},
      {"cancelled",
       [](const AccountWebSignIn& t) {
         return AccountModel::BrowserResult(std::optional(t.link("state=" + t.state + "&error=cancelled&ticket=" + QString(43, 'T'))));
       },
       std::nullopt, {}},
      {"other error",
       [](const AccountWebSignIn& t) { return AccountModel::BrowserResult(std::optional(t.link("state=" + t.state + "&error=denied"))); },
       failed, {"Web Apple sign-in returned a link this app refuses: scheme com.vomri.tolvane, host callback, path empty, fields state,error"}},
      {"forged state",
       [](const AccountWebSignIn& t) { return AccountModel::BrowserResult(std::optional(t.link("state=forged&ticket=" + QString(43, 'T')))); },
       failed, {"Web Apple sign-in returned a link this app refuses: scheme com.vomri.tolvane, host callback, path empty, fields state,ticket"}},
      {"browser failed", [](const AccountWebSignIn&) { return AccountModel::BrowserResult(SignInError(NembrelError::invalidResponse())); },
       failed, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case, so the warnings compared below are this attempt's own.
    LogCapture log;
    auto m = model();
    m->signInWithAppleOnWeb(nullptr);
    answerStart();
    browserDone(c.browser(*this));
    EXPECT_EQ(m->activity(), Activity::idle);
    EXPECT_EQ(m->notice() ? std::optional(m->notice()->text) : std::nullopt, c.notice);
    EXPECT_EQ(accountLines(QtWarningMsg), c.warnings);
    // The start request is answered, so any open exchange would be a request to trade a ticket the
    // model should have refused.
    EXPECT_EQ(transport->open(), 0u) << "no session is asked for";
    EXPECT_EQ(m->account(), std::nullopt);
  }
}

TEST_F(AccountWebSignIn, TheStartRequestsFailures) {
  struct Case {
    const char* name;
    std::function<void(AccountWebSignIn&)> answer;
    QString notice;
  };
  // A request that never reached the service gets the offline text. A refusal and an address the
  // model does not accept share the general one.
  const Case cases[] = {
      {"unreachable", [](AccountWebSignIn& t) { t.transport->fail(); },
       "The service cannot be reached. You can continue offline."},
      {"refused", [](AccountWebSignIn& t) { t.transport->answer(503); }, "Apple sign-in could not be completed. Try again."},
      {"address with a port",
       [](AccountWebSignIn& t) {
         t.transport->answer(200, R"({"authorizationURL":"https://appleid.apple.com:444/auth/authorize?state=a&nonce=b"})");
       },
       "Apple sign-in could not be completed. Try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = model();
    m->signInWithAppleOnWeb(nullptr);
    c.answer(*this);
    // `opened` belongs to the fixture and is not reset between cases, so this also shows that no
    // earlier case opened the browser.
    EXPECT_FALSE(opened);
    EXPECT_EQ(m->activity(), Activity::idle);
    ASSERT_TRUE(m->notice());
    EXPECT_EQ(*m->notice(), (AccountModel::Notice{"Sign In Failed", c.notice}));
  }
}

TEST_F(AccountWebSignIn, AnAccountChangeWhileTheBrowserIsUpEndsTheAttemptQuietly) {
  auto m = signedInModel();
  m.reset();
  // The model from `signedInModel` has no browser hook, so one that has it takes its place, on the
  // same store and settings.
  m = model();
  m->updateStoredAccount(account());
  m->signInWithAppleOnWeb(nullptr);
  answerStart();
  // The link that follows is a good one for this attempt. It is still dropped, because the account
  // changed after the attempt began: no ticket is traded and no notice appears.
  m->expireSession(kToken);  // a check-in found the session expired
  browserDone(std::optional(goodLink()));
  EXPECT_EQ(transport->open(), 0u);
  EXPECT_EQ(m->activity(), Activity::idle);
  EXPECT_EQ(m->notice(), std::nullopt);

  // Busy: a request while a deletion runs changes nothing.
  m->updateStoredAccount(account());
  m->deleteAccount();
  // Read after the deletion was sent, so a further request could only come from the sign-in call
  // below.
  const auto sent = transport->sent.size();
  m->signInWithAppleOnWeb(nullptr);
  EXPECT_EQ(transport->sent.size(), sent);
  EXPECT_EQ(m->activity(), Activity::deleting);
}

TEST_F(AccountWebSignIn, WithoutAnAnchorTheDefaultBrowserSessionEndsWithTheNotice) {
  // Has no browser hook and is given no parent widget, so the default session runs and cannot
  // open. It reports this on a later turn of the event loop, hence the bounded loop below.
  auto m = makeModel();
  bool ended = false;
  m->signInWithAppleOnWeb(nullptr, [&] { ended = true; });
  answerStart();
  for (int i = 0; i < 10 && !ended; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(ended);
  EXPECT_EQ(m->notice(), (AccountModel::Notice{"Sign In Failed", "Apple sign-in could not be completed. Try again."}));
}

}  // namespace
