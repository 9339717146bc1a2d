#include "common/qt/transfer_guard.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkReply>

#include <algorithm>
#include <memory>
#include <utility>

namespace transfer_guard_detail {

// What the guard has seen of one exchange, in milliseconds since the guard began. Touched only on
// the reply's thread.
struct Watch {
  QElapsedTimer clock;
  qint64 lastActivity = 0;
  qint64 received = 0;
  qint64 sent = 0;
  // The body cap of a body used only whole (0: none), and the length the response announced.
  qint64 wholeBodyCap = 0;
  qint64 announced = -1;

  void touch() { lastActivity = clock.elapsed(); }
  // When the exchange fails unless more happens first: the idle end, the moment its average since
  // the start falls to the floor (never before the time-out), or the bound of a whole body.
  qint64 end(qint64 timeout) const {
    const qint64 idle = lastActivity + timeout;
    const qint64 slow = std::max(timeout, (received + sent) * 1000 / kQelSlowestTransferBytesPerSecond);
    qint64 end = std::min(idle, slow);
    if (wholeBodyCap > 0) {
      const qint64 length = announced >= 0 ? std::min(announced, wholeBodyCap) : wholeBodyCap;
      end = std::min(end, 2 * timeout + length * 1000 / kQelSteadyTransferBytesPerSecond);
    }
    return end;
  }
};

// The longest single wait of the timer; a later end is looked at again then.
constexpr qint64 kLongestWaitMs = 3600 * 1000;

}  // namespace transfer_guard_detail

void qelGuardTransfer(QNetworkReply& reply, std::chrono::milliseconds timeout, std::function<void()> expired,
                      long long wholeBodyCap) {
  using transfer_guard_detail::Watch;
  if (timeout.count() <= 0) return;
  auto watch = std::make_shared<Watch>();
  watch->clock.start();
  watch->wholeBodyCap = std::max(0LL, wholeBodyCap);
  // The reply owns the timer: a reply deleted before it expires takes the timer with it. Bytes only
  // move the end later, so they are just noted; the timer, when it runs out, looks again.
  auto* timer = new QTimer(&reply);
  timer->setSingleShot(true);
  const auto touch = [watch] { watch->touch(); };
  QObject::connect(&reply, &QNetworkReply::metaDataChanged, timer, touch);
  QObject::connect(&reply, &QIODevice::readyRead, timer, touch);
  QObject::connect(&reply, &QNetworkReply::downloadProgress, timer, [watch](qint64 received, qint64 total) {
    watch->received = std::max(watch->received, received);
    if (total >= 0) watch->announced = total;
    watch->touch();
  });
  QObject::connect(&reply, &QNetworkReply::uploadProgress, timer, [watch](qint64 sent, qint64) {
    watch->sent = std::max(watch->sent, sent);
    watch->touch();
  });
  QObject::connect(&reply, &QNetworkReply::finished, timer, [timer] { timer->stop(); });
  const qint64 limit = timeout.count();
  QObject::connect(timer, &QTimer::timeout, &reply,
                   [reply = QPointer<QNetworkReply>(&reply), timer, watch, limit, expired = std::move(expired)] {
                     if (!reply || reply->isFinished()) return;
                     const qint64 left = watch->end(limit) - watch->clock.elapsed();
                     if (left > 0) {
                       timer->start(int(std::min(left, transfer_guard_detail::kLongestWaitMs)));
                       return;
                     }
                     if (expired) expired();
                     // `expired` may have deleted the reply (and this timer with it).
                     if (reply) reply->abort();
                   });
  timer->start(int(std::min(limit, transfer_guard_detail::kLongestWaitMs)));
}
