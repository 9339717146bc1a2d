/*
 * Fetches the update feed, compares its version with the running one and passes the outcome to a
 * user driver. start() must accept the feed address before a check can run. Checks asked for by
 * the user and by the timer go through canCheckForUpdates() into check(), and finishCheck() ends
 * them. reply_ marks the running check, so there is one at a time, while the userInitiated flag
 * travels with the request and decides whether anything besides a newer version is shown.
 */
#include "app/app_updater_service.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <utility>

#include "app/decoders/update_feed.h"
#include "common/qt/settings.h"
#include "common/qt/transfer_guard.h"

namespace app_updater_service_detail {

// The name is compared first because QHostAddress parses only numeric addresses and looks nothing
// up. Any other host name gives a null address and so counts as not loopback.
bool isLoopback(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

}  // namespace app_updater_service_detail

void QelStandardUpdateUserDriver::showUpdateFound(const QString& version, const QString& currentVersion,
                                                  const QUrl& downloadPage) {
  QMessageBox box(QMessageBox::Information, QObject::tr("Tolvane Updates"),
                  QObject::tr("A new version of Tolvane is available."));
  box.setTextFormat(Qt::PlainText);
  box.setInformativeText(QObject::tr("Tolvane %1 is available; you have %2. Install it with your package "
                                     "manager, or get it from its download page.")
                             .arg(version, currentVersion));
  QPushButton* open = box.addButton(QObject::tr("Open Download Page"), QMessageBox::AcceptRole);
  box.addButton(QObject::tr("Later"), QMessageBox::RejectRole);
  box.setDefaultButton(open);
  box.exec();
  // exec() returns once the box is closed; Escape and Later leave a different button clicked, so
  // the browser opens only on the explicit choice.
  if (box.clickedButton() == open) QDesktopServices::openUrl(downloadPage);
}

void QelStandardUpdateUserDriver::showUpToDate(const QString& currentVersion) {
  QMessageBox box(QMessageBox::Information, QObject::tr("Tolvane Updates"), QObject::tr("You're up to date!"));
  box.setInformativeText(QObject::tr("Tolvane %1 is the newest version available.").arg(currentVersion));
  box.exec();
}

void QelStandardUpdateUserDriver::showCheckFailed() {
  QMessageBox box(QMessageBox::Warning, QObject::tr("Tolvane Updates"), QObject::tr("Update Error!"));
  box.setInformativeText(QObject::tr("An error occurred while checking for updates. Try again later."));
  box.exec();
}

QelFeedUpdateService::QelFeedUpdateService(Options options, QObject* parent)
    : QelUpdateService(parent),
      options_(std::move(options)),
      settings_(options_.settings ? options_.settings : &QelSettings::shared()),
      network_(new QNetworkAccessManager(this)),
      timer_(new QTimer(this)) {
  // The fallback is read once, here, so the application's version has to be set before the service
  // is constructed.
  if (options_.currentVersion.isEmpty()) options_.currentVersion = QCoreApplication::applicationVersion();
  if (!options_.userDriver) options_.userDriver = std::make_unique<QelStandardUpdateUserDriver>();
  // An https feed must not be followed to plain http.
  network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  timer_->setSingleShot(true);
  // A single-shot timer is already inactive when this runs, so schedule() can start it again for
  // the next day. If another check is still running, the background one is skipped and the next
  // attempt comes a full interval later.
  connect(timer_, &QTimer::timeout, this, [this] {
    checkInBackground();
    schedule();
  });
}

QelFeedUpdateService::~QelFeedUpdateService() {
  if (reply_) {
    // Disconnecting comes first because abort() emits finished() at once, which would otherwise
    // run finishCheck() on an object being destroyed.
    reply_->disconnect(this);
    reply_->abort();
  }
}

// Applied to the feed's own address and to the download page it names, so a feed cannot send the
// user to a plain http page. QUrl keeps schemes in lower case, so the exact comparisons also match
// an address typed as HTTPS.
bool QelFeedUpdateService::isAllowed(const QUrl& url) const {
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == QLatin1String("https")) return true;
  return options_.allowsLoopbackHttp && url.scheme() == QLatin1String("http") &&
         app_updater_service_detail::isLoopback(url.host());
}

bool QelFeedUpdateService::start() {
  // A repeated start succeeds without touching the timer. A failed one leaves started_ false,
  // which keeps canCheckForUpdates() false and schedule() from arming anything.
  if (started_) return true;
  const QUrl feed(options_.feedUrl, QUrl::StrictMode);
  if (options_.feedUrl.isEmpty() || !isAllowed(feed)) return false;
  feed_ = feed;
  started_ = true;
  if (automaticallyChecksForUpdates()) {
    // Started directly, since schedule() would put the first check a whole day away.
    timer_->start(kFirstAutomaticCheckMs);
  }
  return true;
}

bool QelFeedUpdateService::automaticallyChecksForUpdates() const {
  return settings_->boolValue(QString::fromLatin1(kAutomaticSettingKey), false);
}

void QelFeedUpdateService::setAutomaticallyChecksForUpdates(bool value) {
  if (value == automaticallyChecksForUpdates()) return;
  // The value is stored before schedule(), which reads it back from the settings, and the signal
  // comes last so that listeners see both the new value and the new timer state.
  settings_->setBool(QString::fromLatin1(kAutomaticSettingKey), value);
  schedule();
  Q_EMIT automaticallyChecksForUpdatesChanged();
}

bool QelFeedUpdateService::isAutomaticCheckScheduled() const { return timer_->isActive(); }

void QelFeedUpdateService::schedule() {
  if (!started_ || !automaticallyChecksForUpdates()) {
    // Also reached when the setting is changed before start(): the value is kept, but no timer
    // runs yet.
    timer_->stop();
  } else if (!timer_->isActive()) {
    // Only an idle timer is started; restarting an active one would push a first check due within
    // 60 seconds back by 24 hours.
    timer_->start(kAutomaticIntervalMs);
  }
}

void QelFeedUpdateService::checkForUpdates() {
  if (canCheckForUpdates()) check(true);
}

void QelFeedUpdateService::checkInBackground() {
  if (canCheckForUpdates()) check(false);
}

// Callers must have asked canCheckForUpdates() first: a second call during a check would replace
// reply_, and finishCheck() would then ignore the first reply.
void QelFeedUpdateService::check(bool userInitiated) {
  QNetworkRequest request(feed_);
  // Bypasses any cache, so that an old copy of the feed cannot hide a new release.
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  reply_ = network_->get(request);
  // The handlers below capture this pointer and not reply_, which may already be null or name a
  // later request when they run.
  QNetworkReply* reply = reply_;
  // A time-out ends the check as a failure like any other.
  qelGuardTransfer(*reply, std::chrono::milliseconds(options_.transferTimeoutMs), nullptr);
  // A feed is small; anything larger is not one.
  connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
    // Exactly kMaxBytes still passes. One byte more aborts, and the abort emits finished() with an
    // error, so the check ends as a failed one.
    if (received > qint64(QelUpdateFeed::kMaxBytes)) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, userInitiated] { finishCheck(reply, userInitiated); });
  // Emitted after reply_ is set, so that listeners asking canCheckForUpdates() get false.
  Q_EMIT canCheckForUpdatesChanged();
}

void QelFeedUpdateService::finishCheck(QNetworkReply* reply, bool userInitiated) {
  reply->deleteLater();
  if (reply != reply_) return;
  // Cleared before the signal below, so that listeners find that a check may start again.
  reply_ = nullptr;
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  std::optional<QelUpdateFeed> feed;
  // A reply without an HTTP status reads as 0 and fails here, as does any status but 200.
  if (reply->error() == QNetworkReply::NoError && status == 200) {
    // Reading one byte past the limit lets parse() see an oversized body as oversized, not as one
    // cut to the allowed length.
    const QByteArray bytes = reply->read(qint64(QelUpdateFeed::kMaxBytes) + 1);
    feed = QelUpdateFeed::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
  }
  Q_EMIT canCheckForUpdatesChanged();

  const QString current = options_.currentVersion;
  QUrl page;
  if (feed) page = QUrl(QString::fromStdString(feed->downloadUrl), QUrl::StrictMode);
  // Without a version of our own there is nothing to compare with.
  if (!feed || !isAllowed(page) || !qelParseVersion(current.toStdString())) {
    // A background check that fails stays silent; the timer tries again after its interval.
    if (userInitiated) options_.userDriver->showCheckFailed();
    return;
  }
  if (qelIsNewerVersion(feed->version, current.toStdString())) {
    options_.userDriver->showUpdateFound(QString::fromStdString(feed->version), current, page);
  } else if (userInitiated) {
    options_.userDriver->showUpToDate(current);
  }
}
