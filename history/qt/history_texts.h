#pragma once
// The dates and sentences the history views and the track inspector print about recorded
// sightings. Times are milliseconds since 1970; days and years are counted in the time zone given;
// dates are always British English with a 24-hour clock, whatever the user's language, while
// counts follow the user's own number format (common/display_locale.h). Free functions without
// state; any thread.

#include <QtCore/QTimeZone>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/location.h"
#include "history/history_event_type.h"
#include "history/history_sighting.h"

// `time` in `zone` written with a Qt date-time pattern ("HH:mm", "d MMMM yyyy", "dddd").
std::string historyDateText(int64_t time, std::string_view pattern, const QTimeZone& zone);
// "HH:mm" of the time.
std::string historyClockText(int64_t time, const QTimeZone& zone);
// "Monday 3 March", with the year when it differs from the reference time's.
std::string dayTitleText(int64_t time, int64_t reference, const QTimeZone& zone);
// "Today", "Yesterday" (the calendar day before the reference's, however long it was), or the
// day title.
std::string relativeDayTitleText(int64_t time, int64_t reference, const QTimeZone& zone);
// "3 March", with the year when it differs from the reference time's.
std::string sinceText(int64_t time, int64_t reference, const QTimeZone& zone);
// "14:05–15:10", or one time when both read the same to the minute.
std::string timeRangeText(int64_t first, int64_t last, const QTimeZone& zone);
// "Heard at 14:05 on Monday 3 March by Roof", "Heard 14:05 to 15:10 on ...", "Heard from 23:50 on
// ... to 00:20 on ...".
std::string heardText(int64_t first, int64_t last, const std::optional<std::string>& sourceName,
                      int64_t reference, const QTimeZone& zone);
// "Seen 12 times since 3 March"; nothing without a record or with a count under 2.
std::optional<std::string> seenTimesText(const std::optional<QelHistorySeen>& seen, int64_t reference,
                                         const QTimeZone& zone);

// "45 s", "12 min", "2 h", "25 h 1 min"; negative durations read as "0 s".
std::string durationText(int64_t milliseconds);
// The one-line summary of a stored sighting in its result row, by kind (altitude, positions and
// packets, how far a ship moved, a balloon's burst height and where it came down from the
// receiver, ...); nothing when there is nothing to say.
std::optional<std::string> historySummaryText(const QelHistorySighting& sighting,
                                              const std::optional<QelLocation>& receiver);

// The noun for `count` things of a kind ("ship" / "ships", "bus or train" / "buses and trains").
std::string historyKindCountLabel(QelTrackKind kind, int64_t count);
// The noun for `count` events of a type ("status report" / "status reports").
std::string historyEventCountLabel(QelHistoryEventType type, int64_t count);
