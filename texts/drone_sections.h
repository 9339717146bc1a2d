#pragma once
// The inspector's sections for a drone heard by Remote ID: identity, flight, accuracy, operator,
// operating area, classification, self-ID, authentication and radio.

#include <optional>
#include <string_view>
#include <vector>

#include "common/date.h"
#include "common/location.h"
#include "model/records/drone.h"
#include "texts/detail_section.h"

// `sender` is the track's sender (the UAS ID when the record has none); `position` the drone's
// last position; `isLive` for the running world's unexpired track (times then show their age
// against `now`, and the last frame is "Received" rather than "Last heard").
std::vector<QelDetailSection> qelDetailSections(const QelDrone& drone, std::string_view sender,
                                                const std::optional<QelLocation>& position,
                                                bool isLive, QelDate now);
