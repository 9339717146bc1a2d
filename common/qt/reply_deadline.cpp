#include "common/qt/reply_deadline.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkReply>

#include <utility>

void qelAbortAtDeadline(QNetworkReply& reply, std::chrono::milliseconds total, std::function<void()> expired) {
  // The reply is the timer's context: a reply deleted before its deadline takes the timer with it.
  QTimer::singleShot(total, &reply, [reply = QPointer<QNetworkReply>(&reply), expired = std::move(expired)] {
    if (!reply || reply->isFinished()) return;
    if (expired) expired();
    reply->abort();
  });
}
