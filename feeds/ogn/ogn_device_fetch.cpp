#include "feeds/ogn/ogn_device_fetch.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/qt/reply_cut_short.h"
#include "common/qt/transfer_guard.h"

namespace ogn_device_fetch_detail {

using Response = QelOgnDeviceDatabase::Response;

// One request in flight: its own client, the body read so far, and the check of the cancel flag.
// Asked to, it deletes itself once it has answered.
class Exchange final : public QObject {
 public:
  Exchange(const QelOgnDeviceDatabase::Request& request, std::function<void(Response)> done, bool deletesItself)
      : done_(std::move(done)), cancelled_(request.cancelled), deletesItself_(deletesItself) {
    network_.setCookieJar(nullptr);
    network_.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  }

  void start(const QUrl& url, const QelOgnDeviceDatabase::Request& request) {
    QNetworkRequest qRequest(url);
    for (const auto& [name, value] : request.headers)
      qRequest.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    qRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    qRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    qRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    qRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    reply_ = network_.get(qRequest);
    reply_->setParent(this);
    // A server that trickles the database must not keep the download (and the reader waiting on
    // it) for ever, nor may a large one on a slow link be cut.
    qelGuardTransfer(*reply_, std::chrono::milliseconds(std::lround(request.timeoutSeconds * 1000)),
                     [this] { timedOut_ = true; });
    connect(reply_, &QNetworkReply::readyRead, this, [this] { readChunk(); });
    connect(reply_, &QNetworkReply::finished, this, [this] { finish(); });
    // A reader that stops does not wait out a slow download: it asks, and the request is aborted.
    if (cancelled_) {
      connect(&cancelCheck_, &QTimer::timeout, this, [this] { cancelIfAsked(); });
      cancelCheck_.start(50);
      cancelIfAsked();
    }
  }

 private:
  void cancelIfAsked() {
    if (cancelled_->load() && !reply_->isFinished()) reply_->abort();
  }

  void readChunk() {
    const QByteArray chunk = reply_->readAll();
    if (body_.size() + size_t(chunk.size()) > QelOgnDeviceDatabase::kMaxBodyBytes) {
      tooLarge_ = true;
      reply_->abort();
      return;
    }
    body_.append(chunk.constData(), size_t(chunk.size()));
  }

  void finish() {
    if (answered_) return;
    answered_ = true;
    cancelCheck_.stop();
    if (!tooLarge_ && reply_->isOpen()) readChunk();
    auto done = std::move(done_);
    const Response response = this->response();
    if (deletesItself_) deleteLater();
    if (done) done(response);
  }

  Response response() {
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply_->error();
    if (tooLarge_) return Response{Response::Outcome::failed, 0, {}, {}, "Response too large"};
    if (timedOut_) return Response{Response::Outcome::failed, 0, {}, {}, "Timed out"};
    // A stop that was asked for is no failure, however much of the answer had come.
    if (error == QNetworkReply::OperationCanceledError)
      return Response{Response::Outcome::cancelled, 0, {}, {}, {}};
    // Errors below 200 are the transport's: a transfer that ended in one (a connection closed short
    // of the announced length among them) is no answer, whatever status came before it. The others
    // come with the status that explains them.
    if (!status.isValid() || (error != QNetworkReply::NoError && int(error) < 200))
      return Response{Response::Outcome::failed, 0, {}, {}, reply_->errorString().toStdString()};
    if (qelReplyCutShort(*reply_, qint64(body_.size())))
      return Response{Response::Outcome::failed, 0, {}, {}, "Connection closed before the whole answer arrived"};
    Response response;
    response.status = status.toInt();
    response.body = std::move(body_);
    if (reply_->hasRawHeader("Retry-After")) response.retryAfter = reply_->rawHeader("Retry-After").toStdString();
    return response;
  }

  QNetworkAccessManager network_;
  QNetworkReply* reply_ = nullptr;
  std::function<void(Response)> done_;
  std::shared_ptr<const std::atomic<bool>> cancelled_;
  QTimer cancelCheck_;
  std::string body_;
  const bool deletesItself_;
  bool tooLarge_ = false;
  bool timedOut_ = false;
  bool answered_ = false;
};

// The URL of a request, or nothing when it is unusable.
std::optional<QUrl> requestUrl(const QelOgnDeviceDatabase::Request& request) {
  const QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}

const Response kInvalidUrl{Response::Outcome::failed, 0, {}, {}, "Invalid URL"};

}  // namespace ogn_device_fetch_detail

void qelOgnDeviceFetchAsync(const QelOgnDeviceDatabase::Request& request,
                            std::function<void(QelOgnDeviceDatabase::Response)> done) {
  namespace detail = ogn_device_fetch_detail;
  const auto url = detail::requestUrl(request);
  if (!url) {
    if (done) done(detail::kInvalidUrl);
    return;
  }
  (new detail::Exchange(request, std::move(done), true))->start(*url, request);
}

QelOgnDeviceDatabase::Response qelOgnDeviceFetch(const QelOgnDeviceDatabase::Request& request) {
  namespace detail = ogn_device_fetch_detail;
  const auto url = detail::requestUrl(request);
  if (!url) return detail::kInvalidUrl;
  std::optional<QelOgnDeviceDatabase::Response> answer;
  QEventLoop loop;
  detail::Exchange exchange(request,
                            [&](QelOgnDeviceDatabase::Response response) {
                              answer = std::move(response);
                              loop.quit();
                            },
                            false);
  exchange.start(*url, request);
  if (!answer) loop.exec();
  return std::move(*answer);
}
