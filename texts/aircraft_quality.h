#pragma once
// The rows of two aircraft inspector sections: "Position quality" (integrity and accuracy
// classes, position age, last good position, GPS degradation, MLAT and TIS-B derived fields) and
// "Signal" (level, message counts, distances and bearings, feed format, BaseStation message kinds,
// time of reception). `isLive` is false for a history card or an expired track, which words ages
// and times as of the last report.

#include <optional>
#include <string>
#include <vector>

#include "model/records/aircraft.h"
#include "texts/detail_section.h"

// The age of a report in seconds, with ", at last report" when not live; absent without an age.
std::optional<std::string> reportAgeText(std::optional<double> age, bool isLive);

void appendPositionQualityRows(std::vector<QelDetailRow>& rows, const QelAircraft& aircraft,
                               bool isLive);
void appendSignalRows(std::vector<QelDetailRow>& rows, const QelAircraft& aircraft, bool isLive);
