#include "history/qt/history.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaObject>
#include <QtCore/QStandardPaths>

#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include "common/free_memory.h"
#include "common/qt/settings.h"
#include "history/history_purge.h"
#include "history/qt/app_login_item.h"
#include "history/qt/process_activities.h"
#include "history/qt/system_power_source.h"

namespace history_detail {

Q_LOGGING_CATEGORY(historyLog, "Tolvane.history", QtWarningMsg)

// The history's diagnostic lines ("History batch failed: ..." and the like): a debug log that
// keeps and shows nothing unless the category is switched on (QT_LOGGING_RULES
// "Tolvane.history.debug=true").
void debugLine(const std::string& line) { qCDebug(historyLog).noquote() << QString::fromStdString(line); }
// That batches fail, and that they commit again, is a warning: it is shown by default.
void warningLine(const std::string& line) { qCWarning(historyLog).noquote() << QString::fromStdString(line); }

std::filesystem::path standardLocation(QStandardPaths::StandardLocation location) {
  const QString path = QStandardPaths::writableLocation(location);
  if (path.isEmpty()) return {};
  return std::filesystem::path(QDir::cleanPath(path).toStdString());
}

}  // namespace history_detail

// Construction ------------------------------------------------------------------------------------

QelHistory::Environment QelHistory::Environment::standard() {
  Environment environment;
  std::filesystem::path support = history_detail::standardLocation(QStandardPaths::AppDataLocation);
  if (support.empty()) support = std::filesystem::temp_directory_path();
  environment.directory = support / "History";
  const std::filesystem::path documents =
      history_detail::standardLocation(QStandardPaths::DocumentsLocation);
  if (!documents.empty()) environment.dataStore = documents / "DataStore" / "DataStore.sqlite";
  environment.activities = std::make_shared<QelProcessActivities>();
  environment.power = std::make_shared<QelSystemPowerSource>();
  environment.loginItem = QelAppLoginItem::makeForThisApplication();
  environment.appVersion = QCoreApplication::applicationVersion().toStdString();
  return environment;
}

namespace {
std::function<void(QelHistory::Environment&)>& sharedConfiguration() {
  static std::function<void(QelHistory::Environment&)> configure;
  return configure;
}
bool& sharedMade() {
  static bool made = false;
  return made;
}
}  // namespace

QelHistory& QelHistory::shared() {
  // Never destroyed: work still running while the process ends never finds it gone.
  static QelHistory* const instance = [] {
    Environment environment = Environment::standard();
    if (sharedConfiguration()) sharedConfiguration()(environment);
    sharedMade() = true;
    return new QelHistory(std::move(environment));
  }();
  return *instance;
}

bool QelHistory::configureShared(std::function<void(Environment&)> configure) {
  if (sharedMade()) return false;
  sharedConfiguration() = std::move(configure);
  return true;
}

QelHistory::QelHistory(Environment environment, QObject* parent)
    : QObject(parent),
      directory_(std::move(environment.directory)),
      dataStore_(std::move(environment.dataStore)),
      devices_(std::move(environment.devices)),
      devicesDownloaded_(std::move(environment.devicesDownloaded)),
      inbox_(std::make_shared<QelHistoryInbox>(environment.inboxItemLimit, environment.inboxByteLimit)),
      settings_(environment.settings ? environment.settings : &QelSettings::shared()),
      clock_(environment.clock ? std::move(environment.clock) : QelSystemClock::shared()),
      batchInterval_(environment.batchInterval),
      conditions_(environment.conditions ? std::move(environment.conditions)
                                         : QelInternetConditions::shared()) {
  writeQueue_ = std::make_shared<QelSerialQueue>("QelHistory.recorder", clock_);
  readQueue_ = std::make_shared<QelSerialQueue>("QelHistory.reader", clock_);
  if (environment.activities && environment.power)
    activity_ = std::make_unique<QelRecordingActivity>(std::move(environment.activities),
                                                       std::move(environment.power));
  loginItem_ = std::move(environment.loginItem);
  recordsEvents_ = recordHistory();

  recorder_ = std::make_unique<QelHistoryRecorder>(directory_, environment.appVersion,
                                                   std::move(environment.freeSpace),
                                                   std::move(environment.calendar));
  recorder_->diagnosticNote = history_detail::debugLine;
  recorder_->warningNote = history_detail::warningLine;
  // A damaged file is moved aside on the write queue; no read may keep it open meanwhile.
  recorder_->closeReaders = [this] { readQueue_->sync([this] { reader_->close(); }); };
  // The previous version left this default behind; nothing reads it any more.
  QelSettings* store = settings_;
  recorder_->nothingToImport = [store] { store->remove(QStringLiteral("recentBalloonTracks")); };

  reader_ = std::make_unique<QelHistoryReader>(recorder_->fileURL(), devices_, [this] {
    return clockMillis();
  });
  reader_->debugLog = [](int64_t, const std::string& line) { history_detail::debugLine(line); };

  loginItemState_ = QelLoginItemState::off;
}

QelHistory::~QelHistory() {
  stopBatchTimer();
  // Work already queued still runs (it may post to this object; those posts die with it).
  writeQueue_->shutdown();
  readQueue_->shutdown();
}

int64_t QelHistory::clockMillis() const {
  const double millis = clock_->now().unixSeconds() * 1000.0;
  if (!std::isfinite(millis)) return 0;
  if (millis >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (millis <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(millis);  // toward zero
}

void QelHistory::postToMain(std::function<void()> work) {
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

// Intake ------------------------------------------------------------------------------------------

void QelHistory::accept(QelHistoryItem item) {
  if (inbox_->append(std::move(item))) {
    setInboxFull(true);
    requestEarlyBatch();
  }
}

void QelHistory::addReport(QelHistoryReport report) {
  if (!isAccepting_) return;
  accept(std::move(report));
}

void QelHistory::addRecord(const QelTrack& track) {
  if (!isAccepting_) return;
  auto record = std::make_shared<QelHistoryRecord>();
  record->track = QelTrack(track, {});
  // The stored record keeps the track as it was, only without its points.
  record->track.revision = track.revision;
  accept(std::shared_ptr<const QelHistoryRecord>(std::move(record)));
}

void QelHistory::addEvent(QelHistoryEvent event) {
  if (!isAccepting_ || !recordsEvents_ || leftOut_.count(event.configId)) return;
  accept(std::make_shared<const QelHistoryEvent>(std::move(event)));
}

void QelHistory::addEvents(std::vector<QelHistoryEvent> events) {
  for (auto& event : events) addEvent(std::move(event));
}

void QelHistory::attach(std::vector<QelUuid> messages, std::string sender) {
  if (!isAccepting_ || messages.empty()) return;
  accept(QelHistoryAttach{std::move(messages), QelTrackKind::aircraft, std::move(sender), clock_->now()});
}

void QelHistory::addRawLine(std::vector<uint8_t> line, QelDate time, const QelNetworkConfig& config) {
  // Internet sources are recorded as positions only: their lines are the provider's, not ours.
  if (!isAccepting_ || !recordsEvents_ || config.isInternet() || leftOut_.count(config.id)) return;
  accept(QelHistoryRawLine{config.id, time, std::move(line)});
}

void QelHistory::forget(std::string sender, QelTrackKind kind) {
  if (!isAccepting_) return;
  accept(QelHistoryForget{std::move(sender), kind});
}

void QelHistory::setSources(const std::vector<QelNetworkConfig>& configs) {
  rebuildLeftOut(configs);
  configs_ = configs;
  updateRecordingActivity();
  if (!isAccepting_) return;
  accept(historySources(configs));
}

void QelHistory::rebuildLeftOut(const std::vector<QelNetworkConfig>& configs) {
  leftOut_.clear();
  for (const auto& config : configs)
    if (!config.isRecorded()) leftOut_.insert(config.id);
}

std::vector<QelHistorySource> QelHistory::historySources(const std::vector<QelNetworkConfig>& configs) {
  std::vector<QelHistorySource> sources;
  sources.reserve(configs.size());
  for (const auto& config : configs)
    sources.push_back(QelHistorySource::fromConfig(config.id, qelToString(config.type), config.name,
                                                   config.host, config.peripheralId,
                                                   config.recordsHistory));
  return sources;
}

// Opening -------------------------------------------------------------------------------------------

void QelHistory::open(const std::vector<QelNetworkConfig>& configs, bool internetSourcesOn) {
  if (openState_ != OpenState::notOpened) return;
  std::vector<QelHistorySource> sources = historySources(configs);
  rebuildLeftOut(configs);
  configs_ = configs;
  internetSourcesOn_ = internetSourcesOn;
  updateRecordingActivity();

  const QelHistoryRecorder::RetentionSettings retention{recordHistory(), keepHistoryDays()};
  const int64_t now = clockMillis();
  openState_ = OpenState::opening;
  auto promise = std::make_shared<std::promise<OpenAnswer>>();
  openAnswer_ = promise->get_future().share();
  QelHistoryRecorder* recorder = recorder_.get();
  writeQueue_->async([this, recorder, promise, retention, now, sources = std::move(sources),
                      dataStore = dataStore_] {
    OpenAnswer answer;
    recorder->setRetention(retention);
    answer.status = recorder->open(sources, now, dataStore);
    answer.damagedFile = recorder->damagedFile();
    answer.importResult = recorder->importResult();
    if (recorder->database()) {
      try {
        answer.privacySwept =
            recorder->database()->scalarInt64("SELECT value FROM meta WHERE key = 'privacy_swept'");
      } catch (const std::exception&) {
        answer.privacySwept.reset();
      }
    }
    promise->set_value(std::move(answer));
    postToMain([this] { completeOpen(); });
    // A large journal left by the last run is sealed in steps between the batches.
    scheduleLeftoverStep();
  });
  // What filled the inbox before opening is written once the file is open.
  if (inboxFull_) requestEarlyBatch();
}

void QelHistory::completeOpen() {
  if (openState_ != OpenState::opening) return;
  const OpenAnswer answer = openAnswer_.get();
  openState_ = OpenState::opened;
  publishStatus(answer.status, answer.damagedFile);
  if (answer.importResult != importResult_) {
    importResult_ = answer.importResult;
    Q_EMIT importResultChanged();
  }
  if (isAccepting_) {
    startBatchTimer();
    observeDeviceDatabase();
    if (devicesDownloaded_) {
      const std::optional<QelDate> downloaded = devicesDownloaded_();
      const QelDate swept = answer.privacySwept
                                ? QelDate::fromUnixSeconds(static_cast<double>(*answer.privacySwept) / 1000.0)
                                : QelDate::distantPast();
      if (downloaded && *downloaded > swept) startPrivacySweep(std::nullopt);
    }
  }
  std::vector<std::function<void()>> waiting;
  waiting.swap(afterOpen_);
  for (auto& work : waiting) work();
}

void QelHistory::whenOpened(std::function<void()> work) {
  if (openState_ == OpenState::opening) {
    afterOpen_.push_back(std::move(work));
    return;
  }
  work();
}

// Batches -------------------------------------------------------------------------------------------

void QelHistory::startBatchTimer() {
  stopBatchTimer();
  timer_ = QelTimer::create(QelTimer::identifierFor(), batchInterval_, true, false, writeQueue_,
                            [this] { runBatch(); }, clock_);
  timer_->start(batchInterval_);
}

void QelHistory::stopBatchTimer() {
  if (!timer_) return;
  timer_->stop();
  timer_.reset();
}

namespace history_batch_detail {

// A batch that finished this many sightings returns the memory freed.
constexpr size_t kReleaseAfterSightings = 10'000;

size_t heldSightings(const QelHistoryRecorder& recorder) {
  return recorder.sightings().live().size() + recorder.sightings().closed().size();
}

}  // namespace history_batch_detail

void QelHistory::runBatch(bool early) {
  using namespace history_batch_detail;
  QelHistoryRecorder& recorder = *recorder_;
  // While the recorder already holds an inbox's worth that it could not write (a failed batch
  // waits for its retry), the items stay in the inbox: it fills, and at its limits intake is
  // held back, so what waits for the history stays within twice the inbox's limits.
  if (recorder.pendingBytes() >= inbox_->byteLimit()) {
    recorder.record({}, clockMillis(), false);
    const bool room = recorder.pendingBytes() < inbox_->byteLimit();
    postToMain([this, early, room] { inboxKept(early, room); });
    postToMain([this, status = recorder.status(), damaged = recorder.damagedFile()] {
      publishStatus(status, damaged);
    });
    return;
  }
  QelBlockList<QelHistoryItem> taken = inbox_->takeBlocks();
  // Intake may go on while the recorder gathers and writes what it took: at a full inbox the
  // readers are held back until then, and 50,000 items take a while to gather.
  postToMain([this, early] { inboxTaken(early); });
  const size_t sightingsBefore = heldSightings(recorder);
  recorder.record(taken.takeAll(), clockMillis(), false);
  // The sightings of a burst of senders finished leave their memory free in the heaps: it goes
  // back to the system instead of holding the process at its peak. A full batch is no such drop:
  // under steady heavy intake the next one takes its place, and returning its memory every few
  // seconds would cost a walk of the whole heap each time. What the batches of a flood held goes
  // back with its tracks (world/track_store_upkeep.cpp).
  const bool releasedMuch = sightingsBefore >= heldSightings(recorder) + kReleaseAfterSightings;
  // A seal reads its window's positions back and lets them go once their chunks are written. Under
  // steady intake that is the one large drop, and what it frees stays in the heaps of the threads
  // that touched it while what is in use stays level: without this, a receiver left running grew
  // by tens of megabytes an hour, a step at each seal. Once per seal window costs one walk of the
  // heap every ten minutes.
  const bool sealed = recorder.batchWriter().lastBatchStats().chunks > 0;
  if (releasedMuch || sealed) qelReleaseFreeMemorySoon();
  if (qelHistoryShouldStartPurge(recorder, clockMillis(), false)) {
    recorder.purge().isRunning = true;
    schedulePurgeStep();
  }
  // The leftover's steps that waited for the log go on after the batch's checkpoint.
  if (recorder.leftover().isPending() && !leftoverStepQueued_) scheduleLeftoverStep();
  postToMain([this, status = recorder.status(), damaged = recorder.damagedFile()] {
    publishStatus(status, damaged);
  });
}

void QelHistory::requestEarlyBatch() {
  // Before opening there is no file to write into: open() asks again. A batch already asked for
  // takes whatever has come since.
  if (earlyBatchQueued_ || openState_ == OpenState::notOpened || !isAccepting_) return;
  earlyBatchQueued_ = true;
  writeQueue_->async([this] { runBatch(true); });
}

void QelHistory::inboxKept(bool early, bool room) {
  if (early) earlyBatchQueued_ = false;
  // Once the recorder has room again a full inbox goes at once; otherwise the batch timer asks
  // again (a retry is minutes away).
  if (room && isAccepting_ && inbox_->isFull()) requestEarlyBatch();
}

void QelHistory::inboxTaken(bool early) {
  if (early) earlyBatchQueued_ = false;
  // What came since the batch took it may have filled it again.
  if (isAccepting_ && inbox_->isFull()) {
    requestEarlyBatch();
    return;
  }
  setInboxFull(false);
}

void QelHistory::setInboxFull(bool full) {
  if (full == inboxFull_) return;
  inboxFull_ = full;
  Q_EMIT inboxFullChanged();
}

void QelHistory::schedulePurgeStep() {
  writeQueue_->async([this] {
    if (quitting_) return;
    const int64_t now = clockMillis();
    if (recorder_->betweenBatches([&] { return qelHistoryPurgeStep(*recorder_, now); }).more)
      schedulePurgeStep();
  });
}

void QelHistory::scheduleLeftoverStep() {
  leftoverStepQueued_ = true;
  writeQueue_->async([this] {
    leftoverStepQueued_ = false;
    if (quitting_) return;
    if (recorder_->sealLeftoverStep()) scheduleLeftoverStep();
  });
}

void QelHistory::publishStatus(const QelHistoryStatus& status,
                               const std::optional<std::filesystem::path>& damaged) {
  // Once finishing has begun, the history is closed whatever an earlier batch said.
  if (finishState_ == FinishState::notStarted) setStatus(status);
  setDamagedFile(damaged);
}

void QelHistory::setStatus(const QelHistoryStatus& status) {
  if (status == status_) return;
  status_ = status;
  Q_EMIT statusChanged();
}

void QelHistory::setDamagedFile(const std::optional<std::filesystem::path>& damaged) {
  if (damaged == damagedFile_) return;
  damagedFile_ = damaged;
  Q_EMIT damagedFileChanged();
}

// Glider privacy ------------------------------------------------------------------------------------

void QelHistory::observeDeviceDatabase() { observesDevices_ = true; }

void QelHistory::deviceDatabaseDidChange(std::optional<std::set<std::string>> addresses) {
  if (!observesDevices_) return;
  startPrivacySweep(std::move(addresses));
}

void QelHistory::startPrivacySweep(std::optional<std::set<std::string>> addresses) {
  if (!isAccepting_ || openState_ == OpenState::notOpened || !devices_) return;
  whenOpened([this, addresses = std::move(addresses)]() mutable {
    writeQueue_->async([this, addresses = std::move(addresses)]() mutable {
      if (recorder_->requestPrivacySweep(std::move(addresses))) schedulePrivacyStep();
    });
  });
}

void QelHistory::schedulePrivacyStep() {
  writeQueue_->async([this] {
    if (quitting_) return;
    const int64_t now = clockMillis();
    if (recorder_->betweenBatches([&] { return recorder_->privacySweepStep(*devices_, now); }).more)
      schedulePrivacyStep();
  });
}

// Finishing -----------------------------------------------------------------------------------------

void QelHistory::finish(std::function<void()> done) {
  if (finishState_ == FinishState::finished) {
    if (done) done();
    return;
  }
  if (done) afterFinish_.push_back(std::move(done));
  if (finishState_ == FinishState::finishing) return;
  finishState_ = FinishState::finishing;
  isAccepting_ = false;
  // The quit goes first: a read under way (the reload of the last hour takes seconds) is given up,
  // so that the reader closes at once, and the steps queued before the final batch do nothing.
  quitting_ = true;
  reader_->stop();
  updateRecordingActivity();
  updateKeepScreenOn();
  stopBatchTimer();

  // The open step runs first on the write queue; its end on the main thread finds finishing begun
  // and starts nothing. The reader closes before the last batch, so that the checkpoint after it
  // can truncate the log.
  // The final batch's time to seal counts from here: the read and the batch under way that it
  // waits for are part of the quit as well.
  whenOpened([this, began = recorder_->steadyNow()] {
    const int64_t now = clockMillis();
    readQueue_->async([this, now, began] {
      reader_->close();
      writeQueue_->async([this, now, began] {
        recorder_->finish(inbox_->take(), now, began);
        postToMain([this] { endFinish(); });
      });
    });
  });
}

void QelHistory::endFinish() {
  finishState_ = FinishState::finished;
  setStatus(QelHistoryStatus::closed());
  // Nothing is taken in any more, and nothing waits for the inbox either.
  setInboxFull(false);
  auto waiting = std::exchange(afterFinish_, {});
  for (auto& work : waiting) work();
}
