#pragma once
// A real HTTP/1.1 server on 127.0.0.1 for tests of HTTP clients, scripted per request.
//
// The server runs on a thread of its own (a QThread with its own event loop around a QTcpServer), so
// the test thread may block while it waits for requests; no Qt event loop is needed in the test.
// A QCoreApplication must exist (see qt_application.h).
//
//   QelHttpTestServer server;                       // listens on 127.0.0.1, a free port
//   server.enqueue({.status = 200, .headers = {{"ETag", "\"v1\""}}, .body = "{}"});
//   server.enqueue({.status = 304});
//   server.enqueue({.status = 429, .headers = {{"Retry-After", "120"}}});
//   client.get(server.url("/data.json"));
//   ASSERT_TRUE(server.waitForRequests(1));
//   EXPECT_EQ(server.requests()[0].header("If-None-Match"), std::nullopt);
//
// Choosing the response: scripted responses are used first, one per request, in the order they were
// enqueued; when the script is used up, the handler (setHandler) answers; without one, the fallback
// (setFallback, by default 404 with an empty body). Every response carries "Connection: close" and,
// unless it has a body-less status (1xx, 204, 304) or sets the header itself, "Content-Length"; the
// server closes the connection once the response is written.
//
// A response may also be held (`hold`: no answer until releaseHeld(), for tests of requests in
// flight) or refused (`dropConnection`: the connection is closed without any answer), and its body
// may go on with `streamBytes` of filler, written only as fast as the client takes it (without a
// Content-Length of its own the body then ends when the server closes; kEndless never ends);
// bytesStreamed() counts the filler handed to the sockets. With `trickleEvery` the body and then
// the filler go out `trickleBytes` at a time (one by default) once per interval instead, as a slow
// or a steady peer sends them, after the head at once; bytesStreamed() then counts body bytes too.
// Every request is recorded (method, target with its query, headers in arrival order, body) before
// it is answered; header() looks a header up without regard to case.

#include <QtCore/QEventLoop>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QelHttpTestServer {
 public:
  using Headers = std::vector<std::pair<std::string, std::string>>;

  struct Request {
    std::string method{};
    // The request target as sent: path and query ("/v2/point/51.5/-0.1/25?x=1").
    std::string target{};
    Headers headers{};
    std::string body{};

    // The first header of that name (any letter case), or nothing.
    std::optional<std::string> header(std::string_view name) const {
      for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name)) return value;
      return std::nullopt;
    }
    // The target without its query.
    std::string path() const { return target.substr(0, target.find('?')); }
  };

  struct Response {
    int status = 200;
    // Sent in this order; a "Content-Length" here replaces the computed one.
    Headers headers{};
    std::string body{};
    // Keep the request unanswered until releaseHeld().
    bool hold = false;
    // Close the connection without answering.
    bool dropConnection = false;
    // Filler bytes ('x') after the body.
    uint64_t streamBytes = 0;
    // When set, the body and the filler are written `trickleBytes` per this interval.
    std::chrono::milliseconds trickleEvery{0};
    uint64_t trickleBytes = 1;
  };

  static constexpr uint64_t kEndless = UINT64_MAX;

  using Handler = std::function<Response(const Request&)>;

  QelHttpTestServer() {
    thread_.reset(QThread::create([this] { serve(); }));
    thread_->setObjectName(QStringLiteral("QelHttpTestServer"));
    thread_->start();
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return started_; });
  }

  ~QelHttpTestServer() {
    {
      std::lock_guard lock(mutex_);
      if (loop_) QMetaObject::invokeMethod(loop_, "quit", Qt::QueuedConnection);
    }
    thread_->wait();
  }

  QelHttpTestServer(const QelHttpTestServer&) = delete;
  QelHttpTestServer& operator=(const QelHttpTestServer&) = delete;

  // 0 when the server could not listen.
  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by the target, e.g. url("/feed.pb").
  std::string url(std::string_view target = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
  }

  void enqueue(Response response) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(response));
  }
  void setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }
  void setFallback(Response response) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(response);
  }

  std::vector<Request> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  size_t requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
  }
  uint64_t bytesStreamed() const { return streamed_; }
  // Waits until at least `count` requests have arrived; false when the time runs out first.
  bool waitForRequests(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
  }

  // Answers every held request with its own response (as if it had not been held).
  void releaseHeld() {
    std::lock_guard lock(mutex_);
    if (!loop_) return;
    QMetaObject::invokeMethod(loop_, [this] {
      auto held = std::exchange(held_, {});
      for (auto& [socket, response] : held)
        if (socket) answer(socket, response);
    }, Qt::QueuedConnection);
  }

 private:
  static char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
  static bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (lower(a[i]) != lower(b[i])) return false;
    return true;
  }

  static const char* reasonPhrase(int status) {
    switch (status) {
      case 200: return "OK";
      case 204: return "No Content";
      case 301: return "Moved Permanently";
      case 302: return "Found";
      case 304: return "Not Modified";
      case 400: return "Bad Request";
      case 401: return "Unauthorized";
      case 403: return "Forbidden";
      case 404: return "Not Found";
      case 429: return "Too Many Requests";
      case 500: return "Internal Server Error";
      case 502: return "Bad Gateway";
      case 503: return "Service Unavailable";
      case 504: return "Gateway Timeout";
      default: return "Status";
    }
  }

  // Runs on the server's thread.
  void serve() {
    QEventLoop loop;
    QTcpServer server;
    const bool listening = server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
      while (QTcpSocket* socket = server.nextPendingConnection()) accept(socket);
    });
    {
      std::lock_guard lock(mutex_);
      port_ = listening ? server.serverPort() : 0;
      loop_ = &loop;
      started_ = true;
    }
    cv_.notify_all();
    loop.exec();
    {
      std::lock_guard lock(mutex_);
      loop_ = nullptr;
    }
    held_.clear();
    // The sockets are the server's children and go with it.
  }

  void accept(QTcpSocket* socket) {
    auto buffer = std::make_shared<std::string>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
      const QByteArray bytes = socket->readAll();
      buffer->append(bytes.constData(), size_t(bytes.size()));
      if (auto request = parse(*buffer)) {
        buffer->clear();
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        respond(socket, std::move(*request));
      }
    });
  }

  // A whole request once its head and its Content-Length body have arrived.
  static std::optional<Request> parse(const std::string& buffer) {
    const size_t headEnd = buffer.find("\r\n\r\n");
    if (headEnd == std::string::npos) return std::nullopt;
    Request request;
    size_t lineStart = 0;
    bool first = true;
    size_t contentLength = 0;
    while (lineStart < headEnd) {
      size_t lineEnd = buffer.find("\r\n", lineStart);
      if (lineEnd == std::string::npos || lineEnd > headEnd) lineEnd = headEnd;
      const std::string line = buffer.substr(lineStart, lineEnd - lineStart);
      lineStart = lineEnd + 2;
      if (first) {
        first = false;
        const size_t a = line.find(' ');
        const size_t b = line.find(' ', a == std::string::npos ? a : a + 1);
        request.method = line.substr(0, a);
        if (a != std::string::npos) request.target = line.substr(a + 1, b == std::string::npos ? b : b - a - 1);
        continue;
      }
      const size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
      request.headers.emplace_back(line.substr(0, colon), value);
      if (equalsIgnoringCase(request.headers.back().first, "Content-Length"))
        std::from_chars(value.data(), value.data() + value.size(), contentLength);
    }
    const size_t bodyStart = headEnd + 4;
    if (buffer.size() - bodyStart < contentLength) return std::nullopt;
    request.body = buffer.substr(bodyStart, contentLength);
    return request;
  }

  void respond(QTcpSocket* socket, Request request) {
    Response response;
    std::unique_lock lock(mutex_);
    requests_.push_back(request);
    if (!script_.empty()) {
      response = std::move(script_.front());
      script_.pop_front();
      lock.unlock();
    } else if (handler_) {
      const Handler handler = handler_;
      lock.unlock();
      response = handler(request);
    } else {
      response = fallback_;
      lock.unlock();
    }
    cv_.notify_all();
    if (response.dropConnection) {
      socket->abort();
      socket->deleteLater();
      return;
    }
    if (response.hold) {
      response.hold = false;
      held_.emplace_back(socket, std::move(response));
      return;
    }
    answer(socket, response);
  }

  void answer(QTcpSocket* socket, const Response& response) {
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                       reasonPhrase(response.status) + "\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : response.headers) {
      head += name + ": " + value + "\r\n";
      if (equalsIgnoringCase(name, "Content-Length")) hasLength = true;
    }
    const bool bodyless = response.status < 200 || response.status == 204 || response.status == 304;
    const bool streams = !bodyless && response.streamBytes > 0;
    const bool paced = !bodyless && response.trickleEvery.count() > 0 && (streams || !response.body.empty());
    if (!hasLength && !bodyless && !streams)
      head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (!bodyless && !paced) head += response.body;
    socket->write(head.data(), qint64(head.size()));
    if (paced) {
      trickle(socket, response.body, response.streamBytes, response.trickleEvery,
              std::max<uint64_t>(response.trickleBytes, 1));
      return;
    }
    if (streams) {
      stream(socket, response.streamBytes);
      return;
    }
    socket->disconnectFromHost();
  }

  // Keeps a little filler queued on the socket until `total` bytes are out or the client is gone.
  void stream(QTcpSocket* socket, uint64_t total) {
    constexpr qint64 kChunk = 64 * 1024;
    auto left = std::make_shared<uint64_t>(total);
    auto topUp = [this, socket, left, total] {
      static const std::string filler(size_t(kChunk), 'x');
      while (*left > 0 && socket->state() == QAbstractSocket::ConnectedState &&
             socket->bytesToWrite() < 4 * kChunk) {
        const qint64 n = qint64(std::min<uint64_t>(*left, uint64_t(kChunk)));
        if (socket->write(filler.data(), n) != n) return;
        streamed_ += uint64_t(n);
        if (total != kEndless) *left -= uint64_t(n);
      }
      if (*left == 0) socket->disconnectFromHost();
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
    topUp();
  }

  // Writes `chunk` bytes of the body, then of `filler` filler bytes, per `every` until all are out
  // or the client is gone.
  void trickle(QTcpSocket* socket, std::string body, uint64_t filler, std::chrono::milliseconds every,
               uint64_t chunk) {
    auto* timer = new QTimer(socket);
    timer->setTimerType(Qt::PreciseTimer);
    struct Left {
      std::string body;
      size_t sent = 0;
      uint64_t filler;
    };
    auto left = std::make_shared<Left>(Left{std::move(body), 0, filler});
    QObject::connect(timer, &QTimer::timeout, socket, [this, socket, timer, left, chunk] {
      if (socket->state() != QAbstractSocket::ConnectedState) {
        timer->stop();
        return;
      }
      std::string bytes = left->body.substr(left->sent, size_t(chunk));
      left->sent += bytes.size();
      const uint64_t fill = std::min<uint64_t>(chunk - bytes.size(), left->filler);
      bytes.append(size_t(fill), 'x');
      if (left->filler != kEndless) left->filler -= fill;
      if (socket->write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) return;
      streamed_ += bytes.size();
      if (left->sent == left->body.size() && left->filler == 0) {
        timer->stop();
        socket->disconnectFromHost();
      }
    });
    timer->start(every);
  }

  std::unique_ptr<QThread> thread_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool started_ = false;
  uint16_t port_ = 0;
  QEventLoop* loop_ = nullptr;  // guarded by mutex_
  std::deque<Response> script_;
  Handler handler_;
  Response fallback_{.status = 404};
  std::vector<Request> requests_;
  std::atomic<uint64_t> streamed_{0};
  // Server thread only.
  std::vector<std::pair<QPointer<QTcpSocket>, Response>> held_;
};
