#pragma once
// The application's one updater object: it starts the update service once per process, mirrors
// the service's two states (whether a check may start now, whether it checks automatically) into
// fields with change signals, keeps a fixed message when the service fails to start, and carries
// out the user's request for a check. QelUpdateCommands (app_updater_commands.h) puts its two
// menu items into the application menu; the Settings window uses the same shared object.
//
// States: not started (no service, no error), running (service set), failed (startupError set).
// A failed start is not retried and its message stays for the life of the process; it is shown as
// the "Tolvane Updates" alert when the user asks for a check. A build without an update feed fails
// with a message of its own, since restarting cannot help there.
//
// Main thread only. The service's change signals reach refresh() through a queued call that is
// dropped when the updater is gone.

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

#include "common/json_value.h"

class QelUpdateService;

class QelUpdater : public QObject {
  Q_OBJECT

 public:
  // Null: this build names no update feed, so there is no service to start.
  using ServiceFactory = std::function<std::unique_ptr<QelUpdateService>()>;
  // Shows a modal alert (message, informative text, one default button) and returns when it closes.
  using AlertPresenter = std::function<void(const QString& text, const QString& informativeText)>;

  static const QString kStartupErrorText;  // "The update service could not start. Restart Tolvane and try again."
  // The start-up error of a build without an update feed, which no restart mends.
  static const QString kNoFeedText;
  static const QString kAlertTitle;  // "Tolvane Updates"

  // The process's updater over the feed service of the information file; made on first use.
  static QelUpdater& shared();
  // The feed service of an information file's "updateFeedUrl"; null when the file names none.
  static std::unique_ptr<QelUpdateService> feedService(const std::optional<QelJsonValue>& information);

  explicit QelUpdater(ServiceFactory factory, QObject* parent = nullptr);
  ~QelUpdater() override;

  // Creates and starts the service; does nothing once it ran (successfully or not).
  void start();
  // The user's request for a check: brings the application forward, then shows the failure alert
  // after a failed start, or starts a check when one may start; otherwise nothing more.
  void checkNow();
  // Asks the service to check automatically or not; nothing without a service or when it
  // already has that value.
  void setAutomaticallyChecks(bool value);
  // Copies the service's two states into the mirrored fields (false without a service).
  void refresh();

  bool automaticallyChecks() const { return automaticallyChecks_; }
  bool canCheckForUpdates() const { return canCheckForUpdates_; }
  const std::optional<QString>& startupError() const { return startupError_; }
  QelUpdateService* service() const { return service_.get(); }

  // Tests and embedders: how the alert is shown and how the application comes forward.
  void setAlertPresenter(AlertPresenter presenter) { alert_ = std::move(presenter); }
  void setActivator(std::function<void()> activator) { activate_ = std::move(activator); }

 Q_SIGNALS:
  // Each only when the value really changes.
  void automaticallyChecksChanged();
  void canCheckForUpdatesChanged();
  void startupErrorChanged();

 private:
  void setAutomaticallyChecksField(bool value);
  void setCanCheckForUpdatesField(bool value);

  ServiceFactory factory_;
  std::unique_ptr<QelUpdateService> service_;
  bool automaticallyChecks_ = false;
  bool canCheckForUpdates_ = false;
  std::optional<QString> startupError_;
  AlertPresenter alert_;
  std::function<void()> activate_;
};
