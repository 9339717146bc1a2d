#pragma once
// The words of the inspector's message pieces: one APRS message as a line, the three datalink
// summary cells, and the titles of the list buttons. Pure functions; the caller works out the time
// text (an age for a live track, a clock time for a stored card).

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/aprs/aprs_message.h"
#include "model/records/datalink_summary.h"
#include "ui/inspector/inspector_metrics.h"

namespace QelInspectorMessageTexts {

// How many rows the lists show, folded and in full, and from how many messages they offer to show
// all of them.
inline constexpr size_t kAprsRows = 5;
inline constexpr size_t kDatalinkRows = 3;
inline constexpr size_t kAllRows = 50;

// "to N0CALL: hello{12}AB · 3m" for a message the station sent (`station` is the track's sender in
// display form), "from N0CALL: ..." for one it received, "Bulletin 1: ..." and the like for
// broadcasts; an acknowledgement reads "ack" and its number.
std::string aprsMessageText(const QelAprsMessage& message, std::string_view station, std::string_view time);

// "Messages", "Last" and "Flight". `messages` is the length of the listed messages; `last` the
// time text of the summary's last message (absent without one).
std::array<QelMetricCell, 3> datalinkSummaryCells(const QelDatalinkSummary& summary, size_t messages,
                                                  const std::optional<std::string>& last);

// The live datalink button: "Messages" below 4 messages, else "All 12 Messages".
std::string messagesButtonTitle(size_t count);
// "Show fewer" while the whole list is shown, else "Show all 12".
std::string showAllTitle(size_t count, bool showsAll);

}  // namespace QelInspectorMessageTexts
