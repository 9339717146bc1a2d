/*
 * Runs an update service made by a factory and keeps copies of its two flags for the interface to
 * read. start() takes the service over only once it has started, then refresh() copies the flags
 * through setters that signal only real changes. Requests from the user go to the service itself,
 * not to the copies, and reach it only after a successful start().
 */
#include "app/app_updater.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <utility>

#include "app/app_updater_service.h"
#include "app/application_info.h"

const QString QelUpdater::kStartupErrorText =
    QStringLiteral("The update service could not start. Restart Tolvane and try again.");
const QString QelUpdater::kNoFeedText =
    QStringLiteral("This build of Tolvane has no update feed, so it can't check for updates.");
const QString QelUpdater::kAlertTitle = QStringLiteral("Tolvane Updates");

namespace app_updater_detail {

void showAlert(const QString& text, const QString& informativeText) {
  QMessageBox box(QMessageBox::Warning, QelUpdater::kAlertTitle, text);
  box.setInformativeText(informativeText);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

void bringApplicationForward() {
  QWidget* window = QApplication::activeWindow();
  // With no active window, the first visible main window found is used; if there is none, nothing
  // is raised.
  if (!window) {
    for (QWidget* candidate : QApplication::topLevelWidgets()) {
      if (candidate->isVisible() && qobject_cast<QMainWindow*>(candidate)) {
        window = candidate;
        break;
      }
    }
  }
  if (!window) return;
  window->raise();
  window->activateWindow();
}

}  // namespace app_updater_detail

QelUpdater& QelUpdater::shared() {
  // Made once, kept for the life of the process.
  static QelUpdater* instance = new QelUpdater([] { return feedService(QelApplicationInfo::read()); });
  return *instance;
}

std::unique_ptr<QelUpdateService> QelUpdater::feedService(const std::optional<QelJsonValue>& information) {
  const auto feed = QelApplicationInfo::value(information, QelApplicationInfo::kUpdateFeedUrlKey);
  // A missing key, a value that is not a string and an empty string all give null, which start()
  // reports as kNoFeedText.
  if (!feed || !feed->isString() || feed->text().empty()) return nullptr;
  QelFeedUpdateService::Options options;
  options.feedUrl = QString::fromUtf8(feed->text().data(), qsizetype(feed->text().size()));
  return std::make_unique<QelFeedUpdateService>(std::move(options));
}

QelUpdater::QelUpdater(ServiceFactory factory, QObject* parent)
    : QObject(parent),
      factory_(std::move(factory)),
      alert_(app_updater_detail::showAlert),
      activate_(app_updater_detail::bringApplicationForward) {}

QelUpdater::~QelUpdater() = default;

void QelUpdater::start() {
  if (service_ || startupError_) return;
  std::unique_ptr<QelUpdateService> service = factory_ ? factory_() : nullptr;
  if (!service || !service->start()) {
    // The service is released; only the fact of the failure is kept.
    startupError_ = service ? kStartupErrorText : kNoFeedText;
    // Destroyed before the signal, so handlers never run while the failed service still exists.
    service.reset();
    Q_EMIT startupErrorChanged();
    return;
  }
  service_ = std::move(service);
  // Called directly, so the flags are already right when start() returns.
  refresh();
  // The service may announce changes from deep inside its own work; the mirror catches up on a
  // later turn of the event loop, and not at all once this object is gone.
  connect(service_.get(), &QelUpdateService::automaticallyChecksForUpdatesChanged, this, &QelUpdater::refresh,
          Qt::QueuedConnection);
  connect(service_.get(), &QelUpdateService::canCheckForUpdatesChanged, this, &QelUpdater::refresh,
          Qt::QueuedConnection);
}

void QelUpdater::refresh() {
  setAutomaticallyChecksField(service_ ? service_->automaticallyChecksForUpdates() : false);
  setCanCheckForUpdatesField(service_ ? service_->canCheckForUpdates() : false);
}

void QelUpdater::checkNow() {
  // Comes first because the alert is modal and holds up this method until it is closed.
  if (activate_) activate_();
  if (startupError_) {
    if (alert_) alert_(kAlertTitle, *startupError_);
    return;
  }
  // Asks the service, since the copied flag can lag behind until a queued refresh() has run.
  if (service_ && service_->canCheckForUpdates()) service_->checkForUpdates();
}

void QelUpdater::setAutomaticallyChecks(bool value) {
  if (!service_) return;
  if (service_->automaticallyChecksForUpdates() == value) return;
  service_->setAutomaticallyChecksForUpdates(value);
  // Updates the copy at once; a refresh() queued by the service's own signal then finds equal
  // values and emits nothing.
  refresh();
}

void QelUpdater::setAutomaticallyChecksField(bool value) {
  if (automaticallyChecks_ == value) return;
  // Stored before the signal, so handlers that read the flag get the new value.
  automaticallyChecks_ = value;
  Q_EMIT automaticallyChecksChanged();
}

void QelUpdater::setCanCheckForUpdatesField(bool value) {
  if (canCheckForUpdates_ == value) return;
  canCheckForUpdates_ = value;
  Q_EMIT canCheckForUpdatesChanged();
}
