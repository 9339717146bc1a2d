#pragma once
// The inspector's sections for one APRS station, object or item: identity, position, radio, path,
// weather, telemetry, status, capabilities, Mic-E, messages, the rarer packet kinds and packet
// statistics. Every row goes through appendStationRow, so a label repeated within one section
// (two messages from the same sender) reads "From X", "From X (2)".

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/aprs/aprs_message.h"
#include "model/aprs/station.h"
#include "texts/detail_section.h"

// `name` is the name the inspector shows (call sign with SSID, or the object's name); `messages`
// are the station's messages in the order the inspector wants them.
std::vector<QelDetailSection> qelDetailSections(const QelStation& station, std::string_view name,
                                                std::span<const QelAprsMessage> messages);

// A present, non-empty value is appended; a label already in `rows` becomes "label (2)",
// "label (3)", ... whichever is free first.
void appendStationRow(std::vector<QelDetailRow>& rows, std::string_view label,
                      const std::optional<std::string>& value);

// The row builders, each appending to the rows of its section.
void qelIdentityRows(const QelStation& station, std::vector<QelDetailRow>& rows, bool isObject,
                     std::string_view name);
void qelPositionRows(const QelStation& station, std::vector<QelDetailRow>& rows);
void qelRadioRows(const QelStation& station, std::vector<QelDetailRow>& rows);
void qelPathRows(const QelStation& station, std::vector<QelDetailRow>& rows);
void qelWeatherRows(const QelStation& station, std::vector<QelDetailRow>& rows);
void qelTelemetryRows(const QelStation& station, std::vector<QelDetailRow>& rows);
void qelStatusRows(const QelStation& station, std::vector<QelDetailRow>& rows);
void qelCapabilityRows(const QelStation& station, std::vector<QelDetailRow>& rows);
void qelMicERows(const QelStation& station, std::vector<QelDetailRow>& rows);
void qelMessageRows(std::vector<QelDetailRow>& rows, std::span<const QelAprsMessage> messages,
                    std::string_view name);
void qelOtherRows(const QelStation& station, std::vector<QelDetailRow>& rows);
void qelPacketRows(const QelStation& station, std::vector<QelDetailRow>& rows);

// The compass point of a bearing ("NE").
std::string compassPointText(int64_t degrees);
// "None" for no tone, else one decimal and " Hz".
std::string toneText(double hertz);
std::string milesPerHourText(double milesPerHour);
// "71.6 °F (22.0 °C)".
std::string temperatureFahrenheitCelsiusText(double fahrenheit);
// An area object's extent: under one degree in minutes ("30′"), else in degrees ("2.25°").
std::string areaAngleText(double degrees);
