#pragma once
// Crash reporting of our own. The start-up gate: the reporter runs only when the information file
// (application_info.h) holds, under "crashReportingAddress", text that parses as a URL whose scheme
// is "https" and which has a host; otherwise nothing is installed and nothing is ever sent.
//
// Once started, the reporter installs the fatal-signal handlers (crash_reporter_signals.h) that
// write this run's report into <cache>/CrashReports/, then sends the reports that earlier runs left
// there: each one is read, passed through the event filter (which strips the user and the request)
// and POSTed as JSON (crash_report.h) to the reporting address. A report that was delivered, or
// that the server refused for good (a 4xx answer other than 408 and 429), or that the filter
// dropped, or that is not a report, is deleted; one that could not be delivered waits for the next
// start. The report of a run that is still alive (its file is locked) is left alone.
//
// The reporter collects nothing else: no personal information, performance traces, network
// requests, failed requests, run tracking, hangs or breadcrumbs; the start-up states each of those
// as off all the same, so a later collector has to honour them.
//
// Main thread only, apart from the signal handlers.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <memory>
#include <optional>

#include "app/crash_report.h"
#include "common/json_value.h"

class QNetworkAccessManager;

class QelCrashReporter : public QObject {
  Q_OBJECT

 public:
  struct Options {
    QString reportingAddress;  // the text as read, passed on unchanged
    bool sendsPersonalInformation = false;
    bool tracesPerformance = false;
    bool tracksNetworkRequests = false;
    bool capturesFailedRequests = false;
    bool tracksRuns = false;
    bool detectsHangs = false;
    int maximumBreadcrumbs = 100;
    // Each event passes through it before it is sent; nothing means the event is dropped.
    std::function<std::optional<QelCrashEvent>(QelCrashEvent)> eventFilter;
  };

  struct Environment {
    QString cacheFolder;  // empty: QStandardPaths::CacheLocation
    QString version;      // empty: QCoreApplication::applicationVersion()
    bool installsSignalHandlers = true;
    // Tests only: also send to plain http on the loopback interface.
    bool allowsLoopbackHttp = false;
    // Each report's request time-out (common/qt/transfer_guard.h); tests shorten it.
    int transferTimeoutMs = kTransferTimeoutMs;
  };

  static constexpr qint64 kMaxReportBytes = 1024 * 1024;
  static constexpr int kMaxReportsPerStart = 10;
  static constexpr int kTransferTimeoutMs = 30'000;

  QelCrashReporter(Options options, Environment environment, QObject* parent = nullptr);
  ~QelCrashReporter() override;

  // Starts the process's one reporter with the options the callback sets; false (and nothing
  // done) when one was started already.
  static bool start(const std::function<void(Options&)>& configure, Environment environment);
  static bool start(const std::function<void(Options&)>& configure);
  // The started reporter, or null.
  static QelCrashReporter* shared();

  const Options& options() const { return options_; }
  // <cache>/CrashReports
  QString reportsFolder() const { return folder_; }
  // This run's report file, when the handlers are installed.
  const QString& ownReportPath() const { return ownReport_; }

  // Sends the reports earlier runs left (see above). pendingReportsHandled() follows once every
  // one of them has been answered or given up.
  void sendPendingReports();
  int reportsInFlight() const { return inFlight_; }

 Q_SIGNALS:
  void pendingReportsHandled();

 private:
  bool mayPostTo(const QUrl& url) const;
  void finishOne();

  Options options_;
  Environment environment_;
  QString folder_;
  QString ownReport_;
  QNetworkAccessManager* network_;
  int inFlight_ = 0;
};

// The start-up gate: the reporting address when `value` is text that parses as a URL with the
// scheme "https" (as the URL parser reports it) and a host; otherwise nothing.
std::optional<QString> qelCrashReportingAddress(const std::optional<QelJsonValue>& value);

// What the start-up sets, whatever the options held before: the address, every collection off, no
// breadcrumbs and the event filter that strips the user and the request.
void qelConfigureCrashReporter(QelCrashReporter::Options& options, const QString& address);

// Reads the information file and starts the reporter when the gate lets the address through, with
// every collection switched off and the event filter installed. Silent in every case.
void startCrashReporter();
