#pragma once
// How long the history keeps what it recorded. While recording, everything older than the kept
// days goes (0 days: nothing ages out); while recording is off only the last six hours stay, so
// the map can still show the last hour and a balloon's flight at start-up. Sightings left out of
// the recorded history (flag 2048) stay six hours at most in every case.

#include <cstdint>
#include <optional>

#include "history/history_recorder.h"

// Six hours: what is kept while recording is off, and at most of a left-out sighting.
inline constexpr int64_t kQelHistoryShortKeepMillis = 21600000;
inline constexpr int64_t kQelHistoryDayMillis = 86400000;

// The "Keep History For" choices, in days; 0 keeps everything.
inline constexpr int kQelHistoryKeepDayChoices[] = {0, 7, 30, 90, 365};
inline constexpr int kQelHistoryDefaultKeepDays = 30;

// A stored keep-days value as the settings read it: one of the choices as stored, anything else
// (absent, negative, 14, 400 ...) the default of 30.
int qelHistoryKeepDays(std::optional<int64_t> stored);

// The time before which rows go, or nothing when recording keeps everything (keepDays below 1).
std::optional<int64_t> qelHistoryCutoff(const QelHistoryRecorder::RetentionSettings& retention,
                                        int64_t now);

// The cut-off of left-out sightings: six hours before `now`, whatever the settings say.
inline int64_t qelHistoryShortCutoff(int64_t now) { return now - kQelHistoryShortKeepMillis; }
