/*
 * Sends the crash reports of earlier runs and prepares the file that a crash of this run would
 * fill. startCrashReporter() checks the configured address and without a usable one creates
 * nothing. Otherwise start() builds the one instance, whose constructor settles the folder and
 * installs the signal handlers before sendPendingReports() walks that folder. Replies arrive later
 * through the event loop, and inFlight_ counts them until the last one lets
 * pendingReportsHandled() out.
 */
#include "app/crash_reporter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <sys/file.h>
#include <unistd.h>

#include <memory>
#include <utility>

#include "app/application_info.h"
#include "app/crash_reporter_signals.h"
#include "common/qt/transfer_guard.h"

namespace crash_reporter_detail {

// Set by start() and cleared by the destructor, so shared() returns null rather than a dangling
// pointer once the application object has deleted its child.
QelCrashReporter* sharedReporter = nullptr;

const QString kFolderName = QStringLiteral("CrashReports");
const QString kSuffix = QStringLiteral(".crash");

// Numeric addresses are parsed; any host name other than localhost yields a null QHostAddress and
// is refused.
bool isLoopback(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

}  // namespace crash_reporter_detail

std::optional<QString> qelCrashReportingAddress(const std::optional<QelJsonValue>& value) {
  if (!value || !value->isString()) return std::nullopt;
  const QString text = QString::fromUtf8(value->text().data(), qsizetype(value->text().size()));
  const QUrl url(text, QUrl::StrictMode);
  if (text.isEmpty() || !url.isValid()) return std::nullopt;
  // The parser lower-cases the scheme it reports; the scheme as written must be "https" exactly.
  if (url.scheme() != QLatin1String("https") || !text.startsWith(QLatin1String("https:"))) return std::nullopt;
  // The right scheme is not enough: https:/report has one but names no server to post to.
  if (url.host().isEmpty()) return std::nullopt;
  return text;
}

void startCrashReporter() {
  const auto info = QelApplicationInfo::read();
  const auto address = qelCrashReportingAddress(QelApplicationInfo::value(info, QelApplicationInfo::kCrashReportingAddressKey));
  if (!address) return;
  // The lambda borrows address by reference, which holds because start() calls it before returning
  // and does not keep it.
  QelCrashReporter::start(
      [&](QelCrashReporter::Options& options) { qelConfigureCrashReporter(options, *address); });
}

void qelConfigureCrashReporter(QelCrashReporter::Options& options, const QString& address) {
  options.reportingAddress = address;
  options.sendsPersonalInformation = false;
  options.tracesPerformance = false;
  options.tracksNetworkRequests = false;
  options.capturesFailedRequests = false;
  options.tracksRuns = false;
  options.detectsHangs = false;
  // The switches above already default to false, but this one starts at 100 in Options.
  options.maximumBreadcrumbs = 0;
  // Must be set: sendPendingReports() skips an empty filter and would post the event as it was
  // read.
  options.eventFilter = qelCrashEventFilter;
}

QelCrashReporter::QelCrashReporter(Options options, Environment environment, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      environment_(std::move(environment)),
      network_(new QNetworkAccessManager(this)) {
  namespace d = crash_reporter_detail;
  // Settled before the handlers go in, because install() copies the version into a fixed buffer
  // for the handler.
  if (environment_.version.isEmpty()) environment_.version = QCoreApplication::applicationVersion();
  QString cache = environment_.cacheFolder;
  if (cache.isEmpty()) cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  folder_ = QDir(cache).filePath(d::kFolderName);
  // Reports hold stack traces of this user's process: private to the user.
  if (QDir().mkpath(folder_))
    QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // A 3xx answer ends the request where it is, so a report is never passed on to another host. Its
  // status counts as neither delivered nor refused, and the file stays for the next start.
  network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

  if (environment_.installsSignalHandlers) {
    // Time plus process id, such as 1000-42.crash, keeps runs started in the same millisecond
    // apart. install() opens with O_EXCL and would fail on a name already taken.
    const QString path = QDir(folder_).filePath(
        QStringLiteral("%1-%2%3").arg(QDateTime::currentMSecsSinceEpoch()).arg(::getpid()).arg(d::kSuffix));
    if (QelCrashReporterSignals::install(QFile::encodeName(path).toStdString(), environment_.version.toStdString()))
      ownReport_ = path;
  }
}

QelCrashReporter::~QelCrashReporter() {
  if (crash_reporter_detail::sharedReporter == this) crash_reporter_detail::sharedReporter = nullptr;
}

bool QelCrashReporter::start(const std::function<void(Options&)>& configure, Environment environment) {
  namespace d = crash_reporter_detail;
  // Never reset, so a second start is refused even after the first reporter has been destroyed.
  static bool started = false;
  if (started) return false;
  started = true;
  Options options;
  if (configure) configure(options);
  // Lives as long as the process.
  d::sharedReporter = new QelCrashReporter(std::move(options), std::move(environment), QCoreApplication::instance());
  d::sharedReporter->sendPendingReports();
  return true;
}

bool QelCrashReporter::start(const std::function<void(Options&)>& configure) {
  return start(configure, Environment{});
}

QelCrashReporter* QelCrashReporter::shared() { return crash_reporter_detail::sharedReporter; }

// Checked again here because the constructor accepts any Options, not just an address that passed
// qelCrashReportingAddress().
bool QelCrashReporter::mayPostTo(const QUrl& url) const {
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == QLatin1String("https")) return true;
  return environment_.allowsLoopbackHttp && url.scheme() == QLatin1String("http") &&
         crash_reporter_detail::isLoopback(url.host());
}

void QelCrashReporter::sendPendingReports() {
  namespace d = crash_reporter_detail;
  const QUrl address(options_.reportingAddress, QUrl::StrictMode);
  const bool canSend = mayPostTo(address);
  // Oldest first, so the cap favours the reports that have waited longest: of 25 valid ones, ten
  // are posted now and 15 stay.
  const QFileInfoList files = QDir(folder_).entryInfoList({QStringLiteral("*") + d::kSuffix},
                                                          QDir::Files | QDir::NoSymLinks, QDir::Time | QDir::Reversed);
  int sent = 0;
  for (const QFileInfo& info : files) {
    // This run's file is still empty, and empty files are deleted below; that would leave the
    // signal handler writing to a file no later run can find.
    if (info.absoluteFilePath() == QFileInfo(ownReport_).absoluteFilePath()) continue;
    // Shared so that the reply's callback keeps the file open after the loop moves on. The lock
    // taken below belongs to this open file, so another instance starting meanwhile cannot post
    // the same report. Each continue drops the last owner, which closes the file and releases the
    // lock.
    auto file = std::make_shared<QFile>(info.absoluteFilePath());
    if (!file->open(QIODevice::ReadOnly)) continue;
    // A run that is still alive holds its file's lock; its report is not ours to send.
    if (::flock(file->handle(), LOCK_EX | LOCK_NB) != 0) continue;
    const QByteArray bytes = file->read(kMaxReportBytes);
    auto event = QelCrashEvent::fromReportText(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (event && options_.eventFilter) event = options_.eventFilter(std::move(*event));
    if (!event) {
      // An empty file (a run that ended well), damage, or a dropped event: nothing to send.
      file->remove();
      continue;
    }
    // Tested only after parsing, so that empty and damaged files are cleared away even past the
    // cap or without a usable address.
    if (!canSend || sent >= kMaxReportsPerStart) continue;
    ++sent;
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const std::string body = event->json().jsonText();
    QNetworkReply* reply = network_->post(request, QByteArray(body.data(), qsizetype(body.size())));
    // A report that times out is not delivered and waits for the next start.
    qelGuardTransfer(*reply, std::chrono::milliseconds(environment_.transferTimeoutMs), nullptr);
    ++inFlight_;
    connect(reply, &QNetworkReply::finished, this, [this, reply, file] {
      reply->deleteLater();
      // Without an HTTP answer the attribute is invalid and toInt() gives 0, which lies in neither
      // range below, so the report is kept. A 400 deletes it, a 503 does not.
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      const bool delivered = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
      const bool refusedForGood = status >= 400 && status < 500 && status != 408 && status != 429;
      if (delivered || refusedForGood) file->remove();
      file->close();
      finishOne();
    });
  }
  // With nothing in flight the signal comes out during this call, so a listener has to connect
  // beforehand.
  if (inFlight_ == 0) Q_EMIT pendingReportsHandled();
}

void QelCrashReporter::finishOne() {
  if (--inFlight_ == 0) Q_EMIT pendingReportsHandled();
}
