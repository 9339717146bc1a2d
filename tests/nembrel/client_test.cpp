// The request pipeline: how requests are built, and how answers, refusals, undecodable bodies,
// redirects, failures, time-outs, cancellation and being offline come back, against a real HTTP
// server on 127.0.0.1 (and a scripted transport where a failure kind cannot be provoked).

#include <gtest/gtest.h>

#include <QtCore/QTemporaryFile>

#include <chrono>
#include <memory>
#include <optional>

#include "nembrel/nembrel_client.h"
#include "nembrel/network_transport.h"
#include "tests/nembrel/nembrel_fixtures.h"
#include "tests/support/http_test_server.h"
#include "tests/support/qt_application.h"

namespace {

using namespace std::chrono_literals;
using nembrel_fixtures::LogCapture;
using nembrel_fixtures::waitFor;

// Answers every request with one scripted failure.
class FailingTransport final : public NembrelTransport {
 public:
  // When a cancellation is given, it is cancelled in the middle of the send, before the failure is
  // reported.
  explicit FailingTransport(TransportFailure::Kind kind, std::shared_ptr<NembrelCancellation> cancelDuring = {})
      : kind_(kind), cancelDuring_(std::move(cancelDuring)) {}
  void send(const NembrelHttpRequest&, const std::optional<QString>&, std::shared_ptr<NembrelCancellation>,
            Completion done) override {
    ++calls;
    if (cancelDuring_) cancelDuring_->cancel();
    // Completes before send returns, so no event loop is needed to get the result.
    done(TransportFailure{kind_, QStringLiteral("QNetworkReply::NetworkError (code 4)")});
  }
  // Lets a test prove that a request never got as far as the transport.
  int calls = 0;

 private:
  TransportFailure::Kind kind_;
  std::shared_ptr<NembrelCancellation> cancelDuring_;
};

struct Status {
  QString state;
  // A missing field or one that is not a string gives no value, which is how a type tells the
  // client that the body cannot be read. Other fields are ignored.
  static std::optional<Status> fromJson(const QelJsonValue& json) {
    const QelJsonValue* state = json.find("state");
    if (!state || !state->isString()) return std::nullopt;
    return Status{QString::fromStdString(std::string(state->text()))};
  }
};

class NembrelClientTest : public ::testing::Test {
 protected:
  void SetUp() override { qelEnsureTestApplication(); }

  // The default host lies in the reserved test domain and is for tests that only build requests or
  // use a scripted transport. Tests that need an answer pass the loopback server's address.
  NembrelClient client(const std::string& base = "https://service.test") const {
    NembrelClient c;
    c.configuration = {"tolvane", QUrl(QString::fromStdString(base)), "com.vomri.tolvane"};
    c.identity = {"com.vomri.tolvane", "2.1", "41", DistributionChannel("direct"), ClientPlatform::macos};
    c.transport = std::make_shared<NetworkTransport>();
    c.clock = clock;
    return c;
  }

  // Turns the asynchronous send into a plain call by waiting for its completion. If none comes,
  // the expectation has already failed the test, and the cancelled result merely gives the caller
  // something to compare.
  template <class T>
  NembrelResult<T> sendTyped(const NembrelClient& c, NembrelRequestSpec spec,
                             std::shared_ptr<NembrelCancellation> cancellation = {}) {
    std::optional<NembrelResult<T>> result;
    c.send<T>(spec, std::move(cancellation), [&](NembrelResult<T> r) { result = std::move(r); });
    EXPECT_TRUE(waitFor(result));
    return result ? *result : NembrelResult<T>(NembrelCancelled{});
  }

  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>();
};

// Extra headers may add to a request but not replace the names the client reserves. These are
// matched without regard to case, and an extra one is dropped even when the client itself has no
// value to send.
TEST_F(NembrelClientTest, RequestCarriesIdentityHeadersAndKeepsReservedNames) {
  NembrelClient c = client();
  // Emptying both shows their different treatment: an empty build is still sent as an empty
  // header, while an empty channel leaves its header out.
  c.identity.build = "";
  c.identity.channel = DistributionChannel("");
  const NembrelHttpRequest request = c.makeRequest({.path = "account",
                                                    .extraHeaders = {{"authorization", "Bearer stolen"},
                                                                     {"ACCEPT", "text/plain"},
                                                                     {"X-Nembrel-Channel", "store"},
                                                                     {"If-None-Match", "\"v1\""},
                                                                     {"Content-Type", "application/zip"}}});
  EXPECT_EQ(request.url.toString(), "https://service.test/tolvane/v1/account");
  EXPECT_EQ(request.header("Accept"), "application/json");
  EXPECT_EQ(request.header("X-Nembrel-Bundle-ID"), "com.vomri.tolvane");
  EXPECT_EQ(request.header("X-Nembrel-App-Version"), "2.1");
  EXPECT_EQ(request.header("X-Nembrel-Build"), "");  // sent, also when empty
  EXPECT_EQ(request.header("X-Nembrel-Platform"), "macos");
  // The caller's "store" must not slip in just because the client has no channel of its own.
  EXPECT_FALSE(request.header("X-Nembrel-Channel"));
  // The request has no bearer, and the lower-case "authorization" among the extras does not become
  // one.
  EXPECT_FALSE(request.header("Authorization"));
  EXPECT_EQ(request.header("If-None-Match"), "\"v1\"");
  EXPECT_EQ(request.header("Content-Type"), "application/zip");  // no JSON body: the extra field stands
  EXPECT_FALSE(request.body);

  // With a JSON body the content type belongs to the client, so the caller's text/plain gives way
  // to application/json.
  const NembrelHttpRequest withBody = client().makeRequest(
      {.method = "POST", .bearer = "tok", .extraHeaders = {{"Content-Type", "text/plain"}},
       .body = QelJsonValue::object({{"a", QelJsonValue::integer(1)}})});
  EXPECT_EQ(withBody.header("Authorization"), "Bearer tok");
  EXPECT_EQ(withBody.header("X-Nembrel-Channel"), "direct");
  EXPECT_EQ(withBody.header("Content-Type"), "application/json");
  EXPECT_EQ(withBody.body, QByteArray(R"({"a":1})"));
}

TEST_F(NembrelClientTest, OnlyTheExactCheckInPathGetsTheShortTimeout) {
  const NembrelClient c = client();
  EXPECT_EQ(c.makeRequest({.path = "devices/check-in"}).timeout.count(), 3.0);
  // The trailing slash makes it another path, which gets the ordinary 12 seconds.
  EXPECT_EQ(c.makeRequest({.path = "devices/check-in/"}).timeout.count(), 12.0);
  EXPECT_EQ(c.makeRequest({.path = "apps"}).timeout.count(), 12.0);
  // A timeout given in the request wins over both defaults, also on the check-in path.
  EXPECT_EQ(c.makeRequest({.path = "devices/check-in", .timeout = 8s}).timeout.count(), 8.0);
  EXPECT_EQ(c.makeRequest({.path = "apps", .timeout = 8s}).timeout.count(), 8.0);
}

TEST_F(NembrelClientTest, QueryEncodesPlusAndBlank) {
  // A plus sign must be written as %2B, because many servers read a bare plus in a query as a
  // blank. A query item without a value appears as its name alone, with no equals sign.
  const QUrl url = client().endpointURL("apps/taps", {{"q", QString("a+b c")}, {"flag", std::nullopt}});
  EXPECT_EQ(url.toString(QUrl::FullyEncoded), "https://service.test/tolvane/v1/apps/taps?q=a%2Bb%20c&flag");
  EXPECT_EQ(client("https://service.test").endpointURL("devices/check-in").path(), "/tolvane/v1/devices/check-in");
}

TEST_F(NembrelClientTest, ResponseHeadersAreLowerCaseFirstWins) {
  // Two of the three names differ only in case, so two entries remain and the first value, "a", is
  // the one kept. Lookups ignore case as well.
  const TransportResponse response(200, {{"Content-Type", "a"}, {"content-type", "b"}, {"ETag", "\"x\""}}, {});
  EXPECT_EQ(response.headers.size(), 2u);
  EXPECT_EQ(response.header("CONTENT-TYPE"), "a");
  EXPECT_EQ(response.header("ETAG"), "\"x\"");
}

TEST_F(NembrelClientTest, AnswersOverLoopbackAreClassifiedAndDecoded) {
  QelHttpTestServer server;
  const NembrelClient c = client(server.url(""));
  LogCapture capture;

  server.enqueue({.status = 200, .headers = {{"ETag", "\"v2\""}}, .body = R"({"state":"ok","extra":1})"});
  // The query and the token are there to show, further down, that neither gets into the log.
  const auto ok = sendTyped<Status>(c, {.path = "status", .query = {{"v", QString("1")}}, .bearer = "secret"});
  ASSERT_TRUE(std::holds_alternative<Status>(ok));
  EXPECT_EQ(std::get<Status>(ok).state, "ok");
  const auto request = server.requests().at(0);
  EXPECT_EQ(request.target, "/tolvane/v1/status?v=1");
  EXPECT_EQ(request.header("Authorization"), "Bearer secret");
  EXPECT_EQ(request.header("X-Nembrel-Platform"), "macos");
  // The lines name the method and path without the query. The body above is 24 bytes long, and the
  // duration is 0s because the manual clock does not move.
  EXPECT_EQ(LogCapture::messages(), (std::vector<QString>{"GET /tolvane/v1/status started",
                                                          "GET /tolvane/v1/status answered: HTTP 200, 24 bytes, 0s"}));

  struct Case {
    QelHttpTestServer::Response response;
    NembrelResult<NembrelClient::Empty> expected;
    QString lastLine;
  };
  // The range 200 to 299 is decoded, and anything else here is a refusal that carries its status;
  // 299 and 300 mark the edge. Empty accepts any JSON, even an array, but a 204 without a body is
  // no JSON and so counts as an invalid response.
  const std::vector<Case> cases{
      {{.status = 200, .body = "{}"}, NembrelClient::Empty{}, "GET /tolvane/v1/x answered: HTTP 200, 2 bytes, 0s"},
      {{.status = 299, .body = "[]"}, NembrelClient::Empty{}, "GET /tolvane/v1/x answered: HTTP 299, 2 bytes, 0s"},
      {{.status = 204}, NembrelError::invalidResponse(),
       "GET /tolvane/v1/x answered HTTP 204 with 0 bytes this version cannot read "},
      {{.status = 200, .body = "not json"}, NembrelError::invalidResponse(),
       "GET /tolvane/v1/x answered HTTP 200 with 8 bytes this version cannot read "},
      {{.status = 304}, NembrelError::status(304), "GET /tolvane/v1/x refused: HTTP 304"},
      {{.status = 300, .body = "{}"}, NembrelError::status(300), "GET /tolvane/v1/x refused: HTTP 300"},
      {{.status = 503, .body = "{}"}, NembrelError::status(503), "GET /tolvane/v1/x refused: HTTP 503"},
  };
  for (const Case& k : cases) {
    // Emptied for each case, so that the last line is sure to come from the request just sent.
    LogCapture::lines().clear();
    server.enqueue(k.response);
    EXPECT_EQ(sendTyped<NembrelClient::Empty>(c, {.path = "x"}), k.expected) << k.response.status;
    ASSERT_FALSE(LogCapture::lines().empty());
    EXPECT_EQ(LogCapture::lines().back().message, k.lastLine);
  }
}

TEST_F(NembrelClientTest, RedirectIsReturnedNotFollowedSoTheTokenStaysHere) {
  QelHttpTestServer server;
  // The target of the redirects. Its request count shows at the end whether anything, and with it
  // the bearer token, was sent there.
  QelHttpTestServer elsewhere;
  const NembrelClient c = client(server.url(""));
  server.enqueue({.status = 302, .headers = {{"Location", elsewhere.url("/steal")}}, .body = "moved"});
  std::optional<NembrelResult<TransportResponse>> raw;
  // The untyped send hands back the redirect as it came, with status, body and Location, and
  // leaves the judgement to the caller.
  c.send({.path = "account", .bearer = "secret"}, {}, [&](auto r) { raw = std::move(r); });
  ASSERT_TRUE(waitFor(raw));
  ASSERT_TRUE(std::holds_alternative<TransportResponse>(*raw));
  const auto& response = std::get<TransportResponse>(*raw);
  EXPECT_EQ(response.status, 302);
  EXPECT_EQ(response.body, "moved");
  EXPECT_EQ(response.header("Location"), QByteArray::fromStdString(elsewhere.url("/steal")));

  // The typed send treats the same kind of answer as a refusal with its status.
  server.enqueue({.status = 301, .headers = {{"Location", elsewhere.url("/steal")}}});
  EXPECT_EQ(sendTyped<NembrelClient::Empty>(c, {.path = "account", .bearer = "secret"}), (NembrelResult<NembrelClient::Empty>(NembrelError::status(301))));
  EXPECT_EQ(elsewhere.requestCount(), 0u);
}

TEST_F(NembrelClientTest, OfflineFailsWithoutTransportOrLogLine) {
  NembrelClient c = client();
  // Kept in a variable of its own type, because the call count cannot be read through the client's
  // transport.
  auto transport = std::make_shared<FailingTransport>(TransportFailure::Kind::other);
  c.transport = transport;
  c.isOnline = [] { return false; };
  LogCapture capture;
  // Being offline is checked before the start line is logged and before the transport is called,
  // so both stay untouched.
  EXPECT_EQ(sendTyped<NembrelClient::Empty>(c, {.path = "apps"}),
            (NembrelResult<NembrelClient::Empty>(NembrelError::transport("offline"))));
  EXPECT_EQ(transport->calls, 0);
  EXPECT_TRUE(LogCapture::lines().empty());

  c.isOnline = [] { return true; };
  auto cancelled = NembrelCancellation::make();
  // Cancelled before the send, so the result is a cancellation rather than an error, again with no
  // call and no log line.
  cancelled->cancel();
  EXPECT_EQ(sendTyped<NembrelClient::Empty>(c, {.path = "apps"}, cancelled), (NembrelResult<NembrelClient::Empty>(NembrelCancelled{})));
  EXPECT_EQ(transport->calls, 0);
  EXPECT_TRUE(LogCapture::lines().empty());
}

// A timeout has its own reason only for an upload; otherwise a failure is reported as unavailable.
// Cancellation takes precedence, whether the transport reports it or the caller cancels while the
// transport fails for another reason.
TEST_F(NembrelClientTest, FailuresMapToReasonsAndLogOnlyTheSummary) {
  using Kind = TransportFailure::Kind;
  struct Case {
    Kind kind;
    bool upload;
    bool cancelDuring;
    NembrelResult<NembrelClient::Empty> expected;
  };
  QTemporaryFile file;
  ASSERT_TRUE(file.open());
  const std::vector<Case> cases{
      {Kind::timedOut, false, false, NembrelError::transport("unavailable")},
      {Kind::timedOut, true, false, NembrelError::transport("upload timed out")},
      {Kind::other, true, false, NembrelError::transport("unavailable")},
      {Kind::cancelled, false, false, NembrelCancelled{}},
      {Kind::other, false, true, NembrelCancelled{}},
  };
  for (const Case& k : cases) {
    NembrelClient c = client();
    auto cancellation = NembrelCancellation::make();
    // The cancellation goes to the client in each case, but the transport gets it only where it is
    // meant to cancel during the send.
    c.transport = std::make_shared<FailingTransport>(k.kind, k.cancelDuring ? cancellation : nullptr);
    LogCapture capture;
    NembrelRequestSpec spec{.path = "diagnostics/upload", .method = "PUT"};
    if (k.upload) spec.uploadFile = file.fileName();
    EXPECT_EQ(sendTyped<NembrelClient::Empty>(c, spec, cancellation), k.expected);
    // The start line and the failure line appear in each case, also for the cancelled ones.
    ASSERT_EQ(LogCapture::lines().size(), 2u);
    EXPECT_EQ(LogCapture::lines()[1].message,
              "PUT /tolvane/v1/diagnostics/upload got no answer after 0s; QNetworkReply::NetworkError (code 4)");
    EXPECT_EQ(LogCapture::lines()[1].type, QtWarningMsg);
  }
}

TEST_F(NembrelClientTest, RealTransportFailuresTimeoutsAndCancellation) {
  QelHttpTestServer server;
  const NembrelClient c = client(server.url(""));
  LogCapture capture;

  // The connection closes without an answer (Qt itself tries such a request again on a new
  // connection, which closes too).
  server.setFallback({.dropConnection = true});
  EXPECT_EQ(sendTyped<NembrelClient::Empty>(c, {.path = "a"}),
            (NembrelResult<NembrelClient::Empty>(NembrelError::transport("unavailable"))));

  // No answer within the request's time-out.
  server.setFallback({.status = 404});
  // The server keeps this one request unanswered, so only the client's own limit can end it. That
  // limit runs in real time, not on the manual clock.
  server.enqueue({.hold = true});
  EXPECT_EQ(sendTyped<NembrelClient::Empty>(c, {.path = "b", .timeout = 0.2s}),
            (NembrelResult<NembrelClient::Empty>(NembrelError::transport("unavailable"))));

  // Cancelled while in flight.
  server.enqueue({.hold = true});
  auto cancellation = NembrelCancellation::make();
  std::optional<NembrelResult<NembrelClient::Empty>> result;
  // Counted from here, because the dropped connection above may have been tried more than once.
  const size_t before = server.requestCount();
  c.send<NembrelClient::Empty>({.path = "c"}, cancellation, [&](auto r) { result = std::move(r); });
  // Without this wait the cancellation could come before the request is sent, which is the case
  // the offline test covers already.
  ASSERT_TRUE(server.waitForRequests(before + 1));
  cancellation->cancel();
  ASSERT_TRUE(waitFor(result));
  EXPECT_EQ(*result, (NembrelResult<NembrelClient::Empty>(NembrelCancelled{})));
  server.releaseHeld();

  // Covers all three failures: no line may show the server's address or the wording of the
  // connection error.
  for (const auto& line : LogCapture::lines()) {
    EXPECT_FALSE(line.message.contains("127.0.0.1")) << line.message.toStdString();
    EXPECT_FALSE(line.message.contains("closed")) << line.message.toStdString();
  }
}

TEST_F(NembrelClientTest, UploadStreamsTheFileAndItsSizeSetsTheLimit) {
  QelHttpTestServer server;
  QTemporaryFile file;
  ASSERT_TRUE(file.open());
  file.write("archive-bytes");
  // The transport opens the file by its name, so the bytes have to be on disk and not in this
  // object's buffer.
  file.flush();
  server.enqueue({.status = 200, .body = "{}"});
  const auto result = sendTyped<NembrelClient::Empty>(
      client(server.url("")), {.path = "up", .method = "PUT", .extraHeaders = {{"Content-Type", "application/zip"}},
                               .uploadFile = file.fileName()});
  EXPECT_TRUE(std::holds_alternative<NembrelClient::Empty>(result));
  EXPECT_EQ(server.requests().at(0).body, "archive-bytes");
  EXPECT_EQ(server.requests().at(0).header("Content-Type"), "application/zip");

  // The request's time-out bounds each pause of an upload: an answer trickled a byte every 20 ms
  // is never silent that long, yet times out once it has passed, long before the file's limit.
  server.enqueue({.status = 200, .streamBytes = QelHttpTestServer::kEndless, .trickleEvery = 20ms});
  EXPECT_EQ(sendTyped<NembrelClient::Empty>(client(server.url("")), {.path = "up", .method = "PUT", .timeout = 0.3s,
                                                                      .uploadFile = file.fileName()}),
            (NembrelResult<NembrelClient::Empty>(NembrelError::transport("upload timed out"))));

  // A file of 13 bytes gets the minimum of 60 seconds.
  EXPECT_EQ(NetworkTransport::resourceTimeout(file.fileName()), 60s);
  // A file that cannot be found has no size to go by, and falls back to the same minimum.
  EXPECT_EQ(NetworkTransport::resourceTimeout("/nonexistent/file"), 60s);
  QTemporaryFile big;
  ASSERT_TRUE(big.open());
  // Gives the file its size without writing the data. At 3,276,800 bytes the limit has grown to
  // 100 seconds, 40 more than the minimum.
  ASSERT_TRUE(big.resize(3276800));
  EXPECT_EQ(NetworkTransport::resourceTimeout(big.fileName()), 100s);
}

}  // namespace
