#pragma once
// The inspector's sections for an AIS station: identity, voyage, size, motion, position fix,
// Class B unit, base station, the last safety message, the met/hydro report and radio.

#include <string_view>
#include <vector>

#include "model/records/vessel.h"
#include "texts/detail_section.h"

// `mmsi` is the track's sender.
std::vector<QelDetailSection> qelDetailSections(const QelVessel& vessel, std::string_view mmsi);
