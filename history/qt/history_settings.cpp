// The history settings and the maintenance operations of the facade: retention hand-off with its
// stepwise purge, the recording activity, the screen-on request, the login item's state, deleting
// all history and deleting a damaged file.

#include <QtCore/QMetaType>
#include <QtCore/QVariant>

#include <cmath>
#include <system_error>

#include "common/qt/settings.h"
#include "history/history_purge.h"
#include "history/history_retention.h"
#include "history/history_unattended.h"
#include "history/qt/history.h"

namespace history_settings_detail {

// A stored bool; anything else (a number, other text) counts as absent. Settings files keep
// text, so a bool written earlier may come back as "true" or "false".
std::optional<bool> storedBool(const QelSettings& settings, const char* key) {
  const QVariant value = settings.value(QString::fromLatin1(key));
  if (!value.isValid()) return std::nullopt;
  // The type is tested before converting because toBool accepts far more: it would turn the number
  // 1 or the text "yes" into true.
  if (value.metaType().id() == QMetaType::Bool) return value.toBool();
  if (value.metaType().id() == QMetaType::QString || value.metaType().id() == QMetaType::QByteArray) {
    // Only the exact lower-case words count; "True" or "1" is treated as absent, and the caller's
    // default applies.
    const QString text = value.toString();
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
  }
  return std::nullopt;
}

// A stored whole number (from an integer, an integral double or the text of one).
std::optional<int64_t> storedInteger(const QelSettings& settings, const char* key) {
  const QVariant value = settings.value(QString::fromLatin1(key));
  if (!value.isValid()) return std::nullopt;
  // Types not listed here, bool among them, count as absent even though QVariant could convert
  // them.
  switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::Short:
      return int64_t(value.toLongLong());
    case QMetaType::Double: {
      const double number = value.toDouble();
      // Below 1e15 a double holds whole numbers exactly and the cast can't overflow. So 30.0 gives
      // 30, while 30.5, NaN and infinities count as absent.
      if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15)
        return int64_t(number);
      return std::nullopt;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
      bool ok = false;
      // Surrounding spaces are allowed, so " 30 " gives 30. Text such as "30.0", or a number too
      // large for 64 bits, clears ok and counts as absent.
      const qlonglong number = value.toString().trimmed().toLongLong(&ok);
      if (ok) return int64_t(number);
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace history_settings_detail

// Settings ------------------------------------------------------------------------------------------

bool QelHistory::recordHistory() const {
  return history_settings_detail::storedBool(settings(), kRecordHistoryKey).value_or(true);
}

int QelHistory::keepHistoryDays() const {
  // An absent or unusable value is passed on as nullopt, so qelHistoryKeepDays alone settles how
  // many days apply.
  return qelHistoryKeepDays(history_settings_detail::storedInteger(settings(), kKeepHistoryDaysKey));
}

bool QelHistory::keepMacAwakeWhileRecording() const {
  return history_settings_detail::storedBool(settings(), kKeepMacAwakeKey).value_or(true);
}

bool QelHistory::keepScreenOnWhileRecording() const {
  return history_settings_detail::storedBool(settings(), kKeepScreenOnKey).value_or(false);
}

// The value must be stored first: applyRetention, updateRecordingActivity and updateKeepScreenOn
// read it back through recordHistory() and would otherwise act on the old one. The signal goes out
// even when the value is unchanged.
void QelHistory::setRecordHistory(bool on) {
  settings().setBool(QString::fromLatin1(kRecordHistoryKey), on);
  Q_EMIT recordHistoryChanged();
  recordsEvents_ = on;
  applyRetention();
  updateRecordingActivity();
  updateKeepScreenOn();
}

void QelHistory::setKeepHistoryDays(int days) {
  // Stored as given; applyRetention reads it back through keepHistoryDays(), so the recorder gets
  // the value after qelHistoryKeepDays.
  settings().setInt(QString::fromLatin1(kKeepHistoryDaysKey), days);
  Q_EMIT keepHistoryDaysChanged();
  applyRetention();
}

void QelHistory::setKeepMacAwakeWhileRecording(bool on) {
  settings().setBool(QString::fromLatin1(kKeepMacAwakeKey), on);
  Q_EMIT keepMacAwakeWhileRecordingChanged();
  updateRecordingActivity();
}

void QelHistory::setKeepScreenOnWhileRecording(bool on) {
  settings().setBool(QString::fromLatin1(kKeepScreenOnKey), on);
  Q_EMIT keepScreenOnWhileRecordingChanged();
  updateKeepScreenOn();
}

// Unlike the setters above, this stores nothing in the settings; it is a condition for the
// recording activity, held in memory.
void QelHistory::setInternetSourcesOn(bool on) {
  if (on == internetSourcesOn_) return;
  internetSourcesOn_ = on;
  updateRecordingActivity();
}

// Retention -----------------------------------------------------------------------------------------

void QelHistory::applyRetention() {
  // Before opening, the open step hands the settings over itself.
  if (openState_ == OpenState::notOpened) return;
  // Read here and copied into the task, so the write queue works with a fixed pair of values and
  // does not touch the settings.
  const QelHistoryRecorder::RetentionSettings retention{recordHistory(), keepHistoryDays()};
  writeQueue_->async([this, retention] {
    QelHistoryRecorder& recorder = *recorder_;
    recorder.setRetention(retention);
    if (qelHistoryShouldStartPurge(recorder, clockMillis(), true)) {
      // Marked as running before the step is scheduled, on the same queue that tests whether a
      // purge should start.
      recorder.purge().isRunning = true;
      schedulePurgeStep();
    }
  });
}

// Unattended recording ------------------------------------------------------------------------------

void QelHistory::updateRecordingActivity() {
  const bool recording = recordHistory();
  // Comes before the test for activity_, as the conditions need the current source ids even when
  // there is no activity to update.
  conditions_->setRecordedSources(QelHistoryUnattended::recordedSourceIds(configs_, recording));
  if (!activity_) return;
  if (isAccepting_) {
    activity_->setState({recording, QelHistoryUnattended::anyRecordedSourceOn(configs_, internetSourcesOn_),
                         keepMacAwakeWhileRecording()});
  } else {
    // The empty state is applied as well, so that the activity does not keep the last one set
    // while recording was accepted.
    activity_->setState({});
  }
  activity_->apply();
}

void QelHistory::updateKeepScreenOn() {
  // Nothing on this platform marks a scene active, so this stays false; the setting is kept for
  // the settings page.
  const bool on = keepScreenOnWhileRecording() && recordHistory() && isAccepting_ && isSceneActive_;
  // Several setters call this whether or not the outcome changes, so the comparison keeps the
  // signal to real changes.
  if (on == isKeepingScreenOn_) return;
  isKeepingScreenOn_ = on;
  Q_EMIT isKeepingScreenOnChanged();
}

void QelHistory::refreshLoginItemState() {
  const QelLoginItemState state = qelLoginItemState(loginItem_.get());
  if (state == loginItemState_) return;
  loginItemState_ = state;
  Q_EMIT loginItemStateChanged();
}

void QelHistory::setLoginItemError(std::optional<QString> text) {
  if (text == loginItemError_) return;
  loginItemError_ = std::move(text);
  Q_EMIT loginItemErrorChanged();
}

// Deleting ------------------------------------------------------------------------------------------

void QelHistory::deleteAll(std::function<void()> done) {
  // The deletion passes from the main thread to the read queue, the write queue, the read queue
  // again and back to the main thread. Each step queues the next one, which fixes their order
  // without any thread waiting.
  whenOpened([this, done = std::move(done)]() mutable {
    // A second call during a deletion starts nothing, and its done runs at once, before the
    // running deletion has ended.
    if (finishState_ != FinishState::notStarted || isDeleting_) {
      if (done) done();
      return;
    }
    // Set on the main thread before anything is queued, so that from here on enqueueRead refuses
    // or parks new reads.
    isDeleting_ = true;
    stopBatchTimer();
    const int64_t now = clockMillis();
    auto finished = std::make_shared<std::function<void()>>(std::move(done));
    readQueue_->async([this, now, finished] {
      // Closed before the recorder deletes, so that the reader does not keep the old file open
      // meanwhile.
      reader_->close();
      writeQueue_->async([this, now, finished] {
        // What has not been written is dropped with the rest.
        inbox_->take();
        QelHistoryStatus status = recorder_->deleteAll(now);
        std::optional<std::filesystem::path> damaged = recorder_->damagedFile();
        // Closing once more matters because recentTracks can run between the two closes and have
        // the reader open again. Status and damaged path travel as copies, taken on the write
        // queue right after the deletion.
        readQueue_->async([this, finished, status = std::move(status),
                           damaged = std::move(damaged)] {
          // The next read opens the new file.
          reader_->close();
          postToMain([this, finished, status, damaged] {
            publishStatus(status, damaged);
            // Finishing may have begun since the timer was stopped, in which case it stays
            // stopped.
            if (isAccepting_) startBatchTimer();
            // Must be cleared before the parked reads run, or enqueueRead would park them again.
            // They are swapped into a local list so that afterDelete_ can take new entries during
            // the loop.
            isDeleting_ = false;
            std::vector<std::function<void()>> waiting;
            waiting.swap(afterDelete_);
            for (auto& work : waiting) work();
            // Runs once the parked reads have been handed back to enqueueRead, which does not mean
            // that they have been answered.
            if (*finished) (*finished)();
          });
        });
      });
    });
  });
}

void QelHistory::deleteDamagedFile(std::function<void()> done) {
  const std::optional<std::filesystem::path> damaged = damagedFile_;
  if (!damaged) {
    if (done) done();
    return;
  }
  writeQueue_->async([this, damaged, done = std::move(done)]() mutable {
    // The recorder drops the path before the files go, so a later deleteAll does not publish it
    // again from damagedFile().
    recorder_->forgetDamagedFile();
    postToMain([this, damaged, done = std::move(done)] {
      for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::path path = *damaged;
        // Appends to the file name without a separator: "a.db" becomes "a.db-wal". The two
        // suffixes are those of SQLite's side files, which belong to the database beside them.
        path += suffix;
        std::error_code ignored;  // usually: no such file
        std::filesystem::remove(path, ignored);
      }
      setDamagedFile(std::nullopt);
      if (done) done();
    });
  });
}
