#pragma once
// Words for the GTFS-Realtime enumerations and GTFS route types a transit vehicle carries. Every
// function is total: a code outside its table reads as a fallback that carries the number.

#include <cstdint>
#include <string>
#include <string_view>

std::string occupancyStatusName(int64_t code);
std::string occupancyStatusShortName(int64_t code);
std::string scheduleRelationshipName(int64_t code);
std::string vehicleStopStatusName(int64_t code);
std::string congestionLevelName(int64_t code);
std::string wheelchairAccessibleName(int64_t code);
std::string routeTypeName(int64_t code);
// "name (code)", unless the name already ends with the code (as every fallback does).
std::string nameWithCode(std::string_view name, int64_t code);
