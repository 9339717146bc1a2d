#pragma once
// One decoded AIS message: type, sender MMSI, the vessel fields the message carried and its
// position. Decoding is a pure function over a bit array (one byte per bit, 0 or 1, the first
// bit of the message first); every field reader checks that its bits lie wholly inside the
// array, so a short message leaves its later fields absent instead of reading past the end.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/date.h"
#include "common/location.h"
#include "model/records/vessel.h"

using QelAisBits = std::span<const uint8_t>;

struct QelAisMessage {
  int type = 0;
  std::string mmsi;
  QelVessel vessel;
  std::optional<QelLocation> location;

  // Nothing for fewer than 38 bits, a type outside 1...27, or a position report (types 1-3, 18,
  // 19, 27) whose length is not its type's; otherwise always a message. A longer report of types
  // 1-3, 18 or 19 is read from its type's length (168, 168, 312 bits) and the rest ignored.
  static std::optional<QelAisMessage> decode(QelAisBits bits, const std::optional<std::string>& channel,
                                             bool isOwnShip, QelDate received);
};

// Field readers; each answers nothing when the field does not lie wholly inside the array.
std::optional<int64_t> aisUnsigned(QelAisBits bits, int start, int width);
std::optional<int64_t> aisSigned(QelAisBits bits, int start, int width);
std::optional<bool> aisFlag(QelAisBits bits, int at);
std::optional<std::string> aisText(QelAisBits bits, int start, int maxBits);
std::optional<QelDate> aisUtcDate(QelAisBits bits, int start);
std::optional<QelLocation> aisPosition(QelAisBits bits, int start);
void aisDimensions(QelAisBits bits, int start, QelVessel& into);
void aisEta(QelAisBits bits, int start, QelVessel& into);
QelWeather aisMetHydro(QelAisBits bits, int start);
