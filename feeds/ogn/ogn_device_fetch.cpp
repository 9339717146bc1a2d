#include "feeds/ogn/ogn_device_fetch.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <cmath>
#include <memory>

QelOgnDeviceDatabase::Response qelOgnDeviceFetch(const QelOgnDeviceDatabase::Request& request) {
  using Response = QelOgnDeviceDatabase::Response;
  const QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
  if (!url.isValid()) return Response{Response::Outcome::failed, 0, {}, {}, "Invalid URL"};

  QNetworkAccessManager network;
  network.setCookieJar(nullptr);
  network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkRequest qRequest(url);
  for (const auto& [name, value] : request.headers)
    qRequest.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  if (request.timeoutSeconds > 0)
    qRequest.setTransferTimeout(int(std::lround(request.timeoutSeconds * 1000)));
  qRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  qRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  qRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  qRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

  std::unique_ptr<QNetworkReply> reply(network.get(qRequest));
  std::string body;
  bool tooLarge = false;
  QEventLoop loop;
  QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] {
    const QByteArray chunk = reply->readAll();
    if (body.size() + size_t(chunk.size()) > QelOgnDeviceDatabase::kMaxBodyBytes) {
      tooLarge = true;
      reply->abort();
      return;
    }
    body.append(chunk.constData(), size_t(chunk.size()));
  });
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // A reader that stops does not wait out a slow download: it asks, and the request is aborted.
  QTimer cancelCheck;
  if (request.cancelled) {
    QObject::connect(&cancelCheck, &QTimer::timeout, [&] {
      if (request.cancelled->load()) reply->abort();
    });
    cancelCheck.start(50);
  }
  if (!reply->isFinished() && !(request.cancelled && request.cancelled->load())) loop.exec();
  if (!reply->isFinished()) reply->abort();
  if (!tooLarge && reply->isOpen()) {
    const QByteArray rest = reply->readAll();
    body.append(rest.constData(), size_t(rest.size()));
  }

  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const auto error = reply->error();
  if (tooLarge) return Response{Response::Outcome::failed, 0, {}, {}, "Response too large"};
  if (!status.isValid()) {
    if (error == QNetworkReply::OperationCanceledError)
      return Response{Response::Outcome::cancelled, 0, {}, {}, {}};
    return Response{Response::Outcome::failed, 0, {}, {}, reply->errorString().toStdString()};
  }
  Response response;
  response.status = status.toInt();
  response.body = std::move(body);
  if (reply->hasRawHeader("Retry-After"))
    response.retryAfter = reply->rawHeader("Retry-After").toStdString();
  return response;
}
