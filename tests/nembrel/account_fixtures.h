/*
 * Lets a test play the service, the account store and the clock around a real account model. A
 * call on the model puts its request into the transport's `sent` list; the test inspects it with
 * `next` and ends it with `answer` or `fail`, which run the model's callback before they return.
 * Exchanges are ended oldest first, so a test with several open has to answer them in the order
 * they were sent. Models built by one fixture share its transport, store, settings and clock, so
 * building a second one stands for a relaunch on what the first left behind.
 */
#pragma once
// Shared pieces of the account model's tests: a transport the test answers by hand (so an answer
// can arrive after the account changed), a store that can be told to fail, and a fixture that builds
// the model over them with the manual clock and a settings file of its own.

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/qt/settings.h"
#include "nembrel/account_model.h"
#include "nembrel/account_store.h"
#include "nembrel/keyring.h"
#include "tests/nembrel/nembrel_fixtures.h"
#include "tests/support/qt_application.h"

namespace account_fixtures {

// Holds every request until the test answers it; a cancelled request ends as the network's would.
class ManualTransport final : public NembrelTransport {
 public:
  struct Exchange {
    NembrelHttpRequest request;
    Completion done;
    bool finished = false;
    QString path() const { return request.url.path(); }
    std::optional<QByteArray> bearer() const { return request.header("Authorization"); }
    std::string body() const { return request.body ? request.body->toStdString() : std::string(); }
  };

  void send(const NembrelHttpRequest& request, const std::optional<QString>&,
            std::shared_ptr<NembrelCancellation> cancellation, Completion done) override {
    // Shared between `sent` and the cancel handler, which holds its own pointer and so can still
    // reach the exchange whenever the cancellation fires.
    auto exchange = std::make_shared<Exchange>(Exchange{request, std::move(done)});
    sent.push_back(exchange);
    if (cancellation)
      cancellation->onCancel([exchange] {
        finish(*exchange, TransportFailure{TransportFailure::Kind::cancelled, QStringLiteral("cancelled")});
      });
  }

  // The oldest unanswered exchange.
  std::shared_ptr<Exchange> next() const {
    for (const auto& exchange : sent)
      if (!exchange->finished) return exchange;
    // Null when nothing is open, so a caller that dereferences the result needs an unanswered
    // exchange.
    return nullptr;
  }
  std::size_t open() const {
    std::size_t count = 0;
    for (const auto& exchange : sent) count += exchange->finished ? 0 : 1;
    return count;
  }
  // Answers the oldest open exchange.
  void answer(int status, const std::string& body = "{}") {
    auto exchange = next();
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_NE(exchange, nullptr) << "nothing to answer";
    finish(*exchange, TransportResponse(status, {}, QByteArray::fromStdString(body)));
  }
  void fail() {
    auto exchange = next();
    ASSERT_NE(exchange, nullptr) << "nothing to fail";
    finish(*exchange, TransportFailure{TransportFailure::Kind::other, QStringLiteral("test")});
  }

  // Entries stay after they are answered: `sent.size()` counts every request so far, `open()` only
  // those still waiting.
  std::vector<std::shared_ptr<Exchange>> sent;

 private:
  static void finish(Exchange& exchange, Result result) {
    // An exchange ends once, so a cancellation after the answer does nothing. The flag is set
    // before `done` runs because the callback may send a follow-up at once, and `next` must then
    // find that one and not this.
    if (exchange.finished) return;
    exchange.finished = true;
    exchange.done(std::move(result));
  }
};

class TestStore final : public AccountStore {
 public:
  std::optional<StoredAccount> load() override {
    // Counted before the possible throw, so failed attempts count too; `save` does the same and
    // leaves `held` as it was when it fails.
    ++loads;
    if (failLoad) throw KeychainFailure{5};
    return held;
  }
  void save(const std::optional<StoredAccount>& account) override {
    ++saves;
    if (failSave) throw KeychainFailure{9};
    held = account;
  }
  std::optional<StoredAccount> held;
  int loads = 0;
  int saves = 0;
  bool failLoad = false;
  bool failSave = false;
};

inline const DeviceDescription kDevice{"DEVICE-1234567890", "Desktop", "Linux 6.1", "en_GB"};
inline const QString kToken = QStringLiteral("token-one");

inline StoredAccount account(const QString& id = QStringLiteral("ACCOUNT-123456"), const QString& token = kToken) {
  return {id, token, QStringLiteral("apple-user"), QStringLiteral("a@example.org"), QStringLiteral("Ada")};
}

// A check-in answer: the status keys beside "session" (and "account").
inline std::string checkInAnswer(const std::string& session, bool prerelease = false, const std::string& extra = "") {
  // `extra` is pasted in as it is and has to bring its own leading comma. `checkInAnswer("valid")`
  // gives {"session":"valid","isPrerelease":false,"productionVersion":"1.2"}.
  return R"({"session":")" + session + R"(","isPrerelease":)" + (prerelease ? "true" : "false") +
         R"(,"productionVersion":"1.2")" + extra + "}";
}

class AccountModelFixture : public ::testing::Test {
 public:
  AccountModelFixture() {
    qelEnsureTestApplication();
    settings = std::make_unique<QelSettings>(dir.filePath("settings.ini"));
  }

  NembrelClient client(const QString& version = QStringLiteral("1.2"),
                       const QString& channel = QStringLiteral("store")) const {
    NembrelClient c;
    c.configuration = {QStringLiteral("tolvane"), QUrl(QStringLiteral("https://service.example")),
                       QStringLiteral("com.vomri.tolvane")};
    c.identity = {QStringLiteral("com.vomri.tolvane"), version, QStringLiteral("7"), DistributionChannel(channel),
                  ClientPlatform::macos};
    c.transport = transport;
    c.clock = clock;
    return c;
  }

  // Leaves the Apple authoriser and the browser unset, so a model uses its defaults unless a test
  // fills them in.
  AccountModel::Options options() const {
    AccountModel::Options o;
    o.device = kDevice;
    o.appName = QStringLiteral("Tolvane");
    o.clock = clock;
    return o;
  }

  std::unique_ptr<AccountModel> makeModel(AccountModel::Options o, const QString& version = QStringLiteral("1.2"),
                                          const QString& channel = QStringLiteral("store")) {
    return std::make_unique<AccountModel>(client(version, channel), store, *settings, storage, std::move(o));
  }
  std::unique_ptr<AccountModel> makeModel() { return makeModel(options()); }

  // A model signed in with `a` (stored through the model, so the generation moved once).
  std::unique_ptr<AccountModel> signedInModel(const StoredAccount& a = account()) {
    auto model = makeModel();
    // Goes through the store, so a test that wants saving to fail sets `failSave` only after this
    // call.
    model->updateStoredAccount(a);
    return model;
  }

  // Looks at whether the key exists, not at its value.
  bool suppressFlag() const { return settings->contains(storage.suppressAccountRestoreKey); }

  // Declared before `settings`, so the directory exists when the settings file is opened and is
  // removed only after the settings object is gone.
  QTemporaryDir dir;
  std::unique_ptr<QelSettings> settings;
  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>();
  std::shared_ptr<ManualTransport> transport = std::make_shared<ManualTransport>();
  std::shared_ptr<TestStore> store = std::make_shared<TestStore>();
  AccountModel::Storage storage = AccountModel::Storage::forProduct(QStringLiteral("Tolvane"));
};

}  // namespace account_fixtures
