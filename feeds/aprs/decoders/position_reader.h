#pragma once
// Position reports in the plain (uncompressed) and compressed forms, with everything that belongs
// to one: the symbol, the compressed course/speed, range or altitude, the data extension, storm
// data, the weather a weather-station symbol announces, and the comment.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/location.h"
#include "feeds/aprs/decoders/aprs_draft.h"
#include "feeds/aprs/decoders/aprs_text.h"
#include "model/aprs/station.h"

namespace QelAprsDecoder {

// One decoded position of either form.
struct Fix {
  QelLocation location;
  uint8_t table = 0;  // compressed overlays "a"..."j" already turned into "0"..."9"
  uint8_t code = 0;
  QelStation::PositionForm form = QelStation::PositionForm::uncompressed;
  size_t length = 0;  // 19 (uncompressed), 13 or 10 (compressed)
  int ambiguity = 0;  // blanked digits, uncompressed only
  bool lowercaseHemisphere = false;
  std::optional<int64_t> course;        // compressed course/speed only
  std::optional<double> speedKnots;     // compressed course/speed only
  std::optional<int64_t> rawCourse;     // present whenever speedKnots is, 0 included
  std::optional<int64_t> altitudeFeet;  // compressed altitude
  std::optional<double> rangeMiles;     // compressed radio range
  std::optional<bool> gpsFixCurrent;
  std::optional<std::string> nmeaSource;
  std::optional<std::string> compressionOrigin;
};

// DDMM.hhN, table, DDDMM.hhW, code (19 bytes) at `start`; blanked digits give ambiguity and the
// centre of the box.
std::optional<Fix> parseUncompressedPosition(Bytes info, size_t start);
// Table, base-91 latitude and longitude, code, then course/speed, range or altitude and the
// compression type (13 bytes), or the ten-byte form ending the field.
std::optional<Fix> parseCompressedPosition(Bytes info, size_t start);
// The form the byte at `start` announces: uncompressed after a digit, compressed otherwise.
std::optional<Fix> parsePosition(Bytes info, size_t start);

// The position report at `start` and what follows it, into the draft; `name` is the object or
// item name (absent for a station's own report). A missing or unreadable position marks the draft
// invalid and changes nothing else.
void decodePositionReport(Bytes info, size_t start, Draft& draft, const Context& context,
                          std::optional<std::string_view> name);

}  // namespace QelAprsDecoder
