#pragma once
// The update service that QelUpdater drives, and its Linux form.
//
// Linux installs come from the package manager, so the service never downloads, installs or runs
// anything: it reads the update feed (update_feed.h) over https, and when the feed names a later
// version than the running one, its user driver tells the user and offers to open the feed's
// download page in the system browser (https pages only).
//
// States: not started; started (a check may start); checking (no check may start until it ends).
// A start fails when the feed address is not an https URL with a host (an empty address included);
// a failed service stays unusable. Automatic checking is the user's setting
// "automaticallyChecksForUpdates" (off unless the user turns it on): while on, the service checks
// a minute after it starts and every day after that, and tells the user only about a newer version.
// A check the user asked for also reports "up to date" and failures.
//
// Main thread only; the change signals are emitted there.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QelSettings;

class QelUpdateService : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // True when the service runs; a service whose start failed must not be used again.
  virtual bool start() = 0;
  virtual bool automaticallyChecksForUpdates() const = 0;
  virtual void setAutomaticallyChecksForUpdates(bool value) = 0;
  // Whether a check the user asks for may start now.
  virtual bool canCheckForUpdates() const = 0;
  // A check the user asked for; the service's user driver shows its outcome.
  virtual void checkForUpdates() = 0;

 Q_SIGNALS:
  void automaticallyChecksForUpdatesChanged();
  void canCheckForUpdatesChanged();
};

// How the outcome of a check reaches the user.
class QelUpdateUserDriver {
 public:
  virtual ~QelUpdateUserDriver() = default;
  virtual void showUpdateFound(const QString& version, const QString& currentVersion, const QUrl& downloadPage) = 0;
  virtual void showUpToDate(const QString& currentVersion) = 0;
  virtual void showCheckFailed() = 0;
};

// Message boxes; "Open Download Page" hands the page to the system browser.
class QelStandardUpdateUserDriver : public QelUpdateUserDriver {
 public:
  void showUpdateFound(const QString& version, const QString& currentVersion, const QUrl& downloadPage) override;
  void showUpToDate(const QString& currentVersion) override;
  void showCheckFailed() override;
};

class QelFeedUpdateService : public QelUpdateService {
  Q_OBJECT

 public:
  static constexpr char kAutomaticSettingKey[] = "automaticallyChecksForUpdates";
  static constexpr int kFirstAutomaticCheckMs = 60'000;
  static constexpr int kAutomaticIntervalMs = 24 * 60 * 60 * 1000;
  static constexpr int kTransferTimeoutMs = 30'000;

  struct Options {
    QString feedUrl;         // the information file's "updateFeedUrl"
    QString currentVersion;  // empty: QCoreApplication::applicationVersion()
    QelSettings* settings = nullptr;  // null: QelSettings::shared()
    std::unique_ptr<QelUpdateUserDriver> userDriver;  // null: QelStandardUpdateUserDriver
    // Tests only: a plain-http feed (and download page) on the loopback interface.
    bool allowsLoopbackHttp = false;
    // The feed request's time-out (common/qt/transfer_guard.h); tests shorten it.
    int transferTimeoutMs = kTransferTimeoutMs;
  };

  explicit QelFeedUpdateService(Options options, QObject* parent = nullptr);
  ~QelFeedUpdateService() override;

  bool start() override;
  bool automaticallyChecksForUpdates() const override;
  void setAutomaticallyChecksForUpdates(bool value) override;
  bool canCheckForUpdates() const override { return started_ && !reply_; }
  void checkForUpdates() override;

  // The scheduled check, as the automatic timer runs it (quiet unless a newer version is found).
  void checkInBackground();
  bool isAutomaticCheckScheduled() const;

 private:
  void check(bool userInitiated);
  void finishCheck(QNetworkReply* reply, bool userInitiated);
  void schedule();
  bool isAllowed(const QUrl& url) const;

  Options options_;
  QelSettings* settings_;
  QUrl feed_;
  bool started_ = false;
  QNetworkAccessManager* network_;
  QNetworkReply* reply_ = nullptr;
  QTimer* timer_;
};
