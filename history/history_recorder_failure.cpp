// What a failed batch means for the history, by the SQLite result code: a damaged file is moved
// aside and a new one started; a full disk and a busy, locked or failing file pause and retry the
// whole batch in five minutes; anything else drops the pending state and seals the journal.

#include "history/history_open.h"
#include "history/history_recorder.h"

void QelHistoryRecorder::handleBatchFailure(int32_t code, const std::string& message, int64_t now) {
  batchFailed("History batch failed: " + QelHistoryError(code, message).description());
  const int32_t primary = code & 0xFF;
  if (primary == 11 || primary == 26) {
    std::error_code why;
    if (!moveDamagedFileAside(now, &why)) {
      // Opening the same damaged file again would fail the same way: the history stays off.
      const QelHistoryError kept = qelHistoryDamageNotMoved(QelHistoryError(code, message), why);
      note("History couldn't open: " + kept.description());
      status_ = QelHistoryStatus::readOnly(qelHistoryCouldNotOpenText(kept.description()));
      return;
    }
    const std::vector<QelHistorySource> known = sources_.knownSourceList();
    status_ = QelHistoryStatus::closed();
    open(known, now, std::nullopt);
    return;
  }
  if (primary == 13) {
    setRetryAt(now + 300000);
    status_ = QelHistoryStatus::paused(kQelHistoryDiskFull);
    return;
  }
  if (primary == 5 || primary == 6 || primary == 10) {
    setRetryAt(now + 300000);
    status_ = QelHistoryStatus::paused(qelHistoryCouldNotWriteText(message));
    return;
  }
  resetPending();
  try {
    recoverJournal();
  } catch (...) {
  }
}
