#pragma once
// Words for the codes an APRS station carries: SSIDs, weather software and units, Mic-E path
// codes, area objects, q constructs, DF quality and the packet kinds a station counts. Every
// look-up is exact and case-sensitive and never fails.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The customary use of an SSID 0...15; nothing outside that range.
std::optional<std::string> ssidMeaning(int64_t ssid);
// The weather software letter's name; any other code comes back unchanged.
std::string weatherSoftwareName(std::string_view code);
// The weather unit's name; any other code comes back unchanged.
std::string weatherUnitName(std::string_view code);
// The digipeater path a Mic-E destination SSID asks for ("3, WIDE3-3"); 15 and out of range alike.
std::string micEPathCodeText(int64_t code);
// "Black" ... "Grey" for 0...7 (negative as 0), "Dim black" ... "Dim grey" from 8 (15 and up as
// 15).
std::string areaColourName(int64_t colour);
// Indexed by the shape number 0...9; the caller clamps the number.
inline constexpr std::array<std::string_view, 10> areaShapeNames = {
    "Circle",        "Line", "Ellipse",        "Triangle",        "Box",
    "Filled circle", "Line", "Filled ellipse", "Filled triangle", "Filled box"};
// How an APRS-IS q construct says the packet entered the network; any other code unchanged.
std::string qConstructMeaning(std::string_view code);
// The bearing accuracy of a DF report's quality digit; 9 and out of range read "under 1°".
std::string dfQualityText(int64_t quality);
// The name of a packet-count key; any other key comes back unchanged.
std::string aprsDataTypeName(std::string_view key);
