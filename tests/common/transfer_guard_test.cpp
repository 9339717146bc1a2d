// The time-outs every HTTP request of the application goes through, against a real HTTP server on
// 127.0.0.1 with the time-outs scaled down: a steady body that takes several time-outs completes,
// a peer that trickles below the floor fails once the time-out has passed although it is never
// idle that long, and a head followed by silence fails at the time-out. A body used only whole
// also fails past the bound a steady body of its length meets.

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <chrono>
#include <cstdio>
#include <string>

#include "common/qt/transfer_guard.h"
#include "tests/support/http_test_server.h"
#include "tests/support/qt_application.h"

namespace transfer_guard_test {

using namespace std::chrono_literals;
using Response = QelHttpTestServer::Response;

struct Outcome {
  bool ended = false;
  bool expired = false;
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  int64_t bytes = 0;
  std::chrono::milliseconds elapsed{0};
};

// One GET under the guard, run to its end on this thread's event loop.
Outcome fetch(const QelHttpTestServer& server, std::chrono::milliseconds timeout, long long wholeBodyCap) {
  QNetworkAccessManager network;
  QElapsedTimer clock;
  clock.start();
  QNetworkReply* reply = network.get(QNetworkRequest(QUrl(QString::fromStdString(server.url("/body")))));
  Outcome outcome;
  qelGuardTransfer(*reply, timeout, [&] { outcome.expired = true; }, wholeBodyCap);
  QObject::connect(reply, &QIODevice::readyRead, reply, [&] { outcome.bytes += reply->readAll().size(); });
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
    outcome.ended = true;
    loop.quit();
  });
  // Only against a guard that never ends the request: far past any of the cases' ends.
  QTimer::singleShot(60s, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec();
  if (reply->isOpen()) outcome.bytes += reply->readAll().size();
  outcome.error = reply->error();
  outcome.elapsed = std::chrono::milliseconds(clock.elapsed());
  delete reply;
  return outcome;
}

TEST(TransferGuard, SteadyBodiesCompleteTricklesAndSilenceFail) {
  qelEnsureTestApplication();
  const struct Case {
    const char* name;
    std::chrono::milliseconds timeout;
    Response response;
    bool completes;
    long long wholeBodyCap = 0;
  } cases[] = {
      // 192 KiB at 64 KiB/s (6,554 bytes every 100 ms): 3 s, six times the time-out.
      {"steady body", 500ms,
       {.headers = {{"Content-Length", "196608"}}, .streamBytes = 196'608, .trickleEvery = 100ms, .trickleBytes = 6'554},
       true},
      // One byte a second: never a second without a byte, far below the floor.
      {"one byte a second", 1'500ms,
       {.headers = {{"Content-Length", "100"}}, .streamBytes = 100, .trickleEvery = 1s},
       false},
      // The head, then nothing.
      {"head then silence", 500ms,
       {.headers = {{"Content-Length", "100"}}, .streamBytes = 100, .trickleEvery = 1h},
       false},
      // Used only whole: the steady body meets its bound of 4 s (twice the time-out and 3 s).
      {"steady whole body", 500ms,
       {.headers = {{"Content-Length", "196608"}}, .streamBytes = 196'608, .trickleEvery = 100ms, .trickleBytes = 6'554},
       true, 32 << 20},
      // Used only whole, at 2 KiB/s: twice the floor, so only the bound of 4 s ends it (the
      // body would take 96 s).
      {"whole body just over the floor", 500ms,
       {.headers = {{"Content-Length", "196608"}}, .streamBytes = 196'608, .trickleEvery = 100ms, .trickleBytes = 205},
       false, 32 << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QelHttpTestServer server;
    server.enqueue(c.response);
    const Outcome outcome = fetch(server, c.timeout, c.wholeBodyCap);
    std::printf("%s: %lld bytes, %lld ms (time-out %lld ms)\n", c.name, static_cast<long long>(outcome.bytes),
                static_cast<long long>(outcome.elapsed.count()), static_cast<long long>(c.timeout.count()));
    ASSERT_TRUE(outcome.ended);
    if (c.completes) {
      EXPECT_FALSE(outcome.expired);
      EXPECT_EQ(outcome.error, QNetworkReply::NoError);
      EXPECT_EQ(outcome.bytes, 196'608);
      EXPECT_GT(outcome.elapsed, 4 * c.timeout);
    } else {
      EXPECT_TRUE(outcome.expired);
      EXPECT_EQ(outcome.error, QNetworkReply::OperationCanceledError);
      // Never before the time-out has passed.
      EXPECT_GE(outcome.elapsed, c.timeout);
      EXPECT_LT(outcome.bytes, c.response.streamBytes);
    }
  }
}

// An `expired` that deletes the reply: the guard leaves the reply alone afterwards.
TEST(TransferGuard, AnExpiredThatDeletesTheReplyEndsTheGuard) {
  qelEnsureTestApplication();
  QelHttpTestServer server;
  server.enqueue({.headers = {{"Content-Length", "100"}}, .streamBytes = 100, .trickleEvery = 1h});
  QNetworkAccessManager network;
  QPointer<QNetworkReply> reply = network.get(QNetworkRequest(QUrl(QString::fromStdString(server.url("/body")))));
  bool expired = false;
  qelGuardTransfer(*reply, 200ms, [&] {
    expired = true;
    delete reply.data();
  });
  QEventLoop loop;
  QObject::connect(reply.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
  QTimer::singleShot(60s, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_TRUE(expired);
  EXPECT_TRUE(reply.isNull());
}

}  // namespace transfer_guard_test
