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

  void touch() { lastActivity = clock.elapsed(); }
  // When the exchange fails unless more happens first: the idle end, or the moment its average
  // since the start falls to the floor (never before the time-out).
  qint64 end(qint64 timeout) const {
    const qint64 idle = lastActivity + timeout;
    const qint64 slow = std::max(timeout, (received + sent) * 1000 / kQelSlowestTransferBytesPerSecond);
    return std::min(idle, slow);
  }
};

// The longest single wait of the timer; a later end is looked at again then.
constexpr qint64 kLongestWaitMs = 3600 * 1000;

}  // namespace transfer_guard_detail

void qelGuardTransfer(QNetworkReply& reply, std::chrono::milliseconds timeout, std::function<void()> expired) {
  using transfer_guard_detail::Watch;
  if (timeout.count() <= 0) return;
  auto watch = std::make_shared<Watch>();
  watch->clock.start();
  // The reply owns the timer: a reply deleted before it expires takes the timer with it. Bytes only
  // move the end later, so they are just noted; the timer, when it runs out, looks again.
  auto* timer = new QTimer(&reply);
  timer->setSingleShot(true);
  const auto touch = [watch] { watch->touch(); };
  QObject::connect(&reply, &QNetworkReply::metaDataChanged, timer, touch);
  QObject::connect(&reply, &QIODevice::readyRead, timer, touch);
  QObject::connect(&reply, &QNetworkReply::downloadProgress, timer, [watch](qint64 received, qint64) {
    watch->received = std::max(watch->received, received);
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
                     reply->abort();
                   });
  timer->start(int(std::min(limit, transfer_guard_detail::kLongestWaitMs)));
}
