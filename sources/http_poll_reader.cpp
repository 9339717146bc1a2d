#include "sources/http_poll_reader.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <utility>

#include "common/qt/network_path.h"
#include "common/qt/reply_cut_short.h"
#include "common/qt/transfer_guard.h"
#include "sources/decoders/http_header_values.h"

namespace http_poll_reader_detail {

// Re-checks happen at least this often, so changes of the network, the foreground or the settings
// are noticed without any observer.
constexpr double kLongestSleep = 30;
// The wait after the request builder could not build a request.
constexpr double kWaitingRetry = 5;
// A rate-limit reset closer than this never holds polling.
constexpr double kShortestReserveHold = 60;
// What Qt buffers of a reply before we take it: with the cap on the body, a bound on what a
// response can make us hold.
constexpr qint64 kReplyBufferBytes = 1024 * 1024;

QelHttpPollReader::Setup withDefaults(QelHttpPollReader::Setup setup) {
  if (!setup.path) setup.path = QelNetworkPath::shared();
  if (!setup.conditions) setup.conditions = QelInternetConditions::shared();
  if (!setup.clock) setup.clock = QelSystemClock::shared();
  return setup;
}

// Header values are Latin-1 on the wire; the state keeps them as UTF-8 text.
std::optional<std::string> headerText(const QNetworkReply& reply, const char* name) {
  if (!reply.hasRawHeader(name)) return std::nullopt;
  return QString::fromLatin1(reply.rawHeader(name)).toStdString();
}

// The first of two spellings that the response carries.
std::optional<std::string> eitherHeader(const QNetworkReply& reply, const char* first, const char* second) {
  if (auto value = headerText(reply, first)) return value;
  return headerText(reply, second);
}

// A stored validator goes back out as a header only when it cannot break the request's framing.
std::optional<QByteArray> headerValue(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const QByteArray bytes = QString::fromStdString(*text).toLatin1();
  for (const char c : bytes)
    if (c == '\r' || c == '\n' || c == '\0') return std::nullopt;
  return bytes;
}

// Errors that the server's status code explains leave the response to be handled by its status.
bool isTransportError(QNetworkReply::NetworkError error) {
  return error != QNetworkReply::NoError && int(error) < 200;
}

}  // namespace http_poll_reader_detail

// One run of the reader: its thread and everything that lives on it. Apart from `closed`, every
// member is touched only on `thread`.
struct QelHttpPollReader::Run {
  explicit Run(QelHttpPollReader& reader) : reader(reader) {}

  void begin();
  void pass();
  // Sleeps `seconds` from the monotonic time `from`.
  void sleep(double seconds, QelClock::TimePoint from);
  void armSleepTimer();
  void wake();
  void interrupt();
  void finish();
  void send(QNetworkRequest request, QelPollState loaded);
  void replyFinished();
  // Takes what the reply has read into `body`; aborts the reply once the body passes the cap.
  void readBody(QNetworkReply& reply);
  // Aborts a reply whose announced length is already past the cap.
  void checkAnnouncedLength(QNetworkReply& reply);
  void abortTooLarge(QNetworkReply& reply);
  void handleResponse(QNetworkReply& reply);
  void complete();
  void fail(const std::string& text);
  void post(std::function<void()> work) {
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
  }

  QelHttpPollReader& reader;
  const QelHttpPollReader::Setup& setup = reader.setup;
  std::atomic<bool> closed{false};
  QThread thread;
  // Lives on `thread`; made and deleted by the thread that starts and stops the run.
  QObject* context = nullptr;

  QNetworkAccessManager* network = nullptr;
  QTimer* sleepTimer = nullptr;
  QelClockObservation clockObservation;
  bool finished = false;
  std::optional<QelClock::TimePoint> sleepUntil;
  QPointer<QNetworkReply> inFlight;
  bool timedOut = false;
  bool tooLarge = false;
  // The body of the request in flight, read as it arrives.
  QByteArray body;
  // The state of the request in flight, saved once it ends.
  QelPollState state;

  QelDate openedAt;
  int failures = 0;
  std::optional<QelDate> backoffUntil;
  std::optional<QelDate> lastPoll;
};

void QelHttpPollReader::Run::begin() {
  network = new QNetworkAccessManager(context);
  sleepTimer = new QTimer(context);
  sleepTimer->setSingleShot(true);
  sleepTimer->setTimerType(Qt::PreciseTimer);
  QObject::connect(sleepTimer, &QTimer::timeout, context, [this] { wake(); });
  // A clock that jumps (a test's manual clock) wakes a sleep whose deadline it passed.
  clockObservation = setup.clock->observeTimeChanges([this] { post([this] { wake(); }); });
  reader.report(State::idle());
  pass();
}

void QelHttpPollReader::Run::pass() {
  using namespace http_poll_reader_detail;
  if (finished) return;
  if (closed) {
    finish();
    return;
  }
  // Monotonic time first: a clock moved between the two readings can only make the sleep shorter,
  // never leave it waiting for a deadline that the move has already passed.
  const QelClock::TimePoint monotonicNow = setup.clock->monotonicNow();
  const QelDate now = setup.clock->now();
  QelPollState loaded = setup.store->load();
  const std::string today = QelPollState::dayKey(now);
  if (loaded.day != today) {
    loaded.day = today;
    loaded.requests = 0;
    setup.store->save(loaded);
  }
  const bool recorded = setup.configId && setup.conditions->isSourceRecorded(*setup.configId);
  const double interval = setup.schedule.interval(now - openedAt, setup.conditions->isForeground(),
                                                  recorded, setup.path->snapshot().isExpensive);
  const QelDate due = QelPollSchedule::nextPoll(lastPoll, interval, now, backoffUntil);
  if (due > now) {
    sleep(std::min(due - now, kLongestSleep), monotonicNow);
    return;
  }
  const auto decision = setup.schedule.pauseReason(loaded, now, setup.path->snapshot(),
                                                   setup.conditions->usesCellular());
  if (decision.text) {
    reader.report(State::paused(*decision.text));
    sleep(decision.wait, monotonicNow);
    return;
  }
  Request request = setup.makeRequest ? setup.makeRequest() : Request::waiting({});
  if (!request.isReady()) {
    reader.report(State::paused(request.reason()));
    sleep(kWaitingRetry, monotonicNow);
    return;
  }
  lastPoll = setup.clock->now();
  send(*request.request(), std::move(loaded));
}

void QelHttpPollReader::Run::sleep(double seconds, QelClock::TimePoint from) {
  if (!(seconds > 0)) {
    post([this] { pass(); });
    return;
  }
  const auto duration = std::chrono::duration_cast<QelClock::Duration>(
      std::chrono::duration<double>(std::min(seconds, http_poll_reader_detail::kLongestSleep)));
  sleepUntil = from + duration;
  armSleepTimer();
}

void QelHttpPollReader::Run::armSleepTimer() {
  const auto left = *sleepUntil - setup.clock->monotonicNow();
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  sleepTimer->start(int(std::clamp<int64_t>(ms, 0, 3600 * 1000)));
}

void QelHttpPollReader::Run::wake() {
  if (!sleepUntil || finished) return;
  if (closed || setup.clock->monotonicNow() >= *sleepUntil) {
    sleepUntil.reset();
    sleepTimer->stop();
    pass();
    return;
  }
  // The timer ran out before the clock did (a clock that moves only when told to): wait on.
  if (!sleepTimer->isActive()) armSleepTimer();
}

void QelHttpPollReader::Run::interrupt() {
  if (finished) return;
  if (inFlight) {
    inFlight->abort();  // its end is handled as a silent failure, then the loop ends
    return;
  }
  wake();
}

void QelHttpPollReader::Run::finish() {
  finished = true;
  clockObservation.reset();
  sleepTimer->stop();
  // The network objects go once the current signal emission is over, then the thread ends.
  post([this] {
    delete network;
    network = nullptr;
    delete sleepTimer;
    thread.quit();
  });
}

void QelHttpPollReader::Run::send(QNetworkRequest request, QelPollState loaded) {
  using namespace http_poll_reader_detail;
  state = std::move(loaded);
  const QUrl url = request.url();
  std::optional<std::string> absolute;
  if (!url.isEmpty()) absolute = url.toString(QUrl::FullyEncoded).toStdString();
  if (absolute != state.url) {
    state.url = absolute;
    state.etag.reset();
    state.lastModified.reset();
  }
  if (const auto etag = headerValue(state.etag)) request.setRawHeader("If-None-Match", *etag);
  if (const auto since = headerValue(state.lastModified)) request.setRawHeader("If-Modified-Since", *since);
  // Every poll reaches the server; the validators decide whether a body comes back.
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  state.requests += 1;
  reader.report(State::polling());

  // Only the web is polled: other schemes (file:, data:, ...) are never opened.
  const QString scheme = url.scheme();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
    fail("Not an HTTP response");
    complete();
    return;
  }
  timedOut = false;
  tooLarge = false;
  body.clear();
  inFlight = network->get(request);
  inFlight->setReadBufferSize(kReplyBufferBytes);
  QObject::connect(inFlight, &QNetworkReply::finished, context, [this] { replyFinished(); });
  QObject::connect(inFlight, &QNetworkReply::metaDataChanged, context, [this] {
    if (inFlight) checkAnnouncedLength(*inFlight);
  });
  QObject::connect(inFlight, &QIODevice::readyRead, context, [this] {
    if (inFlight) readBody(*inFlight);
  });
  const auto timeout = std::chrono::milliseconds(int64_t(std::clamp(setup.timeoutSeconds * 1000, 1.0, 3600'000.0)));
  // A poll document is decoded only once complete: a peer just over the guard's floor must not hold
  // the poll for hours, so the body's own bound applies too.
  qelGuardTransfer(*inFlight, timeout, [this] { timedOut = true; }, setup.maxBodyBytes);
}

void QelHttpPollReader::Run::replyFinished() {
  using namespace http_poll_reader_detail;
  QNetworkReply* reply = inFlight.data();
  inFlight.clear();
  if (!reply) return;
  reply->deleteLater();
  // A response or error after stop() changes nothing but the request already counted.
  if (!closed) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (tooLarge) {
      fail(bodyTooLargeText(setup.maxBodyBytes));
    } else if (timedOut) {
      fail(errorText(QNetworkReply::TimeoutError, reply->errorString()));
    } else if (isTransportError(reply->error()) || (!status.isValid() && reply->error() != QNetworkReply::NoError)) {
      fail(errorText(reply->error(), reply->errorString()));
    } else if (!status.isValid()) {
      fail("Not an HTTP response");
    } else {
      handleResponse(*reply);
    }
  }
  body = QByteArray();
  complete();
}

void QelHttpPollReader::Run::readBody(QNetworkReply& reply) {
  if (tooLarge) return;
  const qint64 available = reply.bytesAvailable();
  if (available <= 0) return;
  if (body.size() + available > setup.maxBodyBytes) {
    abortTooLarge(reply);
    return;
  }
  body.append(reply.read(available));
}

void QelHttpPollReader::Run::checkAnnouncedLength(QNetworkReply& reply) {
  if (tooLarge) return;
  bool known = false;
  const qint64 length = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
  if (known && length > setup.maxBodyBytes) abortTooLarge(reply);
}

void QelHttpPollReader::Run::abortTooLarge(QNetworkReply& reply) {
  tooLarge = true;
  body = QByteArray();
  // Ends a transfer in flight at once (its end comes back through replyFinished() before this
  // returns); a reply that has already finished is left as it is.
  reply.abort();
}

void QelHttpPollReader::Run::handleResponse(QNetworkReply& reply) {
  using namespace http_poll_reader_detail;
  if (setup.onResponse) setup.onResponse(reply);
  const QelDate now = setup.clock->now();
  const auto remaining = eitherHeader(reply, "x-ratelimit-remaining", "ratelimit-remaining");
  const auto reset = eitherHeader(reply, "x-ratelimit-reset", "ratelimit-reset");
  QelHttpPollReader::applyRateLimits(remaining, reset, now, setup.schedule.reserve, state);

  const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status >= 200 && status <= 299) {
    readBody(reply);
    if (tooLarge) {
      fail(bodyTooLargeText(setup.maxBodyBytes));
      return;
    }
    // A document cut short can still decode (a protocol buffer ends at any field), so it is
    // no document at all.
    if (qelReplyCutShort(reply, body.size())) {
      fail(errorText(QNetworkReply::RemoteHostClosedError, {}));
      return;
    }
    failures = 0;
    state.etag = headerText(reply, "ETag");
    state.lastModified = headerText(reply, "Last-Modified");
    reader.report(State::connected());
    if (!body.isEmpty()) reader.deliver(std::string_view(body.constData(), size_t(body.size())));
  } else if (status == 429 || status == 503) {
    // Not a failure: the pause decision shows the hold from the next due poll on.
    failures = 0;
    const double hold = QelHttpPollReader::serverHoldSeconds(headerText(reply, "Retry-After"), state, now);
    state.holdUntil = now + hold;
  } else if (status == 304) {
    failures = 0;
    reader.report(State::connected());
  } else {
    fail("HTTP " + std::to_string(status));
  }
}

void QelHttpPollReader::Run::complete() {
  setup.store->save(state);
  if (setup.onBudget) setup.onBudget(state);
  post([this] { pass(); });
}

void QelHttpPollReader::Run::fail(const std::string& text) {
  failures += 1;
  const double delay = QelHttpPollReader::backoffDelay(failures);
  backoffUntil = setup.clock->now() + delay;
  reader.report(State::failed(text));
  reader.report(State::waitingToRetry(delay, text));
}

QelHttpPollReader::QelHttpPollReader(Setup setup)
    : setup(http_poll_reader_detail::withDefaults(std::move(setup))) {}

QelHttpPollReader::~QelHttpPollReader() { endRun(); }

void QelHttpPollReader::setOnData(DataHandler handler) {
  std::lock_guard lock(dataMutex);
  onData = std::move(handler);
}

void QelHttpPollReader::start() {
  std::lock_guard lock(lifecycleMutex);
  if (run) return;
  run = std::make_unique<Run>(*this);
  run->openedAt = setup.clock->now();
  run->thread.setObjectName(QStringLiteral("QelHttpPollReader"));
  run->context = new QObject;
  run->context->moveToThread(&run->thread);
  run->thread.start();
  run->post([r = run.get()] { r->begin(); });
}

void QelHttpPollReader::stop() {
  endRun();
  {
    std::lock_guard lock(dataMutex);
    onData = nullptr;
  }
  report(State::closed());
}

void QelHttpPollReader::endRun() {
  std::lock_guard lock(lifecycleMutex);
  if (!run) return;
  run->closed = true;
  run->post([r = run.get()] { r->interrupt(); });
  run->thread.wait();
  // The thread has ended, so nothing runs on the context any more; work still queued is dropped.
  delete run->context;
  run.reset();
}

void QelHttpPollReader::report(const State& state) const {
  if (setup.onState) setup.onState(state);
}

void QelHttpPollReader::deliver(std::string_view body) const {
  DataHandler handler;
  {
    std::lock_guard lock(dataMutex);
    handler = onData;
  }
  if (handler) handler(body);
}

void QelHttpPollReader::applyRateLimits(std::optional<std::string_view> remaining,
                                        std::optional<std::string_view> reset, QelDate now,
                                        int64_t reserve, QelPollState& state) {
  if (!remaining) return;
  const auto count = qelRateLimitRemaining(*remaining);
  if (!count) return;
  state.remaining = count;
  const auto seconds = reset ? qelRateLimitResetSeconds(*reset, now) : std::nullopt;
  if (!seconds) {
    state.resetAt.reset();
    return;
  }
  state.resetAt = now + *seconds;
  if (*seconds > http_poll_reader_detail::kShortestReserveHold && *count < reserve)
    state.holdUntil = now + std::min(*seconds, kQelLongestServerHold);
}

double QelHttpPollReader::serverHoldSeconds(std::optional<std::string_view> retryAfter,
                                            const QelPollState& state, QelDate now) {
  std::optional<double> wait = retryAfter ? qelRetryAfterSeconds(*retryAfter, now) : std::nullopt;
  if (!wait) wait = state.resetAt ? std::max(*state.resetAt - now, 1.0) : 60.0;
  return std::min(*wait, kQelLongestServerHold);
}

std::string QelHttpPollReader::errorText(QNetworkReply::NetworkError error, const QString& description) {
  switch (error) {
    case QNetworkReply::SslHandshakeFailedError:
      return "Secure connection failed";
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
      return "No internet connection";
    case QNetworkReply::HostNotFoundError:
      return "Server not found";
    case QNetworkReply::RemoteHostClosedError:
      return "Connection lost";
    case QNetworkReply::ConnectionRefusedError:
      return "Couldn't connect";
    case QNetworkReply::TimeoutError:
      return "Timed out";
    default:
      return description.toStdString();
  }
}

std::string QelHttpPollReader::bodyTooLargeText(int64_t maxBytes) {
  constexpr int64_t kibi = 1024;
  std::string amount;
  if (maxBytes >= kibi * kibi && maxBytes % (kibi * kibi) == 0)
    amount = std::to_string(maxBytes / (kibi * kibi)) + " MB";
  else if (maxBytes >= kibi && maxBytes % kibi == 0)
    amount = std::to_string(maxBytes / kibi) + " KB";
  else
    amount = std::to_string(maxBytes) + " bytes";
  return "Server sent more than " + amount + "; stopped reading";
}

double QelHttpPollReader::backoffDelay(int failures) {
  const int doublings = std::clamp(failures - 1, 0, 30);
  return std::min(initialBackoff * std::ldexp(1.0, doublings), maxBackoff);
}
