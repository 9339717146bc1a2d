// The service's endpoints against a real HTTP server on 127.0.0.1: what each sends (method, path,
// credential, time-out, body) and how each reads its answers, the list of other apps with its
// ETag and 304, the tap record, and the web sign-in's check of the authorisation address.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "nembrel/network_transport.h"
#include "nembrel/service_api.h"
#include "tests/nembrel/nembrel_fixtures.h"
#include "tests/support/http_test_server.h"
#include "tests/support/qt_application.h"

namespace {

using namespace std::chrono_literals;
using nembrel_fixtures::LogCapture;
using nembrel_fixtures::waitFor;
namespace api = NembrelEndpoints;

// Calls the NembrelEndpoints functions through a real client and transport, checking both the
// request as the server received it and the result read from the answer. A test queues an answer,
// makes the call through run(), which pumps the event loop until the completion has stored its
// result, and then looks at the last recorded request. Queuing has to come first, since the server
// replies from that queue. SetUp points the client at the test's own server before any call is
// made.
class ServiceApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the transport is created, so that a Qt application exists for it and for the
    // event loop that run() pumps.
    qelEnsureTestApplication();
    client.configuration = {"tolvane", QUrl(QString::fromStdString(server.url(""))), "com.vomri.tolvane"};
    client.identity = {"com.vomri.tolvane", "2.1", "41", DistributionChannel("direct"), ClientPlatform::macos};
    client.transport = std::make_shared<NetworkTransport>();
  }

  // Runs one call and waits for its completion.
  template <class T, class Call>
  NembrelResult<T> run(Call call) {
    // T cannot be deduced from the lambda, so callers name it, as in run<QUrl>(...).
    std::optional<NembrelResult<T>> result;
    call([&](NembrelResult<T> r) { result = std::move(r); });
    EXPECT_TRUE(waitFor(result));
    // On a time-out the test has already failed through the check above. The cancelled result only
    // gives the caller something to compare, so it does not read an empty optional.
    return result ? *result : NembrelResult<T>(NembrelCancelled{});
  }

  // Valid only once the server has seen a request. It returns a copy, so a request kept by a test
  // does not change when later ones arrive.
  QelHttpTestServer::Request lastRequest() const { return server.requests().back(); }

  QelHttpTestServer server;
  NembrelClient client;
};

const DeviceDescription kDevice{"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQ", "Desktop", "Linux 6.1", "en_GB"};

TEST_F(ServiceApiTest, CheckInSendsTheDeviceAndReadsTheAnswer) {
  server.enqueue({.status = 200, .body = R"({"session":"valid","isPrerelease":false,"account":null})"});
  const auto answer = run<CheckInResponse>([&](auto done) { api::checkIn(client, kDevice, std::nullopt, {}, done); });
  ASSERT_TRUE(std::holds_alternative<CheckInResponse>(answer));
  EXPECT_EQ(std::get<CheckInResponse>(answer).session, CheckInResponse::Session::valid);
  // The answer states isPrerelease as false; had it been absent, the status would not count as
  // released.
  EXPECT_TRUE(std::get<CheckInResponse>(answer).status.isReleased());
  auto request = lastRequest();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/tolvane/v1/devices/check-in");
  // Without a token the header is left out entirely, not sent with an empty value.
  EXPECT_FALSE(request.header("Authorization"));
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  // The body is compared as text, so the order of the keys and the absence of spaces are fixed
  // here too.
  EXPECT_EQ(request.body,
            R"({"deviceID":"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQ","model":"Desktop","osVersion":"Linux 6.1","locale":"en_GB"})");
  // Only the path is given, so this time-out is the one makeRequest supplies by itself.
  EXPECT_EQ(client.makeRequest({.path = "devices/check-in"}).timeout.count(), 3.0);

  // A refusal is logged once and not retried.
  LogCapture capture;
  server.enqueue({.status = 503, .body = "{}"});
  EXPECT_EQ(run<CheckInResponse>([&](auto done) { api::checkIn(client, kDevice, QString("tok"), {}, done); }),
            NembrelResult<CheckInResponse>(NembrelError::status(503)));
  EXPECT_EQ(lastRequest().header("Authorization"), "Bearer tok");
  // One request for the accepted check-in and one for the refused one; a retry would make it
  // three.
  EXPECT_EQ(server.requestCount(), 2u);
  // The line has the method, path and status only; neither the token nor the device appears in it.
  EXPECT_EQ(LogCapture::lines().back().message, "POST /tolvane/v1/devices/check-in refused: HTTP 503");
}

TEST_F(ServiceApiTest, AccountCallsCarryTheTokenAndNeedAJsonAnswer) {
  server.enqueue({.status = 200, .body = "{}"});
  EXPECT_TRUE(std::holds_alternative<NembrelClient::Empty>(
      run<NembrelClient::Empty>([&](auto done) { api::signOut(client, "tok", {}, done); })));
  EXPECT_EQ(lastRequest().method, "DELETE");
  EXPECT_EQ(lastRequest().target, "/tolvane/v1/account/session");
  EXPECT_EQ(lastRequest().header("Authorization"), "Bearer tok");

  // A 204 has no JSON body, so this call reports an invalid response even though the status is a
  // success. Signing out above is satisfied by an empty object.
  server.enqueue({.status = 204});
  EXPECT_EQ(run<NembrelClient::Empty>([&](auto done) { api::deleteAccount(client, "tok", {}, done); }),
            NembrelResult<NembrelClient::Empty>(NembrelError::invalidResponse()));
  EXPECT_EQ(lastRequest().target, "/tolvane/v1/account");

  server.enqueue({.status = 200, .body = R"({"accountID":"a","email":"e","name":"n"})"});
  EXPECT_EQ(run<AccountSummary>([&](auto done) { api::account(client, "tok", {}, done); }),
            NembrelResult<AccountSummary>(AccountSummary{"a", "e", "n"}));

  // Runs once without and once with an authorization code. Without one the key must be missing
  // from the body, and in neither case is an Authorization header sent.
  for (const std::optional<QString>& code : {std::optional<QString>(), std::optional<QString>("code")}) {
    server.enqueue({.status = 200, .body = R"({"accountID":"a","email":"e","name":"n"})"});
    run<AccountSummary>([&](auto done) { api::signIn(client, "idt", "nonce", "session", "dev", "Name", code, {}, done); });
    EXPECT_EQ(lastRequest().body.find("authorizationCode") != std::string::npos, code.has_value());
    EXPECT_FALSE(lastRequest().header("Authorization"));
  }

  // The account is complete, but the web sign-in result needs more than that, so the answer is
  // rejected as a whole.
  server.enqueue({.status = 200, .body = R"({"account":{"accountID":"a","email":"e","name":"n"}})"});
  EXPECT_EQ(run<AppleWebSignInResult>([&](auto done) { api::completeAppleWebSignIn(client, "s", "t", "v", "tok", {}, done); }),
            NembrelResult<AppleWebSignInResult>(NembrelError::invalidResponse()));
}

TEST_F(ServiceApiTest, AppsListWithEtagAndUnchangedAnswers) {
  const std::string list =
      R"({"apps":[{"id":"1","project":"other","name":"Other","shortDescription":"d","platforms":["macos","watchos"],
          "iconURL":"file:///etc/passwd","websiteURL":"https://example.test/other"}]})";
  server.enqueue({.status = 200, .headers = {{"ETag", "\"v7\""}}, .body = list});
  const auto first = run<api::AppsAnswer>([&](auto done) { api::apps(client, std::nullopt, {}, done); });
  ASSERT_TRUE(std::holds_alternative<api::AppsAnswer>(first));
  const auto& answer = std::get<api::AppsAnswer>(first);
  EXPECT_FALSE(lastRequest().header("If-None-Match"));
  EXPECT_EQ(answer.etag, "\"v7\"");
  ASSERT_EQ(answer.apps.size(), 1u);
  EXPECT_FALSE(answer.apps[0].iconURL);  // only https artwork is taken
  EXPECT_EQ(answer.apps[0].platforms, (QStringList{"macos", "watchos"}));

  // Starts here so that it covers both the 304 and the 500 below.
  LogCapture capture;
  server.enqueue({.status = 304});
  // An unchanged answer has the flag set and no apps or ETag. The caller must keep the list it
  // already holds and not take this one as empty.
  EXPECT_EQ(run<api::AppsAnswer>([&](auto done) { api::apps(client, QString("\"v7\""), {}, done); }),
            NembrelResult<api::AppsAnswer>(api::AppsAnswer{.unchanged = true}));
  EXPECT_EQ(lastRequest().header("If-None-Match"), "\"v7\"");

  server.enqueue({.status = 500, .body = "{}"});
  EXPECT_EQ(run<api::AppsAnswer>([&](auto done) { api::apps(client, std::nullopt, {}, done); }),
            NembrelResult<api::AppsAnswer>(NembrelError::status(500)));
  // Unlike a check-in, a failing apps request logs no refusal line here; the error reaches the
  // caller only through the result.
  for (const auto& line : LogCapture::lines()) EXPECT_FALSE(line.message.contains("refused"));

  // One record without its shortDescription invalidates the whole answer; the list is not
  // shortened to the records that read.
  server.enqueue({.status = 200, .body = R"({"apps":[{"id":"1","project":"p","name":"n","platforms":[]}]})"});
  EXPECT_EQ(run<api::AppsAnswer>([&](auto done) { api::apps(client, std::nullopt, {}, done); }),
            NembrelResult<api::AppsAnswer>(NembrelError::invalidResponse()));
}

TEST_F(ServiceApiTest, TapsAreRecordedWithTheirDestination) {
  // Recording a tap accepts a 204 without a body, where deleting an account does not.
  server.enqueue({.status = 204});
  EXPECT_TRUE(std::holds_alternative<NembrelClient::Empty>(run<NembrelClient::Empty>(
      [&](auto done) { api::recordTap(client, "app1", OurAppDestination::testFlight, {}, done); })));
  EXPECT_EQ(lastRequest().target, "/tolvane/v1/apps/app1/clicks");
  EXPECT_EQ(lastRequest().body, R"({"destination":"testflight"})");
  // A refusal comes back as its status, so the caller can tell it from an answer that could not be
  // read.
  server.enqueue({.status = 404});
  EXPECT_EQ(run<NembrelClient::Empty>([&](auto done) { api::recordTap(client, "app1", OurAppDestination::website, {}, done); }),
            NembrelResult<NembrelClient::Empty>(NembrelError::status(404)));
}

TEST_F(ServiceApiTest, WebSignInAcceptsOnlyTheProvidersExactAddress) {
  // Extra parameters such as client_id are allowed. The state and nonce must equal the values the
  // caller passes, here S and N.
  const QString good = "https://appleid.apple.com/auth/authorize?client_id=c&state=S&nonce=N";
  EXPECT_TRUE(api::isValidAuthorizationURL(QUrl(good), "S", "N"));
  // Each address breaks one rule: an explicit port, even the default one, a fragment, a repeated
  // state, a missing nonce, another state, plain http, a user name, and a different host.
  // Repetition matters because two state values would leave it open which one counts.
  for (const char* bad : {"https://appleid.apple.com:443/auth/authorize?state=S&nonce=N",
                          "https://appleid.apple.com/auth/authorize?state=S&nonce=N#x",
                          "https://appleid.apple.com/auth/authorize?state=S&state=S&nonce=N",
                          "https://appleid.apple.com/auth/authorize?state=S",
                          "https://appleid.apple.com/auth/authorize?state=T&nonce=N",
                          "http://appleid.apple.com/auth/authorize?state=S&nonce=N",
                          "https://user@appleid.apple.com/auth/authorize?state=S&nonce=N",
                          "https://evil.test/auth/authorize?state=S&nonce=N"})
    EXPECT_FALSE(api::isValidAuthorizationURL(QUrl(bad), "S", "N")) << bad;

  // The state and nonce match here and only the host is wrong. The endpoint applies the same check
  // to the server's answer and reports an invalid response, so the address never reaches the
  // caller.
  server.enqueue({.status = 200, .body = R"({"authorizationURL":"https://evil.test/auth/authorize?state=S&nonce=N"})"});
  EXPECT_EQ(run<QUrl>([&](auto done) { api::startAppleWebSignIn(client, "S", "N", "V", "dev", {}, done); }),
            NembrelResult<QUrl>(NembrelError::invalidResponse()));
  server.enqueue({.status = 200, .body = R"({"authorizationURL":")" + good.toStdString() + R"("})"});
  EXPECT_EQ(run<QUrl>([&](auto done) { api::startAppleWebSignIn(client, "S", "N", "V", "dev", {}, done); }),
            NembrelResult<QUrl>(QUrl(good)));
}

}  // namespace
