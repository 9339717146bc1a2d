/*
 * Keeps one TCP stream of the shared Bluetooth link open for a data consumer and reopens it after
 * failures. An attempt begins on the reader's context, hops to the main thread where the
 * connection manager lives, and its answer hops back, so the state fields need no lock. The first
 * attempt goes through openStream, later ones through reconnectStream after a growing pause. The
 * link's callbacks take the same hop and either hand on a payload or change the stream id and
 * state. The two handlers are shared with other threads under a mutex, and senders check an atomic
 * open flag.
 */
#include "feeds/bluetooth/ble_reader.h"

#include <QtCore/QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/decimal_text.h"
#include "common/qt/main_queue.h"

namespace ble_reader_detail {
Q_LOGGING_CATEGORY(readerLog, "Tolvane.bluetooth.reader", QtWarningMsg)
}  // namespace ble_reader_detail

std::string QelBleReader::State::description() const {
  switch (kind) {
    case Kind::waitingToRetry:
      return "waitingToRetry(" + qelFixedDecimalText(seconds, 6) + ", " +
             std::to_string(attempt) + ")";
    case Kind::failed: return "failed(" + message + ")";
    case Kind::idle: return "idle";
    case Kind::scanning: return "scanning";
    case Kind::connecting: return "connecting";
    case Kind::connected: return "connected";
    case Kind::closed: return "closed";
  }
  // Reached only by a value outside the enumerators, since each Kind returns above.
  return {};
}

QelBleReader::QelBleReader(Settings settings, StateHandler onState, Environment environment)
    : settings_(std::move(settings)),
      onState_(std::move(onState)),
      manager_(environment.manager),
      mainThread_(environment.mainThread ? std::move(environment.mainThread)
                                         : std::shared_ptr<QelExecutor>(QelMainQueue::shared())),
      timers_(environment.timers ? std::move(environment.timers) : QelBridgeTimers::mainThread()) {
  // With a given context queue_ stays null, and stop() then closes in place instead of waiting on
  // a queue.
  if (environment.context) {
    context_ = std::move(environment.context);
  } else {
    queue_ = std::make_shared<QelSerialQueue>("QelBleReader");
    context_ = queue_;
  }
  activePort_ = settings_.port;
}

QelBleReader::~QelBleReader() {
  // Shuts down only a queue the reader made itself; a given context belongs to the caller.
  if (queue_) queue_->shutdown();
}

// Resolved at each call, not in the constructor: the shared manager is made on first use and
// belongs to the main thread, where the callers of this method run.
QelBluetoothConnectionManager& QelBleReader::manager() const {
  return manager_ ? *manager_ : QelBluetoothConnectionManager::shared();
}

double QelBleReader::backoffDelay(int64_t attempt) {
  // Attempts 1 to 5 wait 0.5, 1, 2, 4 and 8 s; attempt 6 would give 16 and is cut to 10. The clamp
  // keeps the exponent within 0 to 30, so an attempt of 0 or less also gives 0.5 s.
  return std::min(kInitialBackoff * std::pow(2.0, double(std::clamp<int64_t>(attempt - 1, 0, 30))), kMaxBackoff);
}

void QelBleReader::onContext(std::function<void(QelBleReader&)> work) {
  // The weak pointer keeps queued work from prolonging the reader's life: work that runs after the
  // reader has gone does nothing.
  context_->post([weak = weak_from_this(), work = std::move(work)] {
    if (const auto self = weak.lock()) work(*self);
  });
}

void QelBleReader::setOnData(DataHandler handler) {
  std::lock_guard lock(dataMutex_);
  onData_ = std::move(handler);
}

void QelBleReader::setOnStreamEnd(StreamEndHandler handler) {
  std::lock_guard lock(dataMutex_);
  onStreamEnd_ = std::move(handler);
}

void QelBleReader::setState(State state) {
  currentState_ = std::move(state);
  if (onState_) onState_(currentState_);
}

void QelBleReader::setStreamId(std::optional<uint8_t> streamId) {
  // An end is a step from an id to none on a reader that is not closed. Going from 3 to none
  // counts; from 3 to 4 or from none to none does not, so a lost link followed by a failure
  // reports one end.
  const bool ended = streamId_ && !streamId && !isClosed_;
  streamId_ = streamId;
  openId_ = streamId.value_or(0);
  isOpen_ = streamId.has_value() && !isClosed_;
  if (!ended) return;
  // What the stream left unfinished will never be completed: the next one starts afresh.
  StreamEndHandler handler;
  {
    std::lock_guard lock(dataMutex_);
    // Copied under the lock and called outside it, so a handler may itself replace the handlers
    // without deadlock. isOpen_ is already false here, so a send from the handler is refused.
    handler = onStreamEnd_;
  }
  if (handler) handler();
}

void QelBleReader::start() {
  onContext([](QelBleReader& self) {
    self.isClosed_ = false;
    self.activePort_ = self.settings_.port;
    self.streamFailedSinceAttempt_ = false;
    self.setState(State::of(State::Kind::idle));
    // Connecting is posted as work of its own, so anything already waiting on the context, such as
    // a stop, runs first.
    self.onContext([](QelBleReader& reader) { reader.connect(); });
  });
}

void QelBleReader::connect() {
  // isStarted_ stays set until stop(), so this path opens the stream once per start; later
  // attempts go through retryConnection().
  if (isStarted_ || isClosed_ || streamId_) return;
  isStarted_ = true;
  setState(State::of(State::Kind::connecting));
  // activePort_ belongs to the context, so its value is copied here before the hop to the main
  // thread. settings_ is const and can be read from either side.
  const uint16_t port = activePort_;
  mainThread_->post([weak = weak_from_this(), port] {
    const auto self = weak.lock();
    if (!self) return;
    self->manager().openStream(
        self->settings_.token, self->weak_from_this(), self->settings_.peripheral, self->settings_.deviceName,
        self->settings_.host, port,
        [weak](std::optional<uint8_t> id, const std::optional<QelBridgeError>& error) {
          if (const auto reader = weak.lock())
            reader->onContext([id, error](QelBleReader& r) { r.opened(id, error, false); });
        });
  });
}

void QelBleReader::opened(std::optional<uint8_t> streamId, const std::optional<QelBridgeError>& error,
                          bool isRetry) {
  if (isClosed_) return;
  if (!error) {
    setStreamId(streamId);
    // A success ends the run of failures: the next one waits 0.5 s again.
    attempt_ = 0;
    setState(State::of(State::Kind::connected));
    return;
  }
  // A stream that is opening already (or registered twice) ends this attempt quietly: the
  // opening under way reports its own outcome.
  if (isRetry && (error->kind == QelBridgeError::Kind::duplicateStream ||
                  error->kind == QelBridgeError::Kind::alreadyConnecting))
    return;
  setStreamId(std::nullopt);
  // Only an error reported by the remote side marks the port for a switch; other failures retry
  // the same port.
  if (error->kind == QelBridgeError::Kind::remoteError) streamFailedSinceAttempt_ = true;
  fail(error->localizedDescription());
}

// The state handler sees failed and then, unless the reader is closed, waitingToRetry straight
// after it.
void QelBleReader::fail(const std::string& text) {
  setState(State::failed(text));
  if (!isClosed_) scheduleRetry();
}

void QelBleReader::scheduleRetry() {
  ++attempt_;
  const double delay = backoffDelay(attempt_);
  setState(State::waitingToRetry(delay, attempt_));
  // Each new wait outdates the one before: a timer that fires with an older number is ignored in
  // retryConnection(), so overlapping failures leave one live retry.
  const uint64_t generation = ++retryGeneration_;
  mainThread_->post([weak = weak_from_this(), timers = timers_, delay, generation] {
    timers->schedule(delay, [weak, generation] {
      if (const auto reader = weak.lock())
        reader->onContext([generation](QelBleReader& r) { r.retryConnection(generation); });
    });
  });
}

void QelBleReader::retryConnection(uint64_t generation) {
  // A stream that came up during the wait, for instance through streamConnected(), makes the retry
  // needless.
  if (generation != retryGeneration_ || isClosed_ || streamId_) return;
  // With port 5000 and fallback 6000, a failure marked on 5000 makes the next attempt use 6000,
  // and one marked there goes back to 5000. Without a fallback the port stays.
  if (streamFailedSinceAttempt_ && settings_.fallbackPort)
    activePort_ = activePort_ == settings_.port ? *settings_.fallbackPort : settings_.port;
  streamFailedSinceAttempt_ = false;
  const uint16_t port = activePort_;
  mainThread_->post([weak = weak_from_this(), port] {
    const auto self = weak.lock();
    if (!self) return;
    self->manager().reconnectStream(
        self->settings_.token, port, [weak](std::optional<uint8_t> id, const std::optional<QelBridgeError>& error) {
          if (const auto reader = weak.lock())
            reader->onContext([id, error](QelBleReader& r) { r.opened(id, error, true); });
        });
  });
}

void QelBleReader::bridgeStateChanged(const QelBridgeLinkState& state) {
  onContext([state](QelBleReader& self) {
    if (self.isClosed_) return;
    // While the stream is connected, the link's progress reports leave the reader's state alone; a
    // failed link still ends the stream.
    const bool connected = self.currentState_.kind == State::Kind::connected;
    using Link = QelBridgeLinkState::Kind;
    switch (state.kind) {
      case Link::waitingToRetry:
        if (!connected) self.setState(State::waitingToRetry(state.seconds, state.attempt));
        return;
      case Link::failed:
        self.setStreamId(std::nullopt);
        self.fail(state.message);
        return;
      case Link::idle:
        if (!connected) self.setState(State::of(State::Kind::idle));
        return;
      case Link::scanning:
        if (!connected) self.setState(State::of(State::Kind::scanning));
        return;
      case Link::connecting:
      case Link::discovering:
        if (!connected) self.setState(State::of(State::Kind::connecting));
        return;
      case Link::ready:
        // A ready link does not yet mean an open stream: connected is set when the stream's own id
        // arrives.
        return;
    }
  });
}

// Schedules no retry of its own: the manager restores the link and its streams, and
// streamConnected() then brings the new id.
void QelBleReader::linkLost() {
  onContext([](QelBleReader& self) {
    if (self.isClosed_) return;
    self.setStreamId(std::nullopt);
    if (self.currentState_.kind == State::Kind::connected) self.setState(State::of(State::Kind::connecting));
  });
}

void QelBleReader::streamConnected(uint8_t streamId) {
  onContext([streamId](QelBleReader& self) {
    if (self.isClosed_) return;
    self.setStreamId(streamId);
    self.attempt_ = 0;
    self.setState(State::of(State::Kind::connected));
  });
}

void QelBleReader::streamDisconnected() {
  onContext([](QelBleReader& self) {
    if (self.isClosed_) return;
    self.setStreamId(std::nullopt);
    // The connection had been working, so the next attempt returns to the main port even if the
    // fallback was in use.
    self.activePort_ = self.settings_.port;
    self.streamFailedSinceAttempt_ = false;
    self.fail("TCP stream disconnected");
  });
}

void QelBleReader::streamFailed(const std::string& message) {
  onContext([message](QelBleReader& self) {
    if (self.isClosed_) return;
    self.setStreamId(std::nullopt);
    self.streamFailedSinceAttempt_ = true;
    self.fail(message);
  });
}

void QelBleReader::receive(std::string_view bytes) {
  // The bytes are copied because the view may not outlive this call, while the work runs later.
  onContext([bytes = std::string(bytes)](QelBleReader& self) {
    if (self.isClosed_) return;
    DataHandler handler;
    {
      std::lock_guard lock(self.dataMutex_);
      handler = self.onData_;
    }
    if (handler) handler(bytes);
  });
}

void QelBleReader::send(std::string_view bytes) {
  // The flag is atomic, so this check works from any thread. The stream can still close before the
  // posted write runs; that failure reaches the callback below.
  if (!isOpen_) throw SendError();
  sendReporting(bytes, [](const std::optional<std::string>& failure) {
    if (failure) qCWarning(ble_reader_detail::readerLog, "A write to the bridge failed: %s", failure->c_str());
  });
}

void QelBleReader::sendReporting(std::string_view bytes, SendDone done) {
  if (!isOpen_) {
    if (done) done(std::string(SendError().what()));
    return;
  }
  mainThread_->post([weak = weak_from_this(), bytes = std::string(bytes), done = std::move(done)] {
    const auto self = weak.lock();
    // The reader may go while the write waits on the main thread; the caller still gets an answer,
    // notConnected.
    if (!self) {
      if (done) done(std::string(SendError().what()));
      return;
    }
    self->manager().sendToStream(self->settings_.token, bytes,
                                 [done](const std::optional<QelBridgeError>& error) {
                                   if (!done) return;
                                   if (error)
                                     done(error->localizedDescription());
                                   else
                                     done(std::nullopt);
                                 });
  });
}

void QelBleReader::stop() {
  const auto close = [this] {
    // Set before the stream id is cleared, so that setStreamId() sees a closed reader and does not
    // call the end handler.
    isClosed_ = true;
    attempt_ = 0;
    // Outdates a retry timer that is still running.
    ++retryGeneration_;
    setStreamId(std::nullopt);
    isStarted_ = false;
    {
      std::lock_guard lock(dataMutex_);
      onData_ = nullptr;
      onStreamEnd_ = nullptr;
    }
    setState(State::of(State::Kind::closed));
  };
  if (queue_) queue_->sync(close);
  else close();
  // Holds the token and manager instead of the reader, so the stream is closed even if the reader
  // is destroyed before the posted work runs.
  const auto closeStream = [token = settings_.token, manager = manager_] {
    (manager ? *manager : QelBluetoothConnectionManager::shared()).closeStream(token);
  };
  if (mainThread_->isCurrent()) closeStream();
  else mainThread_->post(closeStream);
}
