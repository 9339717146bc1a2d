#pragma once
// The history facade: the one object through which the application reaches the history.
//
// The world puts what it hears into the facade's inbox (reports, records, events, source lists,
// forget requests, message attachments, raw lines); every 30 s a timer on the write queue
// "QelHistory.recorder" hands the whole inbox to the recorder, which writes it in one transaction.
// The inbox is bounded (history_inbox.h): once it is full the batch runs early, and until the
// recorder has taken it the facade says the inbox is full, so that the world stops taking reports
// from its readers (whose hand-overs then hold the peers back) instead of dropping any. While the
// recorder itself holds an inbox's worth that it could not write (a failed batch waiting for its
// retry), batches leave the inbox where it is, so a full disk holds intake back the same way.
// Nothing here ever waits for the recorder to take the inbox.
// Views read through the facade on its read queue "QelHistory.reader" and change the history
// settings through it. The facade publishes the recorder's status and damaged-file location back
// on the main thread, where views observe them through the change signals.
//
// Threads: every member function runs on the main thread (the QCoreApplication's). All recorder
// work runs on the write queue, all reader work on the read queue; the open step is queued before any batch, so it
// precedes them. Results of reads come back through callbacks on the main thread; a callback of a
// facade that is gone is never called.
//
// Finishing (quit, last window closed, SIGTERM/SIGINT at logout): finish() stops intake, closes
// the read connection, writes the last batch, truncates the write-ahead log and closes the file,
// and answers on the main thread, which stays free meanwhile. The application calls it on every
// way out and quits once it has answered.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "common/date.h"
#include "common/internet_conditions.h"
#include "common/mercator_projection.h"
#include "common/serial_queue.h"
#include "common/timer.h"
#include "common/uuid.h"
#include "history/history_inbox.h"
#include "history/history_item.h"
#include "history/history_reader.h"
#include "history/history_recorder.h"
#include "history/history_recorder_privacy.h"
#include "history/history_status.h"
#include "history/qt/activity_holding.h"
#include "history/qt/login_item.h"
#include "history/qt/login_item_state.h"
#include "history/qt/power_source.h"
#include "history/qt/recording_activity.h"
#include "model/source_config.h"

class QelSettings;

class QelHistory : public QObject {
  Q_OBJECT

 public:
  // Settings keys, exactly as stored.
  static constexpr const char* kRecordHistoryKey = "recordHistory";
  static constexpr const char* kKeepHistoryDaysKey = "keepHistoryDays";
  static constexpr const char* kKeepMacAwakeKey = "keepMacAwakeWhileRecording";
  static constexpr const char* kKeepScreenOnKey = "keepScreenOnWhileRecording";

  // What the facade is made with. The standard environment is the application's; tests give
  // their own folder, settings file, clock and fakes of the platform services.
  struct Environment {
    // The History folder given to the recorder.
    std::filesystem::path directory;
    // The previous version's data store, imported once by the recorder's open.
    std::optional<std::filesystem::path> dataStore;
    // The settings store; null means QelSettings::shared().
    QelSettings* settings = nullptr;
    std::shared_ptr<QelClock> clock = QelSystemClock::shared();
    // The recording activity is made when both are given.
    std::shared_ptr<QelActivityHolding> activities;
    std::shared_ptr<QelPowerSource> power;
    // None: the login item's state is unavailable.
    std::unique_ptr<QelLoginItem> loginItem;
    std::shared_ptr<QelInternetConditions> conditions = QelInternetConditions::shared();
    // The OGN device database as the privacy sweep and the reader see it; none: gliders are
    // recorded and shown as heard, and no sweep runs.
    std::shared_ptr<QelHistoryGliderDevices> devices;
    // When the device database was last downloaded (read under its lock); none: never.
    std::function<std::optional<QelDate>()> devicesDownloaded;
    // Free space of the History folder's volume; empty: the recorder's own probe.
    QelHistoryRecorder::FreeSpaceProbe freeSpace;
    // The local calendar of the recorder; none: the system's time zone.
    std::optional<QelHistoryCalendar> calendar;
    std::string appVersion;
    double batchInterval = 30;
    // The inbox's limits (tests lower them).
    size_t inboxItemLimit = QelHistoryInbox::kItemLimit;
    size_t inboxByteLimit = QelHistoryInbox::kByteLimit;

    // <AppDataLocation>/History (the temporary folder's "History" without one), the documents
    // folder's DataStore/DataStore.sqlite, the shared settings, the system clock, logind and
    // UPower over the system bus, the XDG autostart entry and the application's version.
    static Environment standard();
  };

  // The process's one instance over the standard environment, made on first use on the main
  // thread and never destroyed.
  static QelHistory& shared();
  // Adds to the standard environment of the shared history before its first use: the
  // application gives what lives in the layers above (the OGN device database). False, and
  // nothing changes, once the shared history exists.
  static bool configureShared(std::function<void(Environment&)> configure);

  explicit QelHistory(Environment environment, QObject* parent = nullptr);
  // Stops the timer and the queues (queued work still runs) and closes what is open, without a
  // final batch: call finish() first.
  ~QelHistory() override;

  QelHistory(const QelHistory&) = delete;
  QelHistory& operator=(const QelHistory&) = delete;

  // Observable state ------------------------------------------------------------------------------

  const QelHistoryStatus& status() const { return status_; }
  const std::optional<std::filesystem::path>& damagedFile() const { return damagedFile_; }
  // What importing the previous version's store did at opening; nothing when there was nothing to
  // import or it had been done before.
  const std::optional<QelHistoryImport::Result>& importResult() const { return importResult_; }
  QelLoginItemState loginItemState() const { return loginItemState_; }
  const std::optional<QString>& loginItemError() const { return loginItemError_; }
  bool isKeepingScreenOn() const { return isKeepingScreenOn_; }

  const std::filesystem::path& directory() const { return directory_; }
  const std::optional<std::filesystem::path>& dataStore() const { return dataStore_; }
  // The inbox (appended on the main thread only).
  const std::shared_ptr<QelHistoryInbox>& inbox() const { return inbox_; }
  // The inbox reached a limit and the recorder has not yet taken it: whoever feeds the history
  // should hold its intake back until this is false again (inboxFullChanged).
  bool isInboxFull() const { return inboxFull_; }
  bool isAccepting() const { return isAccepting_; }
  bool isDeleting() const { return isDeleting_; }
  bool isOpened() const { return openState_ != OpenState::notOpened; }
  // The time handed to every recorder call: ms since 1970, truncated toward zero.
  int64_t clockMillis() const;

  // The two serial queues and the running batch timer (none while stopped). Tests drive time
  // with a manual clock and wait on these.
  QelSerialQueue& writeQueue() const { return *writeQueue_; }
  QelSerialQueue& readQueue() const { return *readQueue_; }
  const std::shared_ptr<QelTimer>& batchTimer() const { return timer_; }
  // The recorder and the reader, to be touched only on their queues.
  QelHistoryRecorder& recorder() const { return *recorder_; }
  QelHistoryReader& reader() const { return *reader_; }

  // Intake (main thread): each builds one item and appends it, when its condition holds --------

  // While accepting.
  void addReport(QelHistoryReport report);
  // While accepting; the track is stored without its waypoints.
  void addRecord(const QelTrack& track);
  // While accepting and recording events, unless the event's source is left out of recording.
  void addEvent(QelHistoryEvent event);
  void addEvents(std::vector<QelHistoryEvent> events);
  // While accepting, when there are messages: ties the events of these link keys to the sighting
  // of the aircraft `sender`, at the current time.
  void attach(std::vector<QelUuid> messages, std::string sender);
  // While accepting and recording events, for a recorded receiver source (never an internet one).
  void addRawLine(std::vector<uint8_t> line, QelDate time, const QelNetworkConfig& config);
  // While accepting.
  void forget(std::string sender, QelTrackKind kind);
  // Always updates the left-out sources, the configs and the recording activity; appends the
  // source list while accepting.
  void setSources(const std::vector<QelNetworkConfig>& configs);

  // Life cycle --------------------------------------------------------------------------------------

  // Opens the history once per process: the open step runs on the write queue, then the status
  // is published, the batch timer started and, when the device database is newer than the last
  // privacy sweep, a sweep of every glider begun. Returns at once.
  void open(const std::vector<QelNetworkConfig>& configs, bool internetSourcesOn);
  // Stops intake at once; then, on the queues and without holding the main thread, waits for
  // opening, closes the read connection, writes the last batch, truncates the log and closes the
  // file. Status becomes closed and `done` runs on the main thread when all that is over. A call
  // while finishing runs its `done` when that finish ends; a call after it, at once.
  void finish(std::function<void()> done);
  bool isFinished() const { return finishState_ == FinishState::finished; }

  // Settings and maintenance (history_settings.cpp) ---------------------------------------------------

  // "recordHistory", true when absent or not a bool.
  bool recordHistory() const;
  // "keepHistoryDays": 0, 7, 30, 90 or 365 as stored; 30 when absent or anything else.
  int keepHistoryDays() const;
  // "keepMacAwakeWhileRecording", true when absent or not a bool.
  bool keepMacAwakeWhileRecording() const;
  // "keepScreenOnWhileRecording", false when absent or not a bool.
  bool keepScreenOnWhileRecording() const;

  void setRecordHistory(bool on);
  void setKeepHistoryDays(int days);
  void setKeepMacAwakeWhileRecording(bool on);
  void setKeepScreenOnWhileRecording(bool on);
  // The internet-sources switch; nothing when unchanged.
  void setInternetSourcesOn(bool on);
  bool internetSourcesOn() const { return internetSourcesOn_; }

  // Hands the retention settings to the recorder and lets it purge (forced check); nothing before
  // open().
  void applyRetention();
  // The recorded sources (into the internet conditions) and the recording activity's state.
  void updateRecordingActivity();
  void updateKeepScreenOn();
  void refreshLoginItemState();
  void setLoginItemError(std::optional<QString> text);
  // The recording activity, when the environment gave its services.
  QelRecordingActivity* recordingActivity() const { return activity_.get(); }
  QelLoginItem* loginItem() const { return loginItem_.get(); }

  // Deletes all history and starts a new, empty file with the same sources; `done` runs on the
  // main thread when it is over (at once when finishing or another deletion runs). Items waiting
  // in the inbox are dropped.
  void deleteAll(std::function<void()> done = {});
  // Removes the damaged file that the recorder set aside, with its "-wal" and "-shm" files.
  void deleteDamagedFile(std::function<void()> done = {});

  // The device database changed: `addresses` the looked-up addresses, none after a download
  // (sweep every glider). The owner of the database connects its change notice here; it has an
  // effect once the history has opened.
  void deviceDatabaseDidChange(std::optional<std::set<std::string>> addresses);

  // Reads (history_reads.cpp) ---------------------------------------------------------------------

  // The common read: waits for opening; then, unless finishing or deleting, runs `body` with the
  // reader on the read queue and hands its value to `done` on the main thread. A refused read
  // hands nothing to `done` at once.
  template <class T>
  void read(std::function<T(QelHistoryReader&)> body, std::function<void(std::optional<T>)> done);

  // A search numbered by the generation: `body` gets the reader, the generation and this
  // search's number, and should stop once a newer search has started.
  using SearchNumber = int64_t;
  template <class T>
  void search(std::function<std::optional<T>(QelHistoryReader&, const QelHistoryGeneration&,
                                              SearchNumber)> body,
              std::function<void(std::optional<T>)> done);
  const QelHistoryGeneration& searchGeneration() const { return searchGeneration_; }
  // The history search: `done` gets nothing when a newer search started before this one finished
  // (or the read was refused), an empty result when the file could not be searched.
  void search(QelHistorySearchRequest request,
              std::function<void(std::optional<QelHistorySearchResult>)> done);

  void cardData(int64_t sightingId, std::function<void(std::optional<QelHistoryCardData>)> done);
  void activity(int64_t from, int64_t to, std::set<QelTrackKind> kinds,
                std::optional<int64_t> sourceId,
                std::function<void(std::optional<QelHistoryActivity>)> done);
  void days(int64_t from, int64_t to, QelHistoryTimeZone timeZone,
            std::function<void(std::vector<QelHistoryDay>)> done);
  void dayOverview(QelHistoryDay day, std::function<void(std::optional<QelHistoryDayOverview>)> done);
  void seenCount(std::string sender, QelTrackKind kind,
                 std::function<void(std::optional<QelHistorySeen>)> done);
  void sighting(int64_t id, std::function<void(std::optional<QelHistorySighting>)> done);
  // The whole path of a sighting.
  void sightingPath(int64_t id, std::function<void(std::vector<QelHistoryPoint>)> done);
  void sources(std::function<void(std::vector<QelHistorySourceRow>)> done);
  // The newest recorded time not later than `limit` (`limit` itself while there is no file yet
  // or when the file cannot be opened); nothing when the read is refused.
  void newestTime(int64_t limit, std::function<void(std::optional<int64_t>)> done);
  // Answers while a deletion runs, unlike the others (once the new file is in place); nothing
  // once finishing started.
  void size(std::function<void(std::optional<QelHistorySize>)> done);
  // The tracks of the last hour, asked once by the world at start-up; gliders that privacy now
  // hides are queued to be forgotten. Each track keeps at most a point per `pointInterval` seconds
  // (0: every point), as live tracks do; with a `keeping`, what it keeps of each as it is built
  // (QelHistoryReader::ReloadKeeping, on the reading queue).
  void recentTracks(QelDate now, QelMercatorProjection map, double pointInterval,
                    std::function<void(std::vector<QelTrack>)> done,
                    std::shared_ptr<const QelHistoryReader::ReloadKeeping> keeping = nullptr);

 Q_SIGNALS:
  void statusChanged();
  void damagedFileChanged();
  void importResultChanged();
  void loginItemStateChanged();
  void loginItemErrorChanged();
  void isKeepingScreenOnChanged();
  // A setting was set through the facade (announced on every set, changed or not).
  void recordHistoryChanged();
  void keepHistoryDaysChanged();
  void keepMacAwakeWhileRecordingChanged();
  void keepScreenOnWhileRecordingChanged();
  void inboxFullChanged();

 private:
  enum class OpenState { notOpened, opening, opened };
  enum class FinishState { notStarted, finishing, finished };

  struct OpenAnswer {
    QelHistoryStatus status;
    std::optional<std::filesystem::path> damagedFile;
    std::optional<int64_t> privacySwept;
    std::optional<QelHistoryImport::Result> importResult;
  };

  QelSettings& settings() const { return *settings_; }

  // Runs `work` on the main thread once opening is over (at once when it is, or never began).
  void whenOpened(std::function<void()> work);
  // The main-thread end of opening; runs once, from the queued completion.
  void completeOpen();
  // The main-thread end of finishing: status closed, the waiters of finish() called.
  void endFinish();
  void startBatchTimer();
  void stopBatchTimer();
  // On the write queue; `early`: the batch a full inbox asked for.
  void runBatch(bool early = false);
  // Main thread: appends one item; a full inbox asks for an early batch and holds intake.
  void accept(QelHistoryItem item);
  void requestEarlyBatch();
  // A batch has taken the inbox.
  void inboxTaken(bool early);
  // A batch left the inbox where it was, the recorder being too full; `room`: it has room now.
  void inboxKept(bool early, bool room);
  void setInboxFull(bool full);
  void schedulePurgeStep();
  void schedulePrivacyStep();
  void scheduleLeftoverStep();
  // Main thread: store and announce what changed.
  void publishStatus(const QelHistoryStatus& status, const std::optional<std::filesystem::path>& damaged);
  void setStatus(const QelHistoryStatus& status);
  void setDamagedFile(const std::optional<std::filesystem::path>& damaged);
  void observeDeviceDatabase();
  void startPrivacySweep(std::optional<std::set<std::string>> addresses);
  // Runs `work` on the main thread later, unless the facade is gone by then.
  void postToMain(std::function<void()> work);
  // The read machinery behind read(): `work` on the read queue, then `completion` on the main
  // thread; a refused read runs `completion` at once without `work`.
  void enqueueRead(std::function<void(QelHistoryReader&)> work, std::function<void()> completion,
                   bool refuseWhileDeleting = true);
  void rebuildLeftOut(const std::vector<QelNetworkConfig>& configs);
  static std::vector<QelHistorySource> historySources(const std::vector<QelNetworkConfig>& configs);

  // Fields, in the order they are made ------------------------------------------------------------

  QelHistoryStatus status_ = QelHistoryStatus::closed();
  std::optional<std::filesystem::path> damagedFile_;
  std::optional<QelHistoryImport::Result> importResult_;
  QelLoginItemState loginItemState_ = QelLoginItemState::unavailable;
  std::optional<QString> loginItemError_;
  std::filesystem::path directory_;
  std::optional<std::filesystem::path> dataStore_;
  std::shared_ptr<QelHistoryGliderDevices> devices_;
  std::function<std::optional<QelDate>()> devicesDownloaded_;
  std::shared_ptr<QelHistoryInbox> inbox_;
  QelSettings* settings_;
  std::shared_ptr<QelClock> clock_;
  double batchInterval_;
  std::unique_ptr<QelHistoryRecorder> recorder_;  // write queue only
  std::unique_ptr<QelHistoryReader> reader_;      // read queue only
  std::shared_ptr<QelSerialQueue> writeQueue_;
  std::shared_ptr<QelSerialQueue> readQueue_;
  std::shared_ptr<QelTimer> timer_;
  OpenState openState_ = OpenState::notOpened;
  std::shared_future<OpenAnswer> openAnswer_;
  std::vector<std::function<void()>> afterOpen_;
  // Reads that answer during a deletion wait for its end: a connection opened on the old file
  // while it is removed could, when closed, remove the new file's write-ahead log.
  std::vector<std::function<void()>> afterDelete_;
  FinishState finishState_ = FinishState::notStarted;
  std::vector<std::function<void()>> afterFinish_;
  bool isAccepting_ = true;
  bool isDeleting_ = false;
  bool inboxFull_ = false;
  bool earlyBatchQueued_ = false;
  // A step of the earlier run's leftover journal waits on the write queue (write queue only).
  bool leftoverStepQueued_ = false;
  // Set as finishing begins (main thread), read on the write queue: the steps between the batches
  // (the leftover's, the purge's, the privacy sweep's) queued before the final batch give way to
  // it, whose quit waits for them otherwise.
  std::atomic<bool> quitting_{false};
  bool recordsEvents_ = true;
  std::unordered_set<QelUuid> leftOut_;
  bool observesDevices_ = false;
  std::vector<QelNetworkConfig> configs_;
  bool internetSourcesOn_ = true;
  std::shared_ptr<QelInternetConditions> conditions_;
  std::unique_ptr<QelRecordingActivity> activity_;
  std::unique_ptr<QelLoginItem> loginItem_;
  bool isSceneActive_ = false;
  bool isKeepingScreenOn_ = false;
  QelHistoryGeneration searchGeneration_;
};

template <class T>
void QelHistory::read(std::function<T(QelHistoryReader&)> body,
                      std::function<void(std::optional<T>)> done) {
  auto result = std::make_shared<std::optional<T>>();
  enqueueRead([result, body = std::move(body)](QelHistoryReader& reader) { result->emplace(body(reader)); },
              [result, done = std::move(done)] {
                if (done) done(std::move(*result));
              });
}

template <class T>
void QelHistory::search(
    std::function<std::optional<T>(QelHistoryReader&, const QelHistoryGeneration&, SearchNumber)> body,
    std::function<void(std::optional<T>)> done) {
  const SearchNumber number = searchGeneration_.next();
  const QelHistoryGeneration* generation = &searchGeneration_;
  read<std::optional<T>>(
      [body = std::move(body), generation, number](QelHistoryReader& reader) {
        return body(reader, *generation, number);
      },
      [done = std::move(done)](std::optional<std::optional<T>> result) {
        if (done) done(result ? std::move(*result) : std::nullopt);
      });
}
