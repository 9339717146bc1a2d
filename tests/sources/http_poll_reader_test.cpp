// The HTTP poll reader against a real server on 127.0.0.1, with time moved by a manual clock.
#include <gtest/gtest.h>

#include <QtNetwork/QTcpServer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "sources/http_poll_reader.h"
#include "tests/support/http_test_server.h"
#include "tests/support/qt_application.h"

void PrintTo(const QelHttpPollReader::State& state, std::ostream* out) {
  static const char* const names[] = {"waitingToRetry", "paused", "failed",  "idle",
                                      "polling",        "connected", "closed"};
  *out << names[int(state.kind)];
  if (!state.text.empty()) *out << "(" << state.text << ")";
  if (state.kind == QelHttpPollReader::State::Kind::waitingToRetry)
    *out << "(" << state.seconds << ", " << state.message.value_or("-") << ")";
}

namespace http_poll_reader_test {

using State = QelHttpPollReader::State;
using Request = QelHttpPollReader::Request;
using namespace std::chrono_literals;

QelDate utc(int year, unsigned month, unsigned day, int hour, int minute, double second) {
  namespace chr = std::chrono;
  const auto days = chr::sys_days(chr::year(year) / chr::month(month) / chr::day(day));
  return QelDate::fromUnixSeconds(double(days.time_since_epoch().count()) * 86400 + hour * 3600 +
                                  minute * 60 + second);
}

class MemoryStore final : public QelPollStateStore {
 public:
  QelPollState load() override {
    std::lock_guard lock(mutex);
    return state;
  }
  void save(const QelPollState& s) override {
    std::lock_guard lock(mutex);
    state = s;
    saves.push_back(s);
  }
  void set(QelPollState s) {
    std::lock_guard lock(mutex);
    state = std::move(s);
  }
  std::vector<QelPollState> saved() {
    std::lock_guard lock(mutex);
    return saves;
  }

 private:
  std::mutex mutex;
  QelPollState state;
  std::vector<QelPollState> saves;
};

class FakePath final : public QelNetworkPathProviding {
 public:
  QelNetworkPathSnapshot snapshot() const override {
    std::lock_guard lock(mutex);
    return current;
  }
  void set(QelNetworkPathSnapshot s) {
    std::lock_guard lock(mutex);
    current = s;
  }

 private:
  mutable std::mutex mutex;
  QelNetworkPathSnapshot current;
};

// What the reader reported, in order.
struct Entries {
  std::vector<State> states;
  std::vector<QelPollState> budgets;
  std::vector<std::string> bodies;
  std::vector<std::string> events;

  size_t count(State::Kind kind) const {
    size_t n = 0;
    for (const auto& s : states) n += s.kind == kind;
    return n;
  }
};

// Collects the reports from the reader's thread; the test thread waits on it. The entries are read
// through snapshot() while the reader runs, directly once it has stopped.
class Log : public Entries {
 public:
  void state(const State& s) {
    add([&] {
      states.push_back(s);
      events.push_back("state");
    });
  }
  void budget(const QelPollState& s) {
    add([&] {
      budgets.push_back(s);
      events.push_back("budget");
    });
  }
  void data(std::string_view bytes) {
    add([&] {
      bodies.emplace_back(bytes);
      events.push_back("data");
    });
  }

  Entries snapshot() {
    std::lock_guard lock(mutex);
    return Entries(*this);
  }

  // Waits until the predicate holds over the entries; false when ten seconds pass first.
  template <class Predicate>
  bool waitFor(Predicate predicate) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return predicate(static_cast<const Entries&>(*this)); });
  }
  bool waitForBudgets(size_t count) {
    return waitFor([count](const Entries& e) { return e.budgets.size() >= count; });
  }
  bool waitForStates(size_t count) {
    return waitFor([count](const Entries& e) { return e.states.size() >= count; });
  }

 private:
  template <class Change>
  void add(Change change) {
    {
      std::lock_guard lock(mutex);
      change();
    }
    changed.notify_all();
  }

  std::mutex mutex;
  std::condition_variable changed;
};

class HttpPollReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { qelEnsureTestApplication(); }

  std::unique_ptr<QelHttpPollReader> makeReader(QelPollSchedule schedule = QelPollSchedule::adsbJson()) {
    QelHttpPollReader::Setup setup;
    setup.makeRequest = [this] {
      std::lock_guard lock(requestMutex);
      if (waitingReason) return Request::waiting(*waitingReason);
      return Request::ready(QNetworkRequest(QUrl(QString::fromStdString(url))));
    };
    setup.schedule = schedule;
    setup.configId = QelUuid::random();
    setup.path = path;
    setup.conditions = conditions;
    setup.store = store;
    setup.onState = [this](const State& s) { log.state(s); };
    setup.onBudget = [this](const QelPollState& s) { log.budget(s); };
    setup.clock = clock;
    setup.maxBodyBytes = maxBodyBytes;
    setup.timeoutSeconds = timeoutSeconds;
    auto reader = std::make_unique<QelHttpPollReader>(std::move(setup));
    reader->setOnData([this](std::string_view bytes) { log.data(bytes); });
    return reader;
  }

  void setUrl(std::string u) {
    std::lock_guard lock(requestMutex);
    url = std::move(u);
  }
  void setWaiting(std::optional<std::string> reason) {
    std::lock_guard lock(requestMutex);
    waitingReason = std::move(reason);
  }

  void advance(double seconds) {
    clock->advance(std::chrono::duration_cast<QelClock::Duration>(std::chrono::duration<double>(seconds)));
  }
  QelDate now() const { return clock->now(); }

  QelHttpTestServer server;
  // 20 s polls fall due at :00, :20 and :40 of every minute.
  std::shared_ptr<QelManualClock> clock =
      std::make_shared<QelManualClock>(utc(2026, 3, 10, 12, 0, 5.25));
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  std::shared_ptr<FakePath> path = std::make_shared<FakePath>();
  std::shared_ptr<QelInternetConditions> conditions = std::make_shared<QelInternetConditions>();
  Log log;
  std::mutex requestMutex;
  std::string url = server.url("/feed");
  std::optional<std::string> waitingReason;
  int64_t maxBodyBytes = QelHttpPollReader::kDefaultMaxBodyBytes;
  double timeoutSeconds = QelHttpPollReader::timeout;
};

}  // namespace http_poll_reader_test

using http_poll_reader_test::HttpPollReaderTest;
using http_poll_reader_test::utc;
using State = QelHttpPollReader::State;
using Response = QelHttpTestServer::Response;

TEST_F(HttpPollReaderTest, ConditionalRequestsCarryTheValidatorsOfTheLastSuccessfulReply) {
  const std::string modified = "Tue, 10 Mar 2026 11:59:00 GMT";
  const std::string modifiedLater = "Tue, 10 Mar 2026 12:00:30 GMT";
  server.enqueue({.status = 200, .headers = {{"ETag", "\"v1\""}, {"Last-Modified", modified}}, .body = "one"});
  server.enqueue({.status = 304, .headers = {{"ETag", "\"v2\""}}});
  server.enqueue({.status = 200, .headers = {{"Last-Modified", modifiedLater}}, .body = ""});
  server.enqueue({.status = 200, .body = "four"});

  auto reader = makeReader();
  reader->start();
  ASSERT_TRUE(log.waitForBudgets(1));
  // The first poll of a run is made at once; the next fall due on the 20 s grid.
  for (const double step : {15.0, 20.0, 20.0}) {
    const size_t before = log.snapshot().budgets.size();
    advance(step);
    ASSERT_TRUE(log.waitForBudgets(before + 1));
  }
  reader->stop();

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/feed");
  EXPECT_EQ(requests[0].header("If-None-Match"), std::nullopt);
  EXPECT_EQ(requests[0].header("If-Modified-Since"), std::nullopt);
  // A 304 keeps both validators, whatever it carries.
  for (const size_t i : {1u, 2u}) {
    EXPECT_EQ(requests[i].header("If-None-Match"), "\"v1\"") << i;
    EXPECT_EQ(requests[i].header("If-Modified-Since"), modified) << i;
  }
  // A 2xx reply without an ETag clears the stored one.
  EXPECT_EQ(requests[3].header("If-None-Match"), std::nullopt);
  EXPECT_EQ(requests[3].header("If-Modified-Since"), modifiedLater);

  // Empty bodies and 304 replies deliver nothing.
  EXPECT_EQ(log.bodies, (std::vector<std::string>{"one", "four"}));
  const std::vector<State> poll = {State::polling(), State::connected()};
  std::vector<State> expected = {State::idle()};
  for (int i = 0; i < 4; ++i) expected.insert(expected.end(), poll.begin(), poll.end());
  expected.push_back(State::closed());
  EXPECT_EQ(log.states, expected);

  ASSERT_EQ(log.budgets.size(), 4u);
  const QelPollState& last = log.budgets.back();
  EXPECT_EQ(last.url, server.url("/feed"));
  EXPECT_EQ(last.day, "2026-03-10");
  EXPECT_EQ(last.requests, 4);
  EXPECT_EQ(last.etag, std::nullopt);
  EXPECT_EQ(last.lastModified, std::nullopt);
  EXPECT_EQ(store->load(), last);
}

TEST_F(HttpPollReaderTest, ANewUrlIsRequestedWithoutValidatorsEvenWhenTheReplyFails) {
  QelPollState stored;
  stored.url = "http://127.0.0.1:1/old";
  stored.etag = "\"old\"";
  stored.lastModified = "Mon, 09 Mar 2026 00:00:00 GMT";
  stored.day = "2026-03-10";
  stored.requests = 3;
  store->set(stored);
  server.enqueue({.status = 500});

  auto reader = makeReader();
  reader->start();
  ASSERT_TRUE(log.waitForBudgets(1));
  reader->stop();

  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(server.requests()[0].header("If-None-Match"), std::nullopt);
  EXPECT_EQ(server.requests()[0].header("If-Modified-Since"), std::nullopt);
  EXPECT_EQ(log.states, (std::vector<State>{State::idle(), State::polling(), State::failed("HTTP 500"),
                                            State::waitingToRetry(5, "HTTP 500"), State::closed()}));
  QelPollState expected = stored;
  expected.url = server.url("/feed");
  expected.etag.reset();
  expected.lastModified.reset();
  expected.requests = 4;
  EXPECT_EQ(log.budgets.back(), expected);
}

TEST_F(HttpPollReaderTest, FailuresBackOffUntilTheServerAnswersAgain) {
  server.setFallback({.status = 404});
  auto reader = makeReader();
  reader->start();
  const double delays[] = {5, 10, 20, 40, 80, 160, 300, 300};
  for (size_t i = 0; i < std::size(delays); ++i) {
    ASSERT_TRUE(log.waitFor([i](const auto& l) { return l.count(State::Kind::waitingToRetry) > i; })) << i;
    // A 503 after failures is no failure and restarts the back-off.
    if (i + 1 == std::size(delays)) server.enqueue({.status = 503});
    advance(400);  // past any back-off and the poll interval
  }
  ASSERT_TRUE(log.waitForBudgets(9));
  const QelPollState held = log.snapshot().budgets[8];
  ASSERT_TRUE(held.holdUntil);
  EXPECT_NEAR(*held.holdUntil - now(), 60, 1e-6);  // no Retry-After, no reset time: one minute
  advance(400);
  ASSERT_TRUE(log.waitFor([](const auto& l) { return l.count(State::Kind::waitingToRetry) > 8; }));
  reader->stop();

  std::vector<State> retries;
  for (const auto& s : log.states)
    if (s.kind == State::Kind::waitingToRetry || s.kind == State::Kind::failed) retries.push_back(s);
  std::vector<State> expected;
  for (const double delay : {5, 10, 20, 40, 80, 160, 300, 300, 5}) {
    expected.push_back(State::failed("HTTP 404"));
    expected.push_back(State::waitingToRetry(delay, "HTTP 404"));
  }
  EXPECT_EQ(retries, expected);
  // The 503 itself reports nothing between its polling and the next poll.
  EXPECT_EQ(log.count(State::Kind::polling), 10u);
  EXPECT_EQ(log.count(State::Kind::connected), 0u);
}

TEST_F(HttpPollReaderTest, RateLimitHeadersHoldPollingUntilTheReset) {
  server.enqueue({.status = 200,
                  .headers = {{"X-RateLimit-Remaining", "12, 40"}, {"X-RateLimit-Reset", "90"}},
                  .body = "{}"});
  // The x- spelling wins where both come; the plain one stands in where it is alone.
  server.enqueue({.status = 200,
                  .headers = {{"x-ratelimit-remaining", "70"}, {"RateLimit-Remaining", "3"},
                              {"RateLimit-Reset", "30"}},
                  .body = "{}"});
  auto reader = makeReader();
  const QelDate first = now();
  reader->start();
  ASSERT_TRUE(log.waitForBudgets(1));
  const QelPollState limited = log.snapshot().budgets[0];
  EXPECT_EQ(limited.remaining, 12);
  EXPECT_EQ(limited.resetAt, first + 90);
  EXPECT_EQ(limited.holdUntil, first + 90);

  advance(15);  // past the next grid time; held until 12:01:35.25
  ASSERT_TRUE(log.waitFor([](const auto& l) { return l.count(State::Kind::paused) >= 1; }));
  EXPECT_EQ(log.snapshot().states.back(), State::paused("Daily limit nearly reached · resumes 12:01 UTC"));
  EXPECT_EQ(server.requestCount(), 1u);

  advance(80);
  ASSERT_TRUE(log.waitForBudgets(2));
  const QelPollState relaxed = log.snapshot().budgets[1];
  EXPECT_EQ(relaxed.remaining, 70);
  EXPECT_EQ(relaxed.resetAt, now() + 30);
  EXPECT_EQ(relaxed.holdUntil, first + 90);  // an old hold stays, in the past
  reader->stop();
}

TEST_F(HttpPollReaderTest, ServerAskingToWaitHoldsPolling) {
  server.enqueue({.status = 429, .headers = {{"Retry-After", "120"}}});
  server.enqueue({.status = 503, .headers = {{"Retry-After", "Tue, 10 Mar 2026 13:00:00 GMT"}}});
  server.enqueue({.status = 200, .body = "back"});
  auto reader = makeReader();
  const QelDate first = now();
  reader->start();
  ASSERT_TRUE(log.waitForBudgets(1));
  EXPECT_EQ(log.snapshot().budgets[0].holdUntil, first + 120);

  advance(15);
  ASSERT_TRUE(log.waitFor([](const auto& l) { return l.count(State::Kind::paused) >= 1; }));
  EXPECT_EQ(log.snapshot().states.back(), State::paused("Asked to wait · resumes 12:02 UTC"));
  advance(99.5);  // 5.5 s left
  ASSERT_TRUE(log.waitFor([](const auto& l) { return l.count(State::Kind::paused) >= 2; }));
  EXPECT_EQ(log.snapshot().states.back(), State::paused("Asked to wait 6s"));
  advance(6);
  ASSERT_TRUE(log.waitForBudgets(2));
  EXPECT_EQ(log.snapshot().budgets[1].holdUntil, utc(2026, 3, 10, 13, 0, 0));
  EXPECT_EQ(server.requestCount(), 2u);

  advance(3600);
  ASSERT_TRUE(log.waitForBudgets(3));
  reader->stop();
  EXPECT_EQ(log.bodies, std::vector<std::string>{"back"});
  // Holds are not failures: nothing failed, and a hold reports nothing until the next due poll.
  EXPECT_EQ(log.count(State::Kind::failed), 0u);
  EXPECT_EQ(log.states[1], State::polling());
  EXPECT_EQ(log.states[2], State::paused("Asked to wait · resumes 12:02 UTC"));
}

TEST_F(HttpPollReaderTest, PausesAndWaitingReasonsSendNothing) {
  path->set({.isSatisfied = false});
  auto reader = makeReader();
  reader->start();
  ASSERT_TRUE(log.waitForStates(2));
  EXPECT_EQ(log.snapshot().states[1], State::paused("Waiting for a network"));

  path->set({.isSatisfied = true, .isExpensive = true});
  conditions->setUsesCellular(false);
  advance(5);
  ASSERT_TRUE(log.waitForStates(3));
  EXPECT_EQ(log.snapshot().states[2], State::paused("Paused · Metered connections are off"));

  conditions->setUsesCellular(true);
  setWaiting("Waiting for your location");
  advance(5);
  ASSERT_TRUE(log.waitForStates(4));
  EXPECT_EQ(log.snapshot().states[3], State::paused("Waiting for your location"));

  setWaiting(std::nullopt);
  server.enqueue({.status = 200, .body = "x"});
  advance(5);
  ASSERT_TRUE(log.waitForBudgets(1));
  reader->stop();
  EXPECT_EQ(server.requestCount(), 1u);
  // Only the request that was sent counts.
  EXPECT_EQ(log.budgets[0].requests, 1);
}

TEST_F(HttpPollReaderTest, TheFirstPassOfANewUtcDayRestartsTheCountBeforeAnyRequest) {
  clock->setNow(utc(2026, 3, 10, 23, 59, 50));
  QelPollState stored;
  stored.day = "2026-03-10";
  stored.requests = 450;  // the day's budget is used up
  stored.holdUntil = utc(2026, 3, 11, 0, 0, 40);
  store->set(stored);
  server.enqueue({.status = 200, .body = "new day"});

  auto reader = makeReader();
  reader->start();
  ASSERT_TRUE(log.waitForStates(2));
  EXPECT_EQ(log.snapshot().states[1], State::paused("Asked to wait 50s"));  // the hold shows first
  EXPECT_TRUE(store->saved().empty());

  advance(30);  // 00:00:20
  ASSERT_TRUE(log.waitForStates(3));
  EXPECT_EQ(log.snapshot().states[2], State::paused("Asked to wait 20s"));  // yesterday's hold holds
  ASSERT_EQ(store->saved().size(), 1u);
  QelPollState reset = stored;
  reset.day = "2026-03-11";
  reset.requests = 0;
  EXPECT_EQ(store->saved()[0], reset);

  advance(20);
  ASSERT_TRUE(log.waitForBudgets(1));
  reader->stop();
  EXPECT_EQ(log.budgets[0].day, "2026-03-11");
  EXPECT_EQ(log.budgets[0].requests, 1);
  EXPECT_EQ(log.bodies, std::vector<std::string>{"new day"});

  // Used up today: paused until the next UTC midnight.
  QelPollState today = log.budgets[0];
  today.requests = 450;
  store->set(today);
  const size_t before = log.states.size();
  auto again = makeReader();
  again->start();
  ASSERT_TRUE(log.waitForStates(before + 2));
  again->stop();
  EXPECT_EQ(log.states[before + 1], State::paused("Daily limit reached · resumes 00:00 UTC"));
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(HttpPollReaderTest, StopWhileARequestIsInFlightEndsTheLoopFirst) {
  server.setFallback({.status = 200, .body = "late", .hold = true});
  auto reader = makeReader();
  reader->start();
  ASSERT_TRUE(server.waitForRequests(1));
  reader->stop();
  server.releaseHeld();

  // The counted request reaches the budget handler before `closed`; nothing is delivered.
  EXPECT_EQ(log.events, (std::vector<std::string>{"state", "state", "budget", "state"}));
  EXPECT_EQ(log.states, (std::vector<State>{State::idle(), State::polling(), State::closed()}));
  EXPECT_EQ(log.budgets[0].requests, 1);
  EXPECT_EQ(store->load().requests, 1);
}

TEST_F(HttpPollReaderTest, StartingTwiceOpensOneRunAndStopRemovesTheDataHandler) {
  auto reader = makeReader();
  reader->stop();  // never started: still reports closed and drops the handler
  EXPECT_EQ(log.snapshot().states, std::vector<State>{State::closed()});

  server.enqueue({.status = 200, .body = "unseen"});
  reader->start();
  reader->start();
  ASSERT_TRUE(log.waitForBudgets(1));
  reader->stop();
  EXPECT_EQ(log.count(State::Kind::idle), 1u);
  EXPECT_EQ(log.count(State::Kind::connected), 1u);
  EXPECT_TRUE(log.bodies.empty());
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(HttpPollReaderTest, TransportFailuresBecomeShortTexts) {
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const uint16_t closedPort = closed.serverPort();
  closed.close();
  server.setHandler([](const QelHttpTestServer::Request& request) {
    return request.path() == "/drop" ? Response{.dropConnection = true} : Response{.status = 404};
  });

  struct Case {
    std::string url;
    std::string text;
  };
  const Case cases[] = {
      {"http://127.0.0.1:" + std::to_string(closedPort) + "/", "Couldn't connect"},
      {server.url("/drop"), "Connection lost"},
      {server.url("/missing"), "HTTP 404"},
      // Only the web is polled: a local file is never read.
      {"file:///etc/hostname", "Not an HTTP response"},
      {"", "Not an HTTP response"},
  };
  for (const Case& c : cases) {
    setUrl(c.url);
    const size_t before = log.snapshot().budgets.size();
    auto reader = makeReader();
    reader->start();
    ASSERT_TRUE(log.waitForBudgets(before + 1)) << c.url;
    reader->stop();
    const auto states = log.snapshot().states;
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states[states.size() - 3], State::failed(c.text)) << c.url;
    EXPECT_EQ(states[states.size() - 2], State::waitingToRetry(5, c.text)) << c.url;
  }
  EXPECT_TRUE(log.bodies.empty());
}

TEST_F(HttpPollReaderTest, BodiesPastTheCapAreAbortedAndTheLoopBacksOff) {
  maxBodyBytes = 1024 * 1024;
  const std::string text = "Server sent more than 1 MB; stopped reading";
  const uint64_t cap = uint64_t(maxBodyBytes);
  struct Case {
    const char* name;
    Response response;
    std::optional<std::string> delivered;  // nothing: the poll fails
  };
  const Case cases[] = {
      // Said to be too large: aborted at the headers, whatever is on its way.
      {"announced",
       {.headers = {{"Content-Length", "1073741824"}}, .streamBytes = 1u << 30},
       std::nullopt},
      // No length: the end would be the server closing, which never comes.
      {"endless without a length", {.streamBytes = QelHttpTestServer::kEndless}, std::nullopt},
      // A length that understates: only what it says is read.
      {"understated length",
       {.headers = {{"Content-Length", "5"}},
        .body = "small",
        .streamBytes = QelHttpTestServer::kEndless},
       "small"},
      {"exactly the cap without a length", {.streamBytes = cap}, std::string(size_t(cap), 'x')},
      {"one byte more", {.streamBytes = cap + 1}, std::nullopt},
  };
  // Qt may send a request again when the server closes the connection under it (here, after an
  // aborted body on a loaded machine); the resent copy takes the scripted answer, so the poll after
  // the back-off gets the same answer from the fallback.
  server.setFallback({.status = 200, .body = "after"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.enqueue(c.response);
    if (!c.delivered) server.enqueue({.status = 200, .body = "after"});
    const http_poll_reader_test::Entries before = log.snapshot();
    const uint64_t streamedBefore = server.bytesStreamed();
    auto reader = makeReader();
    reader->start();
    ASSERT_TRUE(log.waitForBudgets(before.budgets.size() + 1));
    const http_poll_reader_test::Entries first = log.snapshot();
    if (c.delivered) {
      reader->stop();
      ASSERT_EQ(first.bodies.size(), before.bodies.size() + 1);
      EXPECT_EQ(first.bodies.back(), *c.delivered);
      EXPECT_EQ(first.states.back(), State::connected());
      continue;
    }
    ASSERT_GE(first.states.size(), 2u);
    EXPECT_EQ(first.states[first.states.size() - 2], State::failed(text));
    EXPECT_EQ(first.states.back(), State::waitingToRetry(5, text));
    EXPECT_EQ(first.bodies.size(), before.bodies.size());
    // What left the server before the abort: at most the cap, Qt's reply buffer and what the
    // sockets hold, never the rest of the stream.
    EXPECT_LT(server.bytesStreamed() - streamedBefore, cap + (uint64_t(32) << 20));
    // The next poll, after the usual back-off, reads normally.
    advance(30);  // past the back-off and the next grid time
    ASSERT_TRUE(log.waitForBudgets(before.budgets.size() + 2));
    reader->stop();
    EXPECT_EQ(log.bodies.back(), "after");
  }
}

// A body that ends before its Content-Length is no document, however Qt sees the close (it
// sometimes takes it for the end of the body and reports no error): a protocol buffer cut short
// still decodes. Each round is a new connection, so both of Qt's ways come up.
TEST_F(HttpPollReaderTest, ABodyCutShortOfItsLengthIsNeverDelivered) {
  server.setFallback({.status = 200, .headers = {{"Content-Length", "5000"}}, .body = std::string(100, 'x')});
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const http_poll_reader_test::Entries before = log.snapshot();
    auto reader = makeReader();
    reader->start();
    ASSERT_TRUE(log.waitForBudgets(before.budgets.size() + 1));
    reader->stop();
    const http_poll_reader_test::Entries after = log.snapshot();
    EXPECT_EQ(after.bodies.size(), before.bodies.size());
    EXPECT_NE(std::find(after.states.begin() + std::ptrdiff_t(before.states.size()), after.states.end(),
                        State::failed("Connection lost")),
              after.states.end());
  }
}

// The time-out ends a poll whose bytes come too slowly, never one whose body comes steadily.
TEST_F(HttpPollReaderTest, ABodyThatComesSteadilyIsReadHoweverLongItTakes) {
  // 96 KiB at 64 KiB/s (6,554 bytes every 100 ms): 1.5 s, three times the time-out, within the
  // bound of a steady body (twice the time-out and 1.5 s).
  timeoutSeconds = 0.5;
  const std::string body(98'304, 'b');
  server.enqueue({.status = 200, .body = body, .trickleEvery = std::chrono::milliseconds(100), .trickleBytes = 6'554});
  auto reader = makeReader();
  reader->start();
  ASSERT_TRUE(log.waitForBudgets(1));
  reader->stop();
  ASSERT_EQ(log.bodies.size(), 1u);
  EXPECT_EQ(log.bodies[0].size(), body.size());
  EXPECT_TRUE(log.bodies[0] == body);
  EXPECT_EQ(log.states, (std::vector<State>{State::idle(), State::polling(), State::connected(), State::closed()}));
}

TEST_F(HttpPollReaderTest, APeerThatTricklesItsAnswerTimesOutAndTheLoopGoesOn) {
  // Bytes keep coming, one every 20 ms, long past the time-out: never idle, but far below the
  // floor; or fast enough for the floor but far too slow for a document used only whole.
  timeoutSeconds = 0.3;
  const struct {
    const char* name;
    Response response;
  } cases[] = {
      {"announced length", {.headers = {{"Content-Length", "100000"}}, .streamBytes = 100'000, .trickleEvery = std::chrono::milliseconds(20)}},
      {"no length", {.streamBytes = QelHttpTestServer::kEndless, .trickleEvery = std::chrono::milliseconds(20)}},
      // 2 KiB/s, twice the floor: 32 s for its 64 KiB, where the bound of a steady body is 1.6 s
      // (twice the time-out and 1 s).
      {"just over the floor", {.headers = {{"Content-Length", "65536"}}, .streamBytes = 65'536,
                               .trickleEvery = std::chrono::milliseconds(100), .trickleBytes = 205}},
  };
  server.setFallback({.status = 200, .body = "after"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.enqueue(c.response);
    const http_poll_reader_test::Entries before = log.snapshot();
    auto reader = makeReader();
    reader->start();
    ASSERT_TRUE(log.waitForBudgets(before.budgets.size() + 1));
    const http_poll_reader_test::Entries first = log.snapshot();
    ASSERT_GE(first.states.size(), 2u);
    EXPECT_EQ(first.states[first.states.size() - 2], State::failed("Timed out"));
    EXPECT_EQ(first.states.back(), State::waitingToRetry(5, "Timed out"));
    EXPECT_EQ(first.bodies.size(), before.bodies.size());
    // After the usual back-off the next poll goes out and reads normally.
    advance(30);
    ASSERT_TRUE(log.waitForBudgets(before.budgets.size() + 2));
    reader->stop();
    EXPECT_EQ(log.bodies.back(), "after");
  }
}

TEST(HttpPollReaderRules, ErrorTextsAndBackoff) {
  const QString description = QStringLiteral("Protocol \"ftp\" is unknown");
  struct Case {
    QNetworkReply::NetworkError error;
    std::string text;
  };
  const Case cases[] = {
      {QNetworkReply::SslHandshakeFailedError, "Secure connection failed"},
      {QNetworkReply::TemporaryNetworkFailureError, "No internet connection"},
      {QNetworkReply::NetworkSessionFailedError, "No internet connection"},
      {QNetworkReply::HostNotFoundError, "Server not found"},
      {QNetworkReply::RemoteHostClosedError, "Connection lost"},
      {QNetworkReply::ConnectionRefusedError, "Couldn't connect"},
      {QNetworkReply::TimeoutError, "Timed out"},
      {QNetworkReply::ProtocolUnknownError, "Protocol \"ftp\" is unknown"},
  };
  for (const Case& c : cases) EXPECT_EQ(QelHttpPollReader::errorText(c.error, description), c.text);

  std::vector<double> delays;
  for (int failures = 1; failures <= 9; ++failures) delays.push_back(QelHttpPollReader::backoffDelay(failures));
  EXPECT_EQ(delays, (std::vector<double>{5, 10, 20, 40, 80, 160, 300, 300, 300}));
  EXPECT_EQ(QelHttpPollReader::backoffDelay(1'000'000), 300);

  EXPECT_EQ(QelHttpPollReader::bodyTooLargeText(QelHttpPollReader::kDefaultMaxBodyBytes),
            "Server sent more than 32 MB; stopped reading");
  EXPECT_EQ(QelHttpPollReader::bodyTooLargeText(64 * 1024),
            "Server sent more than 64 KB; stopped reading");
  EXPECT_EQ(QelHttpPollReader::bodyTooLargeText(1000),
            "Server sent more than 1000 bytes; stopped reading");
}

TEST(HttpPollReaderRules, RateLimitHeadersAndServerHolds) {
  const QelDate now = utc(2026, 3, 10, 12, 0, 0);
  QelPollState before;
  before.remaining = 99;
  before.resetAt = now + 5;
  before.holdUntil = now - 10;

  struct Case {
    const char* name;
    std::optional<std::string_view> remaining, reset;
    std::optional<int64_t> expectRemaining;
    std::optional<double> expectReset, expectHold;  // seconds from now; nothing: unset
  };
  const double oldHold = -10;
  const Case cases[] = {
      {"below reserve, reset far", "12, 40", "90", 12, 90, 90},
      {"below reserve, reset near", "12", "60", 12, 60, oldHold},
      {"above reserve", "50", "90", 50, 90, oldHold},
      {"reset as a point in time", "0", "1773151200", 0, 7200, 7200},
      {"hold capped at a day", "0", "100000000", 0, 1e8, 86400},
      {"no reset header", "70", std::nullopt, 70, std::nullopt, oldHold},
      {"unusable reset", "70", "inf", 70, std::nullopt, oldHold},
      {"unusable remaining", "12.5", "90", 99, 5, oldHold},
      {"no remaining header", std::nullopt, "90", 99, 5, oldHold},
  };
  for (const Case& c : cases) {
    QelPollState state = before;
    QelHttpPollReader::applyRateLimits(c.remaining, c.reset, now, 50, state);
    EXPECT_EQ(state.remaining, c.expectRemaining) << c.name;
    EXPECT_EQ(state.resetAt, c.expectReset ? std::optional(now + *c.expectReset) : std::nullopt) << c.name;
    EXPECT_EQ(state.holdUntil, c.expectHold ? std::optional(now + *c.expectHold) : std::nullopt) << c.name;
  }

  const auto hold = [&](std::optional<std::string_view> retryAfter, std::optional<double> resetIn) {
    QelPollState state;
    if (resetIn) state.resetAt = now + *resetIn;
    return QelHttpPollReader::serverHoldSeconds(retryAfter, state, now);
  };
  EXPECT_EQ(hold("120", std::nullopt), 120);
  EXPECT_EQ(hold("Tue, 10 Mar 2026 11:00:00 GMT", 500), 0);  // a date in the past: poll when due
  EXPECT_EQ(hold(std::nullopt, std::nullopt), 60);
  EXPECT_EQ(hold("soon", std::nullopt), 60);
  EXPECT_EQ(hold(std::nullopt, 0.4), 1);
  EXPECT_EQ(hold(std::nullopt, -30), 1);
  EXPECT_EQ(hold(std::nullopt, 500), 500);
  // No server pauses a source for more than a day.
  EXPECT_EQ(hold("999999", std::nullopt), 86400);
  EXPECT_EQ(hold("Fri, 31 Dec 9999 23:59:59 GMT", std::nullopt), 86400);
  EXPECT_EQ(hold(std::nullopt, 1e7), 86400);
}
