#pragma once
// The inspector sections only a UAT (978 MHz) aircraft has: "UAT" (link, version, state,
// velocity, size, GPS antenna), "UAT capabilities" and "UAT reception". Each section appears only
// when it has a row; "UAT reception" always has its "Format" row.

#include <vector>

#include "model/records/aircraft.h"
#include "texts/detail_section.h"

// `isLive` words the reception time ("Received" or "Last heard"); `hasVerticalRate` (the aircraft
// has a barometric or geometric rate) decides whether the rate's source is worth a row.
std::vector<QelDetailSection> qelDetailSections(const QelAircraftUat& uat, bool isLive,
                                                bool hasVerticalRate);
