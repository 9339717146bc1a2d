/*
 * Carries out one HTTP exchange over QtNetwork and hands its outcome to `done`. The request's
 * headers and its file or body go into a Qt request; an idle guard, an overall timer and the
 * cancellation can each cut the reply short. A small shared state records a time-out, and the
 * finished handler turns that state and the reply into an answer or a failure. Timers, signals and
 * deferred deletion all depend on the calling thread's event loop.
 */
#include "nembrel/network_transport.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <algorithm>

#include "common/qt/transfer_guard.h"

namespace {

// Only the error's type and code: QNetworkReply::errorString() may hold the address.
QString failureSummary(QNetworkReply::NetworkError error) {
  return QStringLiteral("QNetworkReply::NetworkError (code %1)").arg(int(error));
}

std::chrono::milliseconds milliseconds(std::chrono::duration<double> duration) {
  // The cast cuts off fractions, so 0.0004 s would become 0 ms; zero and negative values are
  // raised to 1 ms as well.
  return std::max(std::chrono::milliseconds(1), std::chrono::duration_cast<std::chrono::milliseconds>(duration));
}

}  // namespace

std::chrono::seconds NetworkTransport::resourceTimeout(const QString& file) {
  const QFileInfo info(file);
  const qint64 size = info.exists() && info.isFile() ? info.size() : 0;
  // Whole-number division: 10 MiB is 10485760 / 32768 = 320 s, while 1 MiB gives 32 and is raised
  // to 60 s.
  return std::max(std::chrono::seconds(60), std::chrono::seconds(size / 32768));
}

void NetworkTransport::send(const NembrelHttpRequest& request, const std::optional<QString>& uploadFile,
                            std::shared_ptr<NembrelCancellation> cancellation, Completion done) {
  auto* manager = new QNetworkAccessManager;
  manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  manager->setCache(nullptr);

  QNetworkRequest qtRequest(request.url);
  for (const auto& [name, value] : request.headers) {
    // Qt writes the length itself; given through its own header it is not sent twice.
    if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
      qtRequest.setHeader(QNetworkRequest::ContentLengthHeader, value.toLongLong());
    else
      qtRequest.setRawHeader(name, value);
  }
  qtRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  qtRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  qtRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  // Manual keeps Qt from adding or storing cookies by itself, and on the next attribute from
  // reusing cached credentials.
  qtRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  qtRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  qtRequest.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);

  const std::chrono::milliseconds idle = milliseconds(request.timeout);
  std::chrono::milliseconds limit = idle;
  QNetworkReply* reply = nullptr;
  // A file takes precedence: with one given, request.body is not looked at.
  if (uploadFile) {
    // The manager is the file's parent, so the file stays open while the reply reads from it and
    // is deleted along with the manager.
    auto* file = new QFile(*uploadFile, manager);
    if (!file->open(QIODevice::ReadOnly)) {
      manager->deleteLater();
      // Reported from the event loop, so `done` does not run before send returns. The error code
      // is copied now because the file goes away with the manager.
      QTimer::singleShot(0, [done = std::move(done), error = file->error()] {
        done(TransportFailure{TransportFailure::Kind::other, QStringLiteral("QFileDevice::FileError (code %1)").arg(int(error))});
      });
      return;
    }
    // The time-out of the request then bounds each pause in the transfer; the file's size bounds the whole.
    limit = resourceTimeout(*uploadFile);
    reply = manager->sendCustomRequest(qtRequest, request.method, file);
  } else if (request.body) {
    reply = manager->sendCustomRequest(qtRequest, request.method, *request.body);
  } else {
    reply = manager->sendCustomRequest(qtRequest, request.method);
  }

  struct State {
    bool timedOut = false;
    bool finished = false;
  };
  auto state = std::make_shared<State>();
  // The callback only marks the time-out; the finished handler reads that mark to tell it from a
  // cancellation.
  qelGuardTransfer(*reply, idle, [state] { state->timedOut = true; });
  auto* timer = new QTimer(manager);
  timer->setSingleShot(true);
  // The mark has to be set before abort, which can emit finished immediately; set afterwards, the
  // time-out would be reported as cancelled.
  QObject::connect(timer, &QTimer::timeout, reply, [reply, state] {
    state->timedOut = true;
    reply->abort();
  });
  timer->start(limit);
  if (cancellation) {
    // The cancellation may outlive the reply; the QPointer turns null once the reply is deleted,
    // and a late cancel then does nothing.
    QPointer<QNetworkReply> guarded(reply);
    cancellation->onCancel([guarded] {
      if (guarded) guarded->abort();
    });
  }

  QObject::connect(reply, &QNetworkReply::finished, manager, [reply, manager, state, cancellation, done = std::move(done)] {
    if (state->finished) return;
    state->finished = true;
    if (cancellation) cancellation->onCancel({});
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    NembrelTransport::Result result;
    // The order of these tests matters. An abort by the timer also shows up as
    // OperationCanceledError, so the time-out comes first. Both come before the status, because a
    // reply aborted halfway through its body may already have status 200 and would otherwise pass
    // as an answer.
    if (state->timedOut || error == QNetworkReply::TimeoutError) {
      result = TransportFailure{TransportFailure::Kind::timedOut, failureSummary(QNetworkReply::TimeoutError)};
    } else if (error == QNetworkReply::OperationCanceledError) {
      result = TransportFailure{TransportFailure::Kind::cancelled, failureSummary(error)};
    } else if (status.isValid()) {
      // Qt marks 4xx and 5xx answers as errors too; they are answers all the same.
      std::vector<std::pair<QByteArray, QByteArray>> fields;
      // Lower-casing makes "Content-Type" and "content-type" the same name.
      for (const auto& [name, value] : reply->rawHeaderPairs()) fields.emplace_back(name.toLower(), value);
      // A later field overwrites an earlier one of the same name.
      std::reverse(fields.begin(), fields.end());
      // Of two fields with the same name, the one the reply listed first now comes last.
      result = TransportResponse(status.toLongLong(), fields, reply->readAll());
    } else {
      // Without an HTTP status there is no answer. If Qt names no error either, ProtocolFailure
      // stands in, so a failure never carries the code for NoError.
      result = TransportFailure{TransportFailure::Kind::other,
                                failureSummary(error == QNetworkReply::NoError ? QNetworkReply::ProtocolFailure : error)};
    }
    // Deletion is deferred because this code runs inside a signal of the reply; the result already
    // holds its own copy of the body.
    reply->deleteLater();
    manager->deleteLater();
    done(std::move(result));
  });
}
