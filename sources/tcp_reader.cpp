#include "sources/tcp_reader.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkInterface>
#include <QtNetwork/QTcpSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

#include "common/decimal_text.h"
#include "sources/connection_watch.h"

Q_LOGGING_CATEGORY(tcpReaderLog, "Tolvane.QelTcpReader", QtWarningMsg)

namespace tcp_reader_detail {

// Qt's own buffer in front of the data handler. Bounded, so that a handler that blocks stops the
// reading of the socket and the kernel's window closes on the peer.
constexpr qint64 kReadBufferSize = 256 * 1024;
// How often a connected reader checks that its local address is still on an interface that is up.
constexpr std::chrono::milliseconds kPathCheckPeriod{2000};

// Whether the address still belongs to an interface that is up and running.
bool addressUsable(const QHostAddress& address) {
  if (address.isNull() || address.isLoopback()) return true;
  const auto interfaces = QNetworkInterface::allInterfaces();
  for (const QNetworkInterface& interface : interfaces) {
    const auto flags = interface.flags();
    if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning))
      continue;
    for (const QNetworkAddressEntry& entry : interface.addressEntries())
      if (entry.ip().isEqual(address)) return true;
  }
  return false;
}

void warnUncaught(const char* where, const std::exception& error) {
  qCWarning(tcpReaderLog, "%s threw: %s", where, error.what());
}

}  // namespace tcp_reader_detail

bool qelEnableTcpKeepAlive(intptr_t descriptor) {
  if (descriptor < 0) return false;
  const int fd = int(descriptor);
  const int on = 1, idle = 30, interval = 10, count = 3;
  bool ok = ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0;
  ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) == 0 && ok;
  ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) == 0 && ok;
  ok = ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count) == 0 && ok;
  return ok;
}

std::string QelTcpReader::State::description() const {
  switch (kind) {
    case Kind::waitingToRetry:
      return "waitingToRetry(" + qelGeneralDecimalText(seconds) + ", " +
             std::to_string(attempt) + ")";
    case Kind::failed:
      return "failed(" + message + ")";
    case Kind::idle:
      return "idle";
    case Kind::connecting:
      return "connecting";
    case Kind::connected:
      return "connected";
    case Kind::closed:
      return "closed";
  }
  return "unknown";
}

double QelTcpReader::backoffDelay(int64_t attempt) {
  const int64_t exponent = std::clamp<int64_t>(attempt - 1, 0, 16);
  return std::min(kInitialBackoff * double(int64_t(1) << exponent), kMaxBackoff);
}

// What the reader object and its thread share.
struct QelTcpReader::Shared {
  std::mutex mutex;
  std::shared_ptr<const DataHandler> onData;  // guarded by mutex
  std::shared_ptr<const StreamEndHandler> onStreamEnd;  // guarded by mutex
  std::atomic<bool> closed{true};
  std::atomic<bool> hasConnection{false};  // an attempt's socket exists

  void setOnData(DataHandler handler) {
    std::shared_ptr<const DataHandler> next =
        handler ? std::make_shared<const DataHandler>(std::move(handler)) : nullptr;
    {
      std::lock_guard lock(mutex);
      onData.swap(next);
    }
    // The former handler is released here, outside the lock.
  }

  void setOnStreamEnd(StreamEndHandler handler) {
    std::shared_ptr<const StreamEndHandler> next =
        handler ? std::make_shared<const StreamEndHandler>(std::move(handler)) : nullptr;
    {
      std::lock_guard lock(mutex);
      onStreamEnd.swap(next);
    }
  }

  void clearHandlers() {
    setOnData({});
    setOnStreamEnd({});
  }
};

// One run of the connection loop: a thread with its own event loop. It copies everything it needs,
// so it may outlive the reader object that started it.
class QelTcpReader::Thread final : public QThread {
 public:
  struct Config {
    std::string host;
    uint16_t port;
    std::optional<uint16_t> fallbackPort;
    Greeting greeting;
    StateHandler onState;
    std::shared_ptr<QelClock> clock;
    double retryDelayScale;
    std::shared_ptr<Shared> shared;
  };

  explicit Thread(Config config) : config_(std::move(config)) {
    setObjectName(QStringLiteral("QelTcpReader %1:%2")
                      .arg(QString::fromStdString(config_.host))
                      .arg(config_.port));
    // Work posted to the context runs on this thread once its loop runs.
    context_.moveToThread(this);
  }

  // Queues a write from another thread; dropped when the thread has ended.
  void postWrite(std::string bytes);
  // A send from inside one of this thread's own callbacks.
  void writeNow(std::string_view bytes);

 protected:
  void run() override;

 private:
  class Loop;

  Config config_;
  QObject context_;
  Loop* loop_ = nullptr;  // used on this thread only
};

class QelTcpReader::Thread::Loop {
 public:
  explicit Loop(Thread& thread)
      : config_(thread.config_), shared_(*thread.config_.shared), activePort_(config_.port) {
    buffer_.resize(size_t(kMaxChunk));
    retryTimer_.setSingleShot(true);
    QObject::connect(&retryTimer_, &QTimer::timeout, &retryTimer_, [this] { connectNext(); });
    pathTimer_.setInterval(tcp_reader_detail::kPathCheckPeriod);
    QObject::connect(&pathTimer_, &QTimer::timeout, &pathTimer_, [this] { checkPath(); });
  }

  ~Loop() { teardown(/*immediately=*/true); }

  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  void begin() {
    if (closed()) return;
    report(State::idle());
    connectNext();
  }

  // A write queued from another thread.
  void write(std::string bytes) {
    if (!socket_ || attemptOver_ || closed()) return;
    if (!ready_) {
      pending_.push_back(std::move(bytes));
      return;
    }
    socket_->write(bytes.data(), qint64(bytes.size()));
    socket_->flush();
  }

  void writeNow(std::string_view bytes) {
    if (!socket_ || attemptOver_ || closed()) throw SendError(SendError::Kind::notConnected);
    if (!ready_) {
      pending_.emplace_back(bytes);
      return;
    }
    if (socket_->write(bytes.data(), qint64(bytes.size())) < 0)
      throw std::runtime_error(socket_->errorString().toStdString());
    // Handed to the kernel now, as far as it takes them without blocking.
    socket_->flush();
  }

 private:
  bool closed() const { return shared_.closed.load(std::memory_order_acquire); }

  void report(const State& state) {
    if (!config_.onState) return;
    try {
      config_.onState(state);
    } catch (const std::exception& error) {
      tcp_reader_detail::warnUncaught("state callback", error);
    }
  }

  void connectNext() {
    if (closed()) return;
    ++attempt_;
    report(State::connecting());
    if (closed()) return;  // the state callback stopped the reader
    ++generation_;
    attemptOver_ = false;
    ready_ = false;
    socket_ = new QTcpSocket();
    socket_->setReadBufferSize(tcp_reader_detail::kReadBufferSize);
    connections_ = {
        QObject::connect(socket_, &QTcpSocket::connected, socket_, [this] { onConnected(); }),
        QObject::connect(socket_, &QIODevice::readyRead, socket_, [this] { readAvailable(); }),
        QObject::connect(socket_, &QAbstractSocket::errorOccurred, socket_,
                         [this](QAbstractSocket::SocketError error) { onError(error); }),
        QObject::connect(socket_, &QAbstractSocket::disconnected, socket_,
                         [this] { onDisconnected(); }),
    };
    shared_.hasConnection = true;
    // The socket may report at once; nothing below may touch it.
    socket_->connectToHost(QString::fromStdString(config_.host), activePort_);
  }

  void onConnected() {
    if (closed() || attemptOver_ || !socket_) return;
    attempt_ = 0;
    ready_ = true;
    qelEnableTcpKeepAlive(intptr_t(socket_->socketDescriptor()));
    const uint64_t generation = generation_;
    watch_ = std::make_unique<QelTcpConnectionWatch>(
        config_.clock, kNotViableLimit, [this, generation] {
          // Ended from inside the watch: finish on the next turn of the loop, not under its feet.
          QTimer::singleShot(0, &retryTimer_, [this, generation] {
            if (generation != generation_ || attemptOver_) return;
            finishConnected(watch_ ? watch_->endReason() : std::nullopt);
          });
        });
    watch_->markReady();
    localAddress_ = socket_->localAddress();
    lastViable_ = true;
    if (config_.greeting) {
      // A greeting that cannot be sent does not stop the connection.
      try {
        if (std::optional<std::string> greeting = config_.greeting())
          socket_->write(greeting->data(), qint64(greeting->size()));
      } catch (const std::exception& error) {
        tcp_reader_detail::warnUncaught("greeting", error);
      }
    }
    for (const std::string& bytes : pending_) socket_->write(bytes.data(), qint64(bytes.size()));
    pending_.clear();
    report(State::connected());
    if (closed() || attemptOver_ || generation != generation_) return;
    pathTimer_.start();
    readAvailable();
  }

  void readAvailable() {
    while (socket_ && !attemptOver_ && !closed()) {
      const qint64 count = socket_->read(buffer_.data(), kMaxChunk);
      if (count <= 0) break;
      deliver(std::string_view(buffer_.data(), size_t(count)));
    }
  }

  void deliver(std::string_view chunk) {
    std::shared_ptr<const DataHandler> handler;
    {
      std::lock_guard lock(shared_.mutex);
      handler = shared_.onData;
    }
    if (!handler || !*handler) return;
    // An exception must not unwind through Qt's event loop; the chunk is dropped, the stream goes on.
    try {
      (*handler)(chunk);
    } catch (const std::exception& error) {
      tcp_reader_detail::warnUncaught("data handler", error);
    }
  }

  void endStream() {
    std::shared_ptr<const StreamEndHandler> handler;
    {
      std::lock_guard lock(shared_.mutex);
      handler = shared_.onStreamEnd;
    }
    if (!handler || !*handler) return;
    try {
      (*handler)();
    } catch (const std::exception& error) {
      tcp_reader_detail::warnUncaught("stream end handler", error);
    }
  }

  void onError(QAbstractSocket::SocketError error) {
    if (closed() || attemptOver_ || !socket_) return;
    if (!ready_) {
      finishFailedAttempt(socket_->errorString().toStdString());
      return;
    }
    std::optional<std::string> reason = watch_ ? watch_->endReason() : std::nullopt;
    // The peer closing the stream is the normal end of a connection, not a failure.
    if (!reason && error != QAbstractSocket::RemoteHostClosedError)
      reason = socket_->errorString().toStdString();
    finishConnected(std::move(reason));
  }

  void onDisconnected() {
    if (closed() || attemptOver_ || !socket_) return;
    if (!ready_) {
      finishFailedAttempt("Cancelled");
      return;
    }
    finishConnected(watch_ ? watch_->endReason() : std::nullopt);
  }

  void finishConnected(std::optional<std::string> failure) {
    if (attemptOver_) return;
    attemptOver_ = true;
    // What arrived before the end is still handed on.
    while (socket_ && !closed()) {
      const qint64 count = socket_->read(buffer_.data(), kMaxChunk);
      if (count <= 0) break;
      deliver(std::string_view(buffer_.data(), size_t(count)));
    }
    if (closed()) return;
    endStream();
    if (closed()) return;
    if (failure) report(State::failed(*failure));
    teardown(/*immediately=*/false);
    if (closed()) return;
    activePort_ = config_.port;
    waitThenRetry();
  }

  void finishFailedAttempt(const std::string& text) {
    if (attemptOver_) return;
    attemptOver_ = true;
    report(State::failed(text));
    teardown(/*immediately=*/false);
    if (closed()) return;
    if (config_.fallbackPort)
      activePort_ = activePort_ == config_.port ? *config_.fallbackPort : config_.port;
    waitThenRetry();
  }

  void waitThenRetry() {
    if (closed()) return;
    const double delay = QelTcpReader::backoffDelay(attempt_);
    report(State::waitingToRetry(delay, attempt_));
    if (closed()) return;
    const double millis = std::max(0.0, delay * config_.retryDelayScale * 1000.0);
    retryTimer_.start(std::chrono::milliseconds(std::llround(std::min(millis, 3.6e6))));
  }

  void checkPath() {
    if (!watch_ || !socket_ || attemptOver_) return;
    const bool viable = tcp_reader_detail::addressUsable(localAddress_);
    if (viable != lastViable_) {
      lastViable_ = viable;
      watch_->reportViability(viable);
    }
    if (watch_) watch_->checkViability();
  }

  // Ends the current attempt's socket. From inside one of its signals the socket is deleted
  // later; at the end of the thread at once.
  void teardown(bool immediately) {
    pathTimer_.stop();
    watch_.reset();
    pending_.clear();
    ready_ = false;
    shared_.hasConnection = false;
    if (!socket_) return;
    for (const QMetaObject::Connection& connection : connections_) QObject::disconnect(connection);
    connections_.clear();
    // What was written and not yet sent gets one non-blocking chance before the socket goes.
    if (socket_->state() == QAbstractSocket::ConnectedState) socket_->flush();
    socket_->abort();
    if (immediately) delete socket_;
    else socket_->deleteLater();
    socket_ = nullptr;
  }

  const Config& config_;
  Shared& shared_;
  uint16_t activePort_;
  int64_t attempt_ = 0;
  uint64_t generation_ = 0;  // tells a stale queued finish from the current attempt's
  bool ready_ = false;
  bool attemptOver_ = false;
  bool lastViable_ = true;
  QHostAddress localAddress_;
  QTcpSocket* socket_ = nullptr;
  std::vector<QMetaObject::Connection> connections_;
  std::unique_ptr<QelTcpConnectionWatch> watch_;
  std::vector<std::string> pending_;  // sent while connecting; written after the greeting
  std::vector<char> buffer_;
  QTimer retryTimer_;
  QTimer pathTimer_;
};

void QelTcpReader::Thread::postWrite(std::string bytes) {
  QMetaObject::invokeMethod(
      &context_,
      [this, bytes = std::move(bytes)]() mutable {
        if (loop_) loop_->write(std::move(bytes));
      },
      Qt::QueuedConnection);
}

void QelTcpReader::Thread::writeNow(std::string_view bytes) {
  if (!loop_) throw SendError(SendError::Kind::notConnected);
  loop_->writeNow(bytes);
}

void QelTcpReader::Thread::run() {
  {
    Loop loop(*this);
    loop_ = &loop;
    loop.begin();
    exec();
    loop_ = nullptr;
  }
  try {
    if (config_.onState) config_.onState(State::closed());
  } catch (const std::exception& error) {
    tcp_reader_detail::warnUncaught("state callback", error);
  }
}

QelTcpReader::QelTcpReader(std::string host, uint16_t port, std::optional<uint16_t> fallbackPort,
                           Greeting greeting, StateHandler onState,
                           std::shared_ptr<QelClock> clock)
    : host_(std::move(host)),
      port_(port),
      fallbackPort_(fallbackPort),
      greeting_(std::move(greeting)),
      onState_(std::move(onState)),
      clock_(clock ? std::move(clock) : QelSystemClock::shared()),
      shared_(std::make_shared<Shared>()) {}

QelTcpReader::~QelTcpReader() {
  std::shared_ptr<Thread> thread;
  {
    std::lock_guard lock(threadMutex_);
    thread = std::move(thread_);
  }
  if (!thread) return;
  shared_->closed = true;
  shared_->clearHandlers();
  thread->quit();
  if (QThread::currentThread() != thread.get()) {
    thread->wait();
    return;
  }
  // Destroyed from one of its own callbacks: the thread cannot wait for itself. It ends when the
  // callback returns and is released on the main thread afterwards.
  if (QCoreApplication* application = QCoreApplication::instance()) {
    auto* keep = new std::shared_ptr<Thread>(thread);
    QObject::connect(
        thread.get(), &QThread::finished, application,
        [keep] {
          (*keep)->wait();
          delete keep;
        },
        Qt::QueuedConnection);
  } else {
    new std::shared_ptr<Thread>(thread);  // nowhere to release it: kept for the process's life
  }
}

void QelTcpReader::setOnData(DataHandler handler) { shared_->setOnData(std::move(handler)); }

void QelTcpReader::setOnStreamEnd(StreamEndHandler handler) {
  shared_->setOnStreamEnd(std::move(handler));
}

void QelTcpReader::setRetryDelayScale(double scale) {
  std::lock_guard lock(lifecycle_);
  retryDelayScale_ = std::isfinite(scale) && scale >= 0 ? scale : 1;
}

void QelTcpReader::start() {
  std::shared_ptr<Thread> finishing;
  {
    std::lock_guard lock(threadMutex_);
    if (thread_ && QThread::currentThread() == thread_.get()) return;
  }
  std::lock_guard lifecycle(lifecycle_);
  {
    std::lock_guard lock(threadMutex_);
    if (thread_ && !shared_->closed) return;  // already running: one loop only
    finishing = std::move(thread_);
  }
  // A loop stopped from its own callbacks may still be winding down.
  if (finishing) finishing->wait();
  finishing.reset();

  auto thread = std::make_shared<Thread>(Thread::Config{host_, port_, fallbackPort_, greeting_,
                                                        onState_, clock_, retryDelayScale_,
                                                        shared_});
  shared_->closed = false;
  {
    std::lock_guard lock(threadMutex_);
    thread_ = thread;
  }
  thread->start();
}

void QelTcpReader::stop() {
  {
    std::lock_guard lock(threadMutex_);
    if (thread_ && QThread::currentThread() == thread_.get()) {
      // From a callback of the reader's own thread: it cannot wait for itself. The loop sees the
      // flag at once, and the thread ends (reporting `closed`) when the callback returns.
      shared_->closed = true;
      shared_->clearHandlers();
      thread_->quit();
      return;
    }
  }
  std::lock_guard lifecycle(lifecycle_);
  shared_->closed = true;
  shared_->clearHandlers();
  std::shared_ptr<Thread> thread;
  {
    std::lock_guard lock(threadMutex_);
    thread = std::move(thread_);
  }
  if (!thread) {
    if (onState_) onState_(State::closed());
    return;
  }
  thread->quit();
  thread->wait();
}

void QelTcpReader::send(std::string_view bytes) {
  std::shared_ptr<Thread> thread;
  {
    std::lock_guard lock(threadMutex_);
    thread = thread_;
  }
  if (!thread || shared_->closed || !shared_->hasConnection)
    throw SendError(SendError::Kind::notConnected);
  if (QThread::currentThread() == thread.get()) {
    thread->writeNow(bytes);
    return;
  }
  thread->postWrite(std::string(bytes));
}
