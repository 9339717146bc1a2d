#include "common/qt/reply_cut_short.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

bool qelReplyCutShort(const QNetworkReply& reply, qint64 receivedBytes) {
  // These answers carry no body, whatever length they name (a 304 may name the stored one's).
  if (reply.operation() == QNetworkAccessManager::HeadOperation) return false;
  const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if ((status >= 100 && status < 200) || status == 204 || status == 304) return false;
  bool known = false;
  const qint64 announced = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
  return known && receivedBytes < announced;
}
