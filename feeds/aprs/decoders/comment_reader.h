#pragma once
// What a free APRS comment may carry besides text: a voice frequency with tone, DCS, offset and
// range at its start, base-91 telemetry between bars, the datum and precision extension that
// refines the position, and "/A=" altitude. The recognised pieces are taken out of the text.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/location.h"
#include "feeds/aprs/decoders/aprs_text.h"
#include "model/aprs/station.h"

namespace QelAprsDecoder {

// A letter "A" to "O" in place of a frequency's first digit adds this many MHz.
inline constexpr std::array<int, 15> bandLetterOffsets = {1200,  2300,  2400,  3400,  5600,
                                                          5700,  5800,  10100, 10200, 10300,
                                                          10400, 10500, 24000, 24100, 24200};
// The 50 standard CTCSS tones; a tone token names one by its whole-number part.
inline constexpr std::array<double, 50> ctcssTones = {
    67.0,  69.3,  71.9,  74.4,  77.0,  79.7,  82.5,  85.4,  88.5,  91.5,  94.8,  97.4,  100.0,
    103.5, 107.2, 110.9, 114.8, 118.8, 123.0, 127.3, 131.8, 136.5, 141.3, 146.2, 151.4, 156.7,
    159.8, 162.2, 165.5, 167.9, 171.3, 173.8, 177.3, 179.9, 183.5, 186.2, 189.9, 192.8, 196.6,
    199.5, 203.5, 206.5, 210.7, 218.1, 225.7, 229.1, 233.6, 241.8, 250.3, 254.1};
inline constexpr std::array<std::pair<char, std::string_view>, 3> daoDatums = {
    {{'W', "WGS84"}, {'N', "NAD27"}, {'O', "OSGB36"}}};
// Tones written without a decimal point in free text.
inline constexpr std::array<std::string_view, 4> integerTones = {"67", "77", "100", "123"};

// Whether a frequency lies in an amateur voice band (144-148, 222-225, 420-450, 902-928 MHz).
bool isVoiceBandFrequency(double mhz);

// Reads the comment into the station and returns what remains of it, trimmed (nothing when empty).
// `location` (when given) is refined by a precision extension; `name` is an object's or item's
// name, whose leading number may be a frequency; `searchText` lets a frequency and a tone be taken
// from free text.
std::optional<std::string> decodeComment(Bytes comment, QelStation& station,
                                         std::optional<QelLocation>* location,
                                         std::optional<std::string_view> name, bool searchText);

// The first tone-like number in the bytes (two digits, a point and a digit; three digits with a
// point and a digit; or 67, 77, 100, 123 standing alone).
std::optional<double> toneInText(Bytes bytes);

}  // namespace QelAprsDecoder
