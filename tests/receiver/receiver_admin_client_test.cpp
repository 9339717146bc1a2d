// The administration client against a scripted box on a loopback TCP port: the greeting and the
// negotiation of access (claim, kept code, bad code, a code kept for another receiver), replies
// matched by number with their failures and time-outs, state and survey events, cancelling a
// survey, a connection the box closes and a refused one, a write that a bridge refuses only later,
// and input a box should never send.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "common/qt/main_queue.h"

#include "receiver/receiver_admin_client.h"
#include "tests/support/loopback_tcp_server.h"

namespace receiver_admin_client_test {

using Reply = QelReceiverAdmin::Reply;
using Access = QelReceiverAdmin::Access;
using Case = QelReceiverAdmin::Connection::Case;

// A TCP reader whose writes end the way a Bluetooth bridge's do: later, on the main thread, and
// here always refused.
class RefusingRelay final : public QelDataReader {
 public:
  explicit RefusingRelay(std::unique_ptr<QelTcpReader> tcp) : tcp_(std::move(tcp)) {}
  void setOnData(DataHandler handler) override { tcp_->setOnData(std::move(handler)); }
  void setOnStreamEnd(StreamEndHandler handler) override { tcp_->setOnStreamEnd(std::move(handler)); }
  void start() override { tcp_->start(); }
  void stop() override { tcp_->stop(); }
  void sendReporting(std::string_view, SendDone done) override {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done] { done(std::string("Bridge error: no stream")); }, Qt::QueuedConnection);
  }

 private:
  std::unique_ptr<QelTcpReader> tcp_;
};

class AdminClient : public ::testing::Test {
 protected:
  static constexpr const char* kKey = "tcp:127.0.0.1";

  ~AdminClient() override { client.reset(); }

  void make(std::string key = kKey, bool writesRefusedLater = false,
            std::shared_ptr<QelExecutor> mainThread = nullptr) {
    const uint16_t port = box.port();
    client = std::make_unique<QelReceiverAdminClient>(
        std::move(key), "B\u00fcro", keys,
        [port, writesRefusedLater](QelReceiverAdminClient::LinkHandler onLink) -> std::unique_ptr<QelDataReader> {
          auto reader = std::make_unique<QelTcpReader>(
              "127.0.0.1", port, std::nullopt, QelTcpReader::Greeting{}, [onLink](const QelTcpReader::State& state) {
                if (auto link = QelReceiverAdminClient::linkOf(state)) onLink(*link);
              });
          reader->setRetryDelayScale(0.01);
          if (writesRefusedLater) return std::make_unique<RefusingRelay>(std::move(reader));
          return reader;
        },
        delays, nullptr, std::move(mainThread));
  }

  // Opens the connection and greets it; waits until the client is ready.
  void connect(const std::string& hello = R"({"event":"hello","receiver":{"id":"box-1","name":"Roof"},"claimed":true})",
               int connection = 0) {
    if (!client) make();
    if (!client->isOpen()) client->beginUse();
    const int64_t before = client->helloCount();
    ASSERT_TRUE(box.waitForAccepted(connection + 1));
    box.sendTo(connection, hello + "\n");
    ASSERT_TRUE(until([&] { return client->connection().isReady() && client->helloCount() > before; }));
  }

  // The lines the box received on a connection, read as JSON.
  std::vector<QelJsonValue> requests(int connection = 0) const {
    std::vector<QelJsonValue> lines;
    const std::string received = box.received(connection);
    for (size_t start = 0, end; (end = received.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(*QelJsonValue::parse(received.substr(start, end - start)));
    return lines;
  }
  // Waits for the `index`-th request of a connection and gives it.
  QelJsonValue request(size_t index, int connection = 0) {
    EXPECT_TRUE(until([&] { return requests(connection).size() > index; })) << box.received(connection);
    const auto all = requests(connection);
    return index < all.size() ? all[index] : QelJsonValue();
  }
  static std::string field(const QelJsonValue& request, std::string_view key) {
    const QelJsonValue* value = request.find(key);
    return value ? value->jsonText() : std::string();
  }

  void send(const std::string& line, int connection = 0) { box.sendTo(connection, line + "\n"); }
  static bool until(const std::function<bool()>& condition) { return qelRunEventsUntil(condition, 10000); }
  // Lets what is in flight arrive, for checks that something did not happen.
  static void settle() {
    for (int i = 0; i < 20; ++i) qelRunEventsUntil([] { return false; }, 5);
  }
  void advance(double seconds) {
    clock->advance(std::chrono::nanoseconds(int64_t(seconds * 1e9)));
    delays.runDue();
  }
  std::string account(const std::string& key = kKey) const { return QelReceiverAdminKeyStore::account("box-1", key); }

  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>();
  QelDelayQueue delays{clock, false};
  QelLoopbackTcpServer box;
  std::shared_ptr<QelReceiverAdminMemoryKeys> keys = std::make_shared<QelReceiverAdminMemoryKeys>();
  std::unique_ptr<QelReceiverAdminClient> client;
};

}  // namespace receiver_admin_client_test

using receiver_admin_client_test::Access;
using receiver_admin_client_test::AdminClient;
using receiver_admin_client_test::Case;
using receiver_admin_client_test::Reply;

TEST_F(AdminClient, AnUnclaimedBoxIsClaimedAndItsCodeKept) {
  connect(R"({"event":"hello","protocol":1,"receiver":{"id":"box-1","name":"Roof","version":"2.1"},"claimed":false})");
  const auto claim = request(0);
  EXPECT_EQ(box.received(0).substr(0, box.received(0).find('\n')), R"({"device":"B\u00fcro","id":1,"op":"claim"})");
  EXPECT_EQ(client->access(), Access::claiming);
  send(R"({"id":1,"code":"AAAA-BBBB"})");
  ASSERT_TRUE(until([&] { return client->access() == Access::authorized; }));
  EXPECT_EQ(client->code(), "AAAA-BBBB");
  EXPECT_EQ(keys->contents(), (std::map<std::string, std::string>{{account(), "AAAA-BBBB"}}));

  // The state is asked for after access was granted.
  EXPECT_EQ(field(request(1), "op"), "\"state\"");
  send(R"({"id":2,"state":{"authorized":true,"dongles":[{"serial":"ADSB1"}]}})");
  ASSERT_TRUE(until([&] { return client->state().has_value(); }));
  EXPECT_EQ(client->state()->dongles.at(0).key, "ADSB1");
  EXPECT_EQ(client->hello()->receiver.version, "2.1");
}

TEST_F(AdminClient, AKeptCodeIsPresentedAndABadOneForgotten) {
  const struct {
    bool claimed;
    Access access;
  } cases[] = {{true, Access::codeChanged}, {false, Access::authorized}};
  int n = 0;  // each case is a new client on a new connection
  for (const auto& c : cases) {
    SCOPED_TRACE(c.claimed);
    client.reset();
    keys->saveCode("OLDC-ODE1", account(), "Roof", nullptr);
    connect(std::string(R"({"event":"hello","receiver":{"id":"box-1"},"claimed":)") + (c.claimed ? "true" : "false") + "}",
            n);
    const auto auth = request(0, n);
    EXPECT_EQ(field(auth, "op"), "\"auth\"");
    EXPECT_EQ(field(auth, "code"), "\"OLDC-ODE1\"");
    EXPECT_EQ(client->access(), Access::authorizing);
    send(R"({"id":1,"ok":false,"error":"bad-code"})", n);
    if (!c.claimed) {
      EXPECT_EQ(field(request(1, n), "op"), "\"claim\"");
      send(R"({"id":2,"code":"NEWC-ODE2"})", n);
    }
    ASSERT_TRUE(until([&] { return client->access() == c.access; }));
    EXPECT_EQ(keys->contents().count(account()), c.claimed ? 0u : 1u);
    EXPECT_EQ(client->code(), c.claimed ? std::nullopt : std::optional<std::string>("NEWC-ODE2"));
    ++n;
  }
}

TEST_F(AdminClient, ACodeGoesOnlyToTheReceiverItWasKeptFor) {
  // A box at another address announcing the identity of a known one is not given its code.
  keys->saveCode("SECR-ET00", account("tcp:roof.local"), "Roof", nullptr);
  connect();
  ASSERT_TRUE(until([&] { return client->access() == Access::locked; }));
  settle();
  EXPECT_TRUE(box.received(0).empty());
  EXPECT_EQ(client->accessProblem(), std::nullopt);
}

TEST_F(AdminClient, RepliesAreMatchedByNumberWithTheirFailures) {
  connect();  // claimed, no code: locked, nothing sent
  ASSERT_TRUE(until([&] { return client->access() == Access::locked; }));
  std::vector<std::pair<int, Reply>> replies;
  const auto keep = [&](int n) { return [&replies, n](Reply reply) { replies.emplace_back(n, std::move(reply)); }; };
  for (int n = 1; n <= 5; ++n) client->request("restart", {}, 30, keep(n));
  EXPECT_EQ(field(request(4), "id"), "5");
  send(R"({"id":"4","ok":"false"})");
  send(R"({"id":2,"ok":false,"error":"locked","message":"Wait."})");
  send(R"({"event":"listen","id":1})");  // an event is never a reply
  send(R"({"id":99})");                   // nobody waits for 99
  send(R"(not json at all)");
  send(R"({"id":1})");
  ASSERT_TRUE(until([&] { return replies.size() == 3; }));
  EXPECT_EQ(replies[0].first, 4);
  EXPECT_EQ(std::get<QelReceiverAdminError>(replies[0].second), QelReceiverAdminError::server("failed"));
  EXPECT_EQ(std::get<QelReceiverAdminError>(replies[1].second).localizedDescription(), "Wait.");
  EXPECT_EQ(std::get<QelReceiverAdminReply>(replies[2].second).line, R"({"id":1})");

  // A box that never answers: the request times out, and a late reply is ignored.
  advance(29.9);
  EXPECT_EQ(replies.size(), 3u);
  advance(0.1);
  ASSERT_EQ(replies.size(), 5u);
  EXPECT_EQ(std::get<QelReceiverAdminError>(replies[3].second), QelReceiverAdminError::timedOut());
  send(R"({"id":3})");
  settle();
  EXPECT_EQ(replies.size(), 5u);
  EXPECT_TRUE(client->connection().isReady());
}

TEST_F(AdminClient, OverlongLinesAndBadJsonLeaveTheConnectionUsable) {
  connect();
  // What is left of the endless line after it was dropped ends at its line feed as a bad line.
  box.sendTo(0, std::string(QelReceiverAdminProtocol::kMaxLineBytes + 1, '{') + "\n");
  send(R"({"event":"state","state":{"busy":{"op":"listen"}}})");
  ASSERT_TRUE(until([&] { return client->state().has_value(); }));
  EXPECT_EQ(client->state()->busy, "listen");
  EXPECT_TRUE(client->isBusy());
  send(R"({"event":"state","state":[]})");  // no state: ignored
  send(R"({"event":"state","state":{}})");
  ASSERT_TRUE(until([&] { return !client->isBusy(); }));
}

TEST_F(AdminClient, ASurveyCountsRisesAndACancelledOneFailsAsCancelled) {
  connect();
  ASSERT_TRUE(until([&] { return client->access() == Access::locked; }));
  std::optional<std::variant<QelReceiverListenResult, QelReceiverAdminError>> outcome;
  client->listen(std::vector<QelDongleRole>{QelDongleRole::adsb, QelDongleRole::uat}, std::nullopt,
                 [&](auto result) { outcome = std::move(result); });
  ASSERT_TRUE(client->listening());
  EXPECT_EQ(client->listening()->id, 1);
  EXPECT_TRUE(client->listening()->dongles.empty());  // no state yet
  EXPECT_EQ(client->listening()->currentBand(), QelDongleRole::adsb);
  EXPECT_EQ(client->listening()->expectedSeconds(), 20);
  EXPECT_EQ(field(request(0), "bands"), R"(["adsb","uat"])");
  EXPECT_EQ(field(request(0), "dongles"), "");

  for (const char* progress : {"0.5", "0.3", "1.7"})
    send(std::string(R"({"event":"listen","id":1,"band":"adsb","dongle":"A","count":4,"progress":)") + progress + "}");
  send(R"({"event":"listen","id":9,"band":"uat","dongle":"A","count":1,"progress":0.1})");
  ASSERT_TRUE(until([&] { return client->listening()->progress == 1.0; }));
  EXPECT_EQ(client->listening()->counts.at("A").at("adsb"), 4);
  EXPECT_EQ(client->listening()->counts.at("A").count("uat"), 0u);

  client->cancelListening();
  client->cancelListening();
  EXPECT_EQ(field(request(1), "of"), "1");
  send(R"({"id":1,"results":{"A":{"adsb":4}}})");
  ASSERT_TRUE(until([&] { return outcome.has_value(); }));
  EXPECT_EQ(std::get<QelReceiverAdminError>(*outcome), QelReceiverAdminError::cancelled());
  EXPECT_FALSE(client->listening());
  settle();
  EXPECT_EQ(requests(0).size(), 2u);  // one cancel

  // An uncancelled survey gives its result.
  outcome.reset();
  client->listen(std::nullopt, std::vector<std::string>{"A"}, [&](auto result) { outcome = std::move(result); });
  EXPECT_EQ(field(request(2), "dongles"), R"(["A"])");
  EXPECT_EQ(field(request(2), "bands"), "");
  // No bands asked for: the progress follows the box's usual plan of six bands, 140 s.
  EXPECT_EQ(client->listening()->bands.size(), 6u);
  EXPECT_EQ(client->listening()->expectedSeconds(), 140);
  EXPECT_EQ(field(request(2), "id"), "3");
  send(R"({"id":3,"results":{"A":{"adsb":4}},"time":12})");
  ASSERT_TRUE(until([&] { return outcome.has_value(); }));
  EXPECT_EQ(std::get<QelReceiverListenResult>(*outcome).time, 12);
}

TEST_F(AdminClient, AWriteRefusedLaterFailsTheRequestAsDisconnectedNotTimedOut) {
  make(kKey, true);
  connect();
  ASSERT_TRUE(until([&] { return client->access() == Access::locked; }));
  std::optional<Reply> reply;
  client->request("restart", {}, 30, [&](Reply r) { reply = std::move(r); });
  EXPECT_FALSE(reply.has_value());
  ASSERT_TRUE(until([&] { return reply.has_value(); }));
  EXPECT_EQ(std::get<QelReceiverAdminError>(*reply), QelReceiverAdminError::disconnected());
  // The request's time-out went with it.
  reply.reset();
  advance(31);
  EXPECT_FALSE(reply.has_value());
}

TEST_F(AdminClient, ABoxThatClosesTheConnectionLeavesItIdleAndTheNextGreetingRenegotiates) {
  connect();
  ASSERT_TRUE(until([&] { return client->access() == Access::locked; }));
  std::optional<Reply> reply;
  client->request("restart", {}, 30, [&](Reply r) { reply = std::move(r); });
  std::optional<std::variant<QelReceiverListenResult, QelReceiverAdminError>> survey;
  client->listen(std::nullopt, std::nullopt, [&](auto result) { survey = std::move(result); });
  ASSERT_EQ(field(request(1), "id"), "2");
  // The reader tries again within milliseconds here, so the closed connection's state is seen as
  // it changes, not afterwards.
  std::vector<QelReceiverAdmin::Connection> seen;
  QObject::connect(client.get(), &QelReceiverAdmin::connectionChanged, client.get(),
                   [&] { seen.push_back(client->connection()); });
  box.dropAll();
  ASSERT_TRUE(until([&] { return reply.has_value() && survey.has_value(); }));
  EXPECT_EQ(std::get<QelReceiverAdminError>(*reply), QelReceiverAdminError::disconnected());
  EXPECT_EQ(std::get<QelReceiverAdminError>(*survey), QelReceiverAdminError::disconnected());
  EXPECT_FALSE(client->listening());
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), (QelReceiverAdmin::Connection{Case::idle, std::nullopt}));

  // The reader reconnects; the new greeting (now unclaimed) claims, numbers go on.
  connect(R"({"event":"hello","receiver":{"id":"box-1"},"claimed":false})", 1);
  std::vector<Case> cases;
  for (const auto& connection : seen) cases.push_back(connection.value);
  EXPECT_EQ(cases, (std::vector<Case>{Case::idle, Case::connecting, Case::ready}));
  EXPECT_EQ(field(request(0, 1), "id"), "3");
  EXPECT_EQ(field(request(0, 1), "op"), "\"claim\"");
  send(R"({"id":3})", 1);  // a claim reply without a code still grants access
  ASSERT_TRUE(until([&] { return client->access() == Access::authorized; }));
  EXPECT_EQ(client->code(), std::nullopt);
}

TEST_F(AdminClient, AnOlderNegotiationsLateAnswerChangesNothing) {
  keys->saveCode("OLDC-ODE1", account(), "Roof", nullptr);
  connect();
  EXPECT_EQ(field(request(0), "op"), "\"auth\"");
  // A second greeting on the same connection starts a newer negotiation.
  send(R"({"event":"hello","receiver":{"id":"box-1"},"claimed":true})");
  ASSERT_TRUE(until([&] { return requests(0).size() == 2; }));
  send(R"({"id":1,"ok":false,"error":"bad-code"})");  // answers the first negotiation
  settle();
  EXPECT_EQ(client->access(), Access::authorizing);
  EXPECT_EQ(keys->contents().count(account()), 1u);
  send(R"({"id":2})");
  ASSERT_TRUE(until([&] { return client->access() == Access::authorized; }));
  EXPECT_EQ(client->code(), "OLDC-ODE1");

  // The box stops accepting the code granted on this greeting: the code is asked for again.
  EXPECT_EQ(field(request(2), "op"), "\"state\"");
  send(R"({"id":3,"state":{"authorized":true}})");
  ASSERT_TRUE(until([&] { return client->state().has_value(); }));
  send(R"({"event":"state","state":{"authorized":false}})");
  EXPECT_EQ(field(request(3), "op"), "\"auth\"");
  EXPECT_EQ(client->code(), std::nullopt);
}

TEST_F(AdminClient, TypedCodesAreCheckedAndKeptUnlessThereIsNoKeyring) {
  keys->setRefusesSaves(true);
  connect();
  ASSERT_TRUE(until([&] { return client->access() == Access::locked; }));
  std::vector<std::optional<QelReceiverAdminError>> results;
  client->authorize("B4TN-H9WU", [&](auto error) { results.push_back(error); });
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]->localizedDescription(), "An admin code is eight letters and digits, like B4TN-H9WR.");
  EXPECT_TRUE(box.received(0).empty());

  client->authorize("b4tn h9wr", [&](auto error) { results.push_back(error); });
  EXPECT_EQ(field(request(0), "code"), "\"B4TN-H9WR\"");
  send(R"({"id":1})");
  ASSERT_TRUE(until([&] { return results.size() == 2; }));
  EXPECT_EQ(results[1], std::nullopt);
  EXPECT_EQ(client->access(), Access::authorized);
  EXPECT_EQ(client->code(), "B4TN-H9WR");  // usable for this run, but not kept
  EXPECT_TRUE(keys->contents().empty());
  EXPECT_TRUE(client->keyringProblem().has_value());
}

TEST_F(AdminClient, CloseFailsWhatWaitsAndARefusedNewClientIsUnsupported) {
  connect();
  std::vector<Reply> replies;
  client->request("a", {}, 30, [&](Reply r) { replies.push_back(std::move(r)); });
  client->request("b", {}, 30, [&](Reply r) { replies.push_back(std::move(r)); });
  client->endUse();
  advance(5);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(std::get<QelReceiverAdminError>(replies[1]), QelReceiverAdminError::disconnected());
  EXPECT_EQ(client->connection().value, Case::idle);
  EXPECT_EQ(client->access(), Access::unknown);
  EXPECT_FALSE(client->hello());
  EXPECT_EQ(delays.pendingCount(), 0u);  // the time-outs went with them

  box.refuse();
  QelReceiverAdminClient::Link refused{QelReceiverAdminClient::Link::Kind::refused, "Connection REFUSED"};
  EXPECT_EQ(QelReceiverAdminClient::linkOf(QelTcpReader::State::failed("Connection REFUSED")), refused);
  EXPECT_EQ(QelReceiverAdminClient::linkOf(QelTcpReader::State::waitingToRetry(1, 1)), std::nullopt);
  client.reset();
  make();
  client->beginUse();
  ASSERT_TRUE(until([&] { return client->connection().value == Case::unsupported; }));
  std::optional<Reply> early;
  client->request("state", {}, 30, [&](Reply r) { early = std::move(r); });
  EXPECT_EQ(std::get<QelReceiverAdminError>(*early), QelReceiverAdminError::notConnected());
}

TEST_F(AdminClient, OperationsSendTheirArgumentsAndASerialWriteGivesTheBoxsKey) {
  make();
  std::vector<std::optional<QelReceiverAdminError>> done;
  const auto keep = [&](std::optional<QelReceiverAdminError> error) { done.push_back(error); };
  client->changeSettings({}, keep);  // nothing to send: succeeds without a connection
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0], std::nullopt);

  connect();
  ASSERT_TRUE(until([&] { return client->access() == Access::locked; }));
  client->assign({{"A", "adsb"}, {"B", "none"}}, true, keep);
  client->changeSettings({{"APRS_FREQUENCY", "144.800M"}}, keep);
  request(1);
  EXPECT_EQ(box.received(0).substr(0, box.received(0).find('\n')),
            R"({"dongles":{"A":"adsb","B":"none"},"id":1,"op":"assign","unpin":true})");
  EXPECT_EQ(field(request(1), "values"), R"({"APRS_FREQUENCY":"144.800M"})");

  std::vector<std::variant<QelReceiverAdmin::SerialWritten, QelReceiverAdminError>> written;
  const auto keepWritten = [&](auto result) { written.push_back(std::move(result)); };
  client->writeSerial("ATTIC-AIS", "00000001", keepWritten);
  client->writeSerial("ROOF", "00000002", keepWritten);
  client->fixSerials(keepWritten);
  EXPECT_EQ(field(request(2), "dongles"), R"({"00000001":"ATTIC-AIS"})");
  EXPECT_EQ(field(request(4), "fix"), "true");
  // The box reports the dongle's new key; it need not be the serial number.
  send(R"({"id":3,"replug":true,"state":{"dongles":[{"key":"usb-1-1.2","serial":"ATTIC-AIS"}]}})");
  send(R"({"id":4,"key":"roof-key"})");
  send(R"({"id":5})");
  ASSERT_TRUE(until([&] { return written.size() == 3; }));
  EXPECT_EQ(std::get<QelReceiverAdmin::SerialWritten>(written[0]),
            (QelReceiverAdmin::SerialWritten{true, std::string("usb-1-1.2")}));
  EXPECT_EQ(std::get<QelReceiverAdmin::SerialWritten>(written[1]),
            (QelReceiverAdmin::SerialWritten{false, std::string("roof-key")}));
  EXPECT_EQ(std::get<QelReceiverAdmin::SerialWritten>(written[2]), QelReceiverAdmin::SerialWritten{});
  // A serial write waits 180 s; the others 30 s.
  client->writeSerial("X", "Y", keepWritten);
  advance(179);
  EXPECT_EQ(written.size(), 3u);
  advance(1);
  ASSERT_EQ(written.size(), 4u);
  EXPECT_EQ(std::get<QelReceiverAdminError>(written[3]), QelReceiverAdminError::timedOut());
}

// A box that greets again and again on one connection is claimed once; the answer to that claim
// decides access, for the newest greeting too.
TEST_F(AdminClient, RepeatedGreetingsOnOneConnectionClaimOnce) {
  const std::string hello = R"({"event":"hello","receiver":{"id":"box-1","name":"Roof"},"claimed":false})";
  connect(hello);
  EXPECT_EQ(field(request(0), "op"), "\"claim\"");
  for (int i = 0; i < 5; ++i) connect(hello);
  settle();
  EXPECT_EQ(requests(0).size(), 1u) << box.received(0);
  EXPECT_EQ(client->access(), Access::claiming);
  send(R"({"id":1,"code":"AAAA-BBBB"})");
  ASSERT_TRUE(until([&] { return client->access() == Access::authorized; }));
  EXPECT_EQ(keys->contents(), (std::map<std::string, std::string>{{account(), "AAAA-BBBB"}}));
}

// Lines are cut and decoded on the reader's side: a box streaming lines that mean nothing (not
// JSON, no envelope, unknown events, greetings that do not decode) hands the main thread nothing.
TEST_F(AdminClient, LinesThatMeanNothingNeverReachTheMainThread) {
  class CountingMainThread final : public QelExecutor {
   public:
    void post(std::function<void()> work) override {
      ++posts;
      QelMainQueue::shared()->post(std::move(work));
    }
    bool isCurrent() const override { return QelMainQueue::shared()->isCurrent(); }
    std::atomic<int> posts{0};
  };
  const auto mainThread = std::make_shared<CountingMainThread>();
  make(kKey, false, mainThread);
  connect();
  settle();
  const int before = mainThread->posts.load();
  const std::string nonsense = std::string(4000, '{') + "\nnot json\n[1,2]\n{\"event\":\"party\"}\n" +
                               R"({"event":"hello","receiver":7})" + "\n{\"ok\":false}\n";
  for (int i = 0; i < 5; ++i) {
    box.sendTo(0, nonsense);
    settle();
  }
  EXPECT_EQ(mainThread->posts.load(), before);
  send(R"({"event":"state","state":{"busy":{"op":"listen"}}})");
  ASSERT_TRUE(until([&] { return client->state().has_value(); }));
  EXPECT_EQ(mainThread->posts.load(), before + 1);
}
