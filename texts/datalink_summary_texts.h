#pragma once
// The short texts of an aircraft's datalink summary: gate and runway times as the aircraft sent
// them, and the latest of its OUT/OFF/ON/IN events that the track inspector shows.

#include <optional>
#include <string>
#include <string_view>

#include "model/records/datalink_summary.h"

// A time of exactly four numbers as "hh:mm" (1234 gives 12:34); anything else unchanged.
std::string oooiClockText(std::string_view time);
// "IN 11:02", "ON ...", "OFF ...", "OUT ..." for the first of gate in, wheels on, wheels off and
// gate out that is present; without any of them the current link (absent when that is too).
std::optional<std::string> qelLatestEventText(const QelDatalinkSummary& summary);
