#pragma once
// Texts of a drone heard by Remote ID: the traffic-list line, the short status or type, the
// operator's distance and direction, and the unit texts only drones use. Also the distance and
// compass point between two positions that the history browser shows.

#include <cstdint>
#include <optional>
#include <string>

#include "common/location.h"
#include "model/records/drone.h"

// Height or altitude, speed and status: "400 ft · 12 kt · Airborne".
std::optional<std::string> qelTrafficDetail(const QelDrone& drone,
                                            std::optional<int64_t> speedKnots,
                                            std::optional<int64_t> altitudeFeet);
// The operational status in short words, else the UA type.
std::optional<std::string> qelStatusOrTypeText(const QelDrone& drone);
// A short UA type name; nothing for an undeclared type.
std::optional<std::string> qelUaTypeName(const QelDrone& drone);
// "Operator 350 ft NE" from the drone's position to its operator.
std::optional<std::string> qelOperatorDistanceText(const QelDrone& drone,
                                                   const std::optional<QelLocation>& position);

// "here", "350 ft NE", "1.2 mi SW": distance and initial compass point from one point to another.
std::string distanceAndDirectionText(double fromLatitude, double fromLongitude, double toLatitude,
                                     double toLongitude);
// "12 kt (6.17 m/s)".
std::string droneSpeedText(double metresPerSecond);
// "Level", "+590 ft/min (+3 m/s)".
std::string droneClimbText(double metresPerSecond);
// "1,234 ft (376.1 m)".
std::string droneAltitudeText(double metres);
// "03:27.4": minutes and seconds of a time given as seconds after the full hour.
std::string secondsAfterHourText(double seconds);
