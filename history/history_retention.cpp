/*
 * Maps a stored keep-days value to an offered choice and turns the retention settings into the
 * time before which rows go.
 */
#include "history/history_retention.h"

int qelHistoryKeepDays(std::optional<int64_t> stored) {
  if (!stored) return kQelHistoryDefaultKeepDays;
  for (int choice : kQelHistoryKeepDayChoices)
    if (*stored == choice) return choice;
  return kQelHistoryDefaultKeepDays;
}

std::optional<int64_t> qelHistoryCutoff(const QelHistoryRecorder::RetentionSettings& retention,
                                        int64_t now) {
  // Tested first, so keepDays has no effect while recording is off.
  if (!retention.recording) return now - kQelHistoryShortKeepMillis;
  if (retention.keepDays < 1) return std::nullopt;
  return now - static_cast<int64_t>(retention.keepDays) * kQelHistoryDayMillis;
}
