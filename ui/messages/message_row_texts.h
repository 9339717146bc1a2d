#pragma once
// What a message row says beside the message's own texts: whether it holds its free text back,
// the colour of its direction arrow, its age or clock time, and why the message has no aircraft
// on the map. Pure functions, so the row and the list's painter read alike and tests need no
// window.

#include <optional>
#include <string>
#include <string_view>

#include "common/date.h"
#include "model/records/datalink_message.h"
#include "texts/datalink_texts.h"

namespace QelMessageRowTexts {

// A free-text message's text is held back while neither the setting nor the row shows it.
bool hidesText(QelDatalinkCategory category, bool showFreeText, bool revealsText);
// Grey rather than the aircraft colour: not from an aircraft, or a ping or link frame from one.
bool isQuietDirection(std::optional<bool> isDownlink, QelDatalinkCategory category);
// The arrow's symbol and its accessible label.
std::string_view directionSymbol(std::optional<bool> isDownlink);
std::string_view directionLabel(std::optional<bool> isDownlink);
// The accessible label of the airplane that marks a message matched to an aircraft with a track.
inline constexpr std::string_view kMatchedLabel = "Matched to an aircraft on the map";
// The age against `now` ("now", "42s", "5m", "2h"), or the local clock time "HH:mm".
std::string timeText(QelDate received, QelDate now, bool showsClockTime);
// "No ADS-B track for G-EUPT (400ABC) now." for a matched message; the reasons a message about
// an aircraft found none; nothing for messages that concern no aircraft.
std::optional<std::string> unmatchedExplanation(const QelDatalinkMessage& message);

}  // namespace QelMessageRowTexts
