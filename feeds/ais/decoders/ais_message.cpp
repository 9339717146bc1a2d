/*
 * Reads AIS fields from fixed bit offsets into a vessel record and a position.
 * QelAisMessage::decode checks the length, reads the header shared by all types, then picks one
 * routine by type, which fills its fields through the bounds-checked readers at the end. Raw
 * values that mean "not available" are compared before any scaling and become absent fields, so a
 * caller never sees them as measurements. No state is kept between messages; offsets count from
 * the first bit of the message, except in the readers that take a start.
 */
#include "feeds/ais/decoders/ais_message.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/civil_date.h"
#include "common/text.h"

namespace {

// The six-bit characters up to the first "@", blanks kept; nothing when no character fits.
std::optional<std::string> untrimmedText(QelAisBits bits, int start, int maxBits) {
  // These checks, with the count limited to what is available, are what make the unchecked
  // dereference in the loop valid.
  if (start < 0 || static_cast<size_t>(start) >= bits.size() || maxBits < 0) return std::nullopt;
  const int available = static_cast<int>(bits.size()) - start;
  // An incomplete last character is dropped: 20 bits left of a longer field give 3 characters.
  const int characters = std::min(available, maxBits) / 6;
  if (characters < 1) return std::nullopt;
  std::string text;
  text.reserve(static_cast<size_t>(characters));
  for (int i = 0; i < characters; ++i) {
    const int64_t value = *aisUnsigned(bits, start + 6 * i, 6);
    if (value == 0) break;
    // Values 1 to 31 stand for "A" to "_" and move up by 64 (1 becomes 65, "A"); 32 to 63 already
    // are their ASCII codes (48 is "0"). Zero is "@" and has ended the text above, so the result
    // may be empty without being absent.
    text.push_back(static_cast<char>(value < 32 ? value + 64 : value));
  }
  return text;
}

std::optional<std::string> trimmedText(std::string_view text) {
  const std::string_view trimmed = qelTrimSpacesAndTabs(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Pads to nine digits, because leading zeros are part of an MMSI: 2442345 becomes "002442345".
// decode() tests prefixes on this text, which would fail on an unpadded number.
std::string mmsiText(int64_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%09lld", static_cast<long long>(value));
  return buffer;
}

// `notAvailable` is given in raw units, before the division: for a speed, 1023 is absent and 123
// is 12.3.
std::optional<double> tenths(std::optional<int64_t> value, int64_t notAvailable) {
  if (!value || *value == notAvailable) return std::nullopt;
  return static_cast<double>(*value) / 10.0;
}

std::optional<int64_t> unlessEqual(std::optional<int64_t> value, int64_t notAvailable) {
  if (!value || *value == notAvailable) return std::nullopt;
  return value;
}

// Has no lower bound, so it suits unsigned fields only.
std::optional<int64_t> atMost(std::optional<int64_t> value, int64_t limit) {
  if (!value || *value > limit) return std::nullopt;
  return value;
}

// For fields where a 0 bit means yes. A missing bit stays absent and does not turn into true.
std::optional<bool> flagIsZero(QelAisBits bits, int at) {
  const auto flag = aisFlag(bits, at);
  if (!flag) return std::nullopt;
  return !*flag;
}

// Takes longitude first, as the messages send it, while QelLocation is built latitude first. The
// limits themselves, 90 and 180, are accepted.
std::optional<QelLocation> checkedLocation(double longitude, double latitude) {
  if (std::fabs(latitude) > 90 || std::fabs(longitude) > 180) return std::nullopt;
  return QelLocation{latitude, longitude};
}

// 3599 gives 359.9; 3600 and above are absent, so a course is always below 360.
std::optional<double> courseTenths(std::optional<int64_t> value) {
  if (!value || *value >= 3600) return std::nullopt;
  return static_cast<double>(*value) / 10.0;
}

// Bits 38 or 46 onwards of the Class A / Class B position reports share their order.
void classBPosition(QelAisBits bits, QelVessel& v, std::optional<QelLocation>& location) {
  // Each field here sits four bits earlier than its counterpart in decodeClassA (speed at 46
  // against 50, course at 112 against 116), so the offsets cannot be shared.
  v.speedOverGround = tenths(aisUnsigned(bits, 46, 10), 1023);
  v.positionAccuracy = aisFlag(bits, 56);
  location = aisPosition(bits, 57);
  v.courseOverGround = courseTenths(aisUnsigned(bits, 112, 12));
  v.trueHeading = atMost(aisUnsigned(bits, 124, 9), 359);
  // Only 60 counts as absent; 61 to 63 pass through as received.
  v.utcSecond = unlessEqual(aisUnsigned(bits, 133, 6), 60);
}

// Position reports have one fixed length per type (counted without the sentence's fill bits).
// One cut short is damaged, and its fields would be read from the wrong bits: phantom ships. Some
// transmitters declare fill bits where none are due, which takes up to five bits off the length,
// so class A and class B reports are accepted that much short. Some transmitters send more than
// their type's length; such a report is read from its first 168 bits (312 for the extended class B
// report), as the rest is no part of it. The long-range report is also sent padded to the class A
// length.
constexpr size_t kClassALength = 168;
constexpr size_t kClassBLength = 168;
constexpr size_t kExtendedClassBLength = 312;
constexpr size_t kMissingFillBits = 5;

// The nominal length of a position report type that may come longer; 0 for the other types.
size_t readLength(int type) {
  switch (type) {
    case 1: case 2: case 3: return kClassALength;
    case 18: return kClassBLength;
    case 19: return kExtendedClassBLength;
    default: return 0;
  }
}

bool hasPositionReportLength(int type, size_t bits) {
  // Either length gives the same result, as decodeLongRange reads nothing beyond bit 94.
  if (type == 27) return bits == 96 || bits == 168;
  const size_t nominal = readLength(type);
  // For class A, 163 bits pass and 162 do not. The extended class B report passes from 307 bits,
  // where its last field, at bit 307, is simply absent.
  return nominal == 0 || bits + kMissingFillBits >= nominal;
}

void decodeClassA(QelAisBits bits, QelAisMessage& m) {
  QelVessel& v = m.vessel;
  v.station = QelVessel::Station::classA;
  v.navigationStatus = aisUnsigned(bits, 38, 4);
  // The raw signed value is kept unscaled; -128, the lowest an eight-bit field can hold, means no
  // rate is available.
  v.rateOfTurn = unlessEqual(aisSigned(bits, 42, 8), -128);
  v.speedOverGround = tenths(aisUnsigned(bits, 50, 10), 1023);
  v.positionAccuracy = aisFlag(bits, 60);
  m.location = aisPosition(bits, 61);
  v.courseOverGround = courseTenths(aisUnsigned(bits, 116, 12));
  v.trueHeading = atMost(aisUnsigned(bits, 128, 9), 359);
  v.utcSecond = unlessEqual(aisUnsigned(bits, 137, 6), 60);
  v.maneuver = aisUnsigned(bits, 143, 2);
  v.raim = aisFlag(bits, 148);
}

void decodeBaseStation(QelAisBits bits, QelAisMessage& m) {
  QelVessel& v = m.vessel;
  v.station = QelVessel::Station::baseStation;
  v.utcTime = aisUtcDate(bits, 38);
  v.positionAccuracy = aisFlag(bits, 78);
  m.location = aisPosition(bits, 79);
  v.fixDevice = aisUnsigned(bits, 134, 4);
  v.raim = aisFlag(bits, 148);
}

// The length of this type is not checked. In a short message, numbers that are cut off are absent,
// but a text keeps its whole characters: with 420 bits, the destination at 302 still has 19 of its
// 20.
void decodeStatic(QelAisBits bits, QelAisMessage& m) {
  QelVessel& v = m.vessel;
  v.station = QelVessel::Station::classA;
  v.aisVersion = aisUnsigned(bits, 38, 2);
  v.imo = aisUnsigned(bits, 40, 30);
  v.callsign = aisText(bits, 70, 42);
  v.name = aisText(bits, 112, 120);
  v.shipType = aisUnsigned(bits, 232, 8);
  aisDimensions(bits, 240, v);
  v.fixDevice = aisUnsigned(bits, 270, 4);
  aisEta(bits, 274, v);
  if (const auto draught = aisUnsigned(bits, 294, 8)) v.draught = static_cast<double>(*draught) / 10.0;
  v.destination = aisText(bits, 302, 120);
  v.dataTerminalReady = flagIsZero(bits, 422);
}

void decodeApplication(QelAisBits bits, QelAisMessage& m) {
  const int size = static_cast<int>(bits.size());
  const bool addressed = m.type == 6;
  // The minimum is the end of the application identifier: 72 + 10 + 6 = 88 bits when addressed, 40
  // + 10 + 6 = 56 when broadcast. The weather data starts right there, and a message that ends
  // there gets a weather record with no values.
  if (size < (addressed ? 88 : 56)) return;
  const auto dac = aisUnsigned(bits, addressed ? 72 : 40, 10);
  const auto fi = aisUnsigned(bits, addressed ? 82 : 50, 6);
  if (dac == 1 && fi == 31) m.vessel.weather = aisMetHydro(bits, addressed ? 88 : 56);
}

void decodeSar(QelAisBits bits, QelAisMessage& m) {
  QelVessel& v = m.vessel;
  v.station = QelVessel::Station::sarAircraft;
  v.altitude = unlessEqual(aisUnsigned(bits, 38, 12), 4095);
  // Speed is in whole knots here, not in tenths as in the ship reports, so tenths() must not be
  // used.
  if (const auto speed = unlessEqual(aisUnsigned(bits, 50, 10), 1023))
    v.speedOverGround = static_cast<double>(*speed);
  v.positionAccuracy = aisFlag(bits, 60);
  m.location = aisPosition(bits, 61);
  v.courseOverGround = courseTenths(aisUnsigned(bits, 116, 12));
  v.utcSecond = unlessEqual(aisUnsigned(bits, 128, 6), 60);
  v.dataTerminalReady = flagIsZero(bits, 142);
  v.assigned = aisFlag(bits, 146);
  v.raim = aisFlag(bits, 147);
}

void decodeSafety(QelAisBits bits, QelAisMessage& m, QelDate received) {
  QelVessel& v = m.vessel;
  if (m.type == 12) {
    if (bits.size() >= 70) {
      if (const auto destination = aisUnsigned(bits, 40, 30)) v.safetyTextDestination = mmsiText(*destination);
    }
    // The text starts at 72 although the destination ends at 69; the two bits between are skipped.
    // 936 bits hold 156 characters, and the 968 bits of the broadcast form hold 161 with two bits
    // left over.
    v.safetyText = aisText(bits, 72, 936);
  } else {
    v.safetyText = aisText(bits, 40, 968);
  }
  v.safetyTextReceived = received;
}

void decodeClassB(QelAisBits bits, QelAisMessage& m) {
  QelVessel& v = m.vessel;
  v.station = QelVessel::Station::classB;
  classBPosition(bits, v, m.location);
  v.carrierSense = aisFlag(bits, 141);
  v.hasDisplay = aisFlag(bits, 142);
  v.hasDsc = aisFlag(bits, 143);
  v.wholeBand = aisFlag(bits, 144);
  v.acceptsChannelManagement = aisFlag(bits, 145);
  v.assigned = aisFlag(bits, 146);
  v.raim = aisFlag(bits, 147);
}

void decodeClassBExtended(QelAisBits bits, QelAisMessage& m) {
  QelVessel& v = m.vessel;
  v.station = QelVessel::Station::classB;
  classBPosition(bits, v, m.location);
  v.name = aisText(bits, 143, 120);
  v.shipType = aisUnsigned(bits, 263, 8);
  aisDimensions(bits, 271, v);
  v.fixDevice = aisUnsigned(bits, 301, 4);
  v.raim = aisFlag(bits, 305);
  v.dataTerminalReady = flagIsZero(bits, 306);
  v.assigned = aisFlag(bits, 307);
}

void decodeAidToNavigation(QelAisBits bits, QelAisMessage& m) {
  QelVessel& v = m.vessel;
  v.station = QelVessel::Station::aidToNavigation;
  v.aidType = aisUnsigned(bits, 38, 5);
  v.name = aisText(bits, 43, 120);
  v.positionAccuracy = aisFlag(bits, 163);
  m.location = aisPosition(bits, 164);
  aisDimensions(bits, 219, v);
  v.fixDevice = aisUnsigned(bits, 249, 4);
  v.utcSecond = unlessEqual(aisUnsigned(bits, 253, 6), 60);
  v.offPosition = aisFlag(bits, 259);
  v.raim = aisFlag(bits, 268);
  v.virtualAid = aisFlag(bits, 269);
  v.assigned = aisFlag(bits, 270);
  // The extension continues the twenty characters of the name: a blank where the two meet
  // belongs to the name ("...LB" and " 6" are "...LB 6").
  if (v.name) {
    const auto extension = untrimmedText(bits, 272, 88);
    // The name is read again untrimmed, since v.name has already lost the blank at the joint. That
    // second read cannot fail, because v.name is set only when the same bits gave a text. An
    // extension of blanks alone leaves the name as it is.
    if (extension && trimmedText(*extension))
      v.name = trimmedText(*untrimmedText(bits, 43, 120) + *extension);
  }
}

void decodeStaticReport(QelAisBits bits, QelAisMessage& m) {
  QelVessel& v = m.vessel;
  v.station = QelVessel::Station::classB;
  const auto part = aisUnsigned(bits, 38, 2);
  if (!part) return;
  // The two parts arrive as separate messages, so one message yields either the name or the
  // remaining fields. Part numbers 2 and 3 yield only the station class.
  if (*part == 0) {
    v.name = aisText(bits, 40, 120);
  } else if (*part == 1) {
    v.shipType = aisUnsigned(bits, 40, 8);
    v.vendorId = aisText(bits, 48, 18);
    v.unitModel = aisUnsigned(bits, 66, 4);
    v.unitSerial = aisUnsigned(bits, 70, 20);
    v.callsign = aisText(bits, 90, 42);
    const auto mothership = aisUnsigned(bits, 132, 30);
    // The same 30 bits hold either the mothership's MMSI or the four dimensions; a sender MMSI
    // starting with 98, an auxiliary craft, selects the first. If the bits are missing, the other
    // branch finds nothing either.
    if (m.mmsi.starts_with("98") && mothership) {
      v.mothershipMmsi = mmsiText(*mothership);
    } else {
      aisDimensions(bits, 132, v);
    }
  }
}

void decodeLongRange(QelAisBits bits, QelAisMessage& m) {
  QelVessel& v = m.vessel;
  v.isLongRange = true;
  v.positionAccuracy = aisFlag(bits, 38);
  v.raim = aisFlag(bits, 39);
  v.navigationStatus = aisUnsigned(bits, 40, 4);
  const auto longitude = aisSigned(bits, 44, 18);
  const auto latitude = aisSigned(bits, 62, 17);
  // Units are 1/600 degree, so the two excluded values are 181 and 91 degrees. Other values can
  // still lie out of range, as 18 signed bits reach beyond 218 degrees, hence the check.
  if (longitude && latitude && *longitude != 108600 && *latitude != 54600)
    m.location = checkedLocation(static_cast<double>(*longitude) / 600.0, static_cast<double>(*latitude) / 600.0);
  if (const auto speed = unlessEqual(aisUnsigned(bits, 79, 6), 63)) v.speedOverGround = static_cast<double>(*speed);
  if (const auto course = unlessEqual(aisUnsigned(bits, 85, 9), 511)) v.courseOverGround = static_cast<double>(*course);
  v.gnssPosition = flagIsZero(bits, 94);
}

}  // namespace

// The width limit keeps the result non-negative in 64 bits and the shift in aisSigned valid. The
// result is absent if even one bit of the field is missing.
std::optional<int64_t> aisUnsigned(QelAisBits bits, int start, int width) {
  if (width < 1 || width > 62 || start < 0 || static_cast<size_t>(start) + static_cast<size_t>(width) > bits.size())
    return std::nullopt;
  int64_t value = 0;
  for (int i = start; i < start + width; ++i) value = (value << 1) | (bits[static_cast<size_t>(i)] & 1);
  return value;
}

std::optional<int64_t> aisSigned(QelAisBits bits, int start, int width) {
  auto value = aisUnsigned(bits, start, width);
  if (!value) return std::nullopt;
  // Two's complement: when the top bit is set, 2^width is taken off, so eight bits reading 128
  // become 128 - 256 = -128.
  if ((*value >> (width - 1)) & 1) *value -= int64_t{1} << width;
  return value;
}

std::optional<bool> aisFlag(QelAisBits bits, int at) {
  const auto value = aisUnsigned(bits, at, 1);
  if (!value) return std::nullopt;
  return *value == 1;
}

std::optional<std::string> aisText(QelAisBits bits, int start, int maxBits) {
  const auto text = untrimmedText(bits, start, maxBits);
  return text ? trimmedText(*text) : std::nullopt;
}

// Reads 40 bits and answers with a whole date or none; a single field out of range, such as hour
// 24 or minute 60 for "not available", discards the rest.
std::optional<QelDate> aisUtcDate(QelAisBits bits, int start) {
  const auto year = aisUnsigned(bits, start, 14);
  const auto month = aisUnsigned(bits, start + 14, 4);
  const auto day = aisUnsigned(bits, start + 18, 5);
  const auto hour = aisUnsigned(bits, start + 23, 5);
  const auto minute = aisUnsigned(bits, start + 28, 6);
  const auto second = aisUnsigned(bits, start + 34, 6);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (*year == 0 || *month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 ||
      *second > 59)
    return std::nullopt;
  const int64_t days = qelDaysFromCivil(*year, *month, *day);
  return QelDate::fromUnixSeconds(static_cast<double>(days * 86400 + *hour * 3600 + *minute * 60 + *second));
}

std::optional<QelLocation> aisPosition(QelAisBits bits, int start) {
  const auto longitude = aisSigned(bits, start, 28);
  const auto latitude = aisSigned(bits, start + 28, 27);
  // Units are 1/600000 degree, so these values are 181 and 91 degrees; one of them is enough to
  // drop the position. A raw longitude of 2700000 is 4.5 degrees.
  if (!longitude || !latitude || *longitude == 108600000 || *latitude == 54600000) return std::nullopt;
  return checkedLocation(static_cast<double>(*longitude) / 600000.0, static_cast<double>(*latitude) / 600000.0);
}

void aisDimensions(QelAisBits bits, int start, QelVessel& into) {
  const auto bow = aisUnsigned(bits, start, 9);
  const auto stern = aisUnsigned(bits, start + 9, 9);
  const auto port = aisUnsigned(bits, start + 18, 6);
  const auto starboard = aisUnsigned(bits, start + 24, 6);
  // Four zeros mean no dimensions were given, and `into` is left untouched. A zero beside other
  // non-zero values is kept.
  if (!bow || !stern || !port || !starboard || *bow + *stern + *port + *starboard < 1) return;
  into.toBow = bow;
  into.toStern = stern;
  into.toPort = port;
  into.toStarboard = starboard;
}

// The four fields are judged separately, so an arrival may have a day but no hour. Zero is absent
// for month and day but a real value for hour and minute.
void aisEta(QelAisBits bits, int start, QelVessel& into) {
  const auto month = aisUnsigned(bits, start, 4);
  const auto day = aisUnsigned(bits, start + 4, 5);
  if (month && *month >= 1 && *month <= 12) into.etaMonth = month;
  if (day && *day >= 1 && *day <= 31) into.etaDay = day;
  into.etaHour = atMost(aisUnsigned(bits, start + 9, 5), 23);
  into.etaMinute = atMost(aisUnsigned(bits, start + 14, 6), 59);
}

// All offsets are relative to `start`, which differs between addressed and broadcast messages. A
// short body leaves the later fields absent.
QelWeather aisMetHydro(QelAisBits bits, int start) {
  QelWeather w;
  const auto longitude = aisSigned(bits, start, 25);
  const auto latitude = aisSigned(bits, start + 25, 24);
  if (longitude && latitude && *longitude != 10860000 && *latitude != 5460000)
    w.location = checkedLocation(static_cast<double>(*longitude) / 60000.0, static_cast<double>(*latitude) / 60000.0);
  w.day = unlessEqual(aisUnsigned(bits, start + 50, 5), 0);
  w.hour = atMost(aisUnsigned(bits, start + 55, 5), 23);
  w.minute = atMost(aisUnsigned(bits, start + 60, 6), 59);
  w.windSpeed = unlessEqual(aisUnsigned(bits, start + 66, 7), 127);
  w.windGust = unlessEqual(aisUnsigned(bits, start + 73, 7), 127);
  w.windDirection = atMost(aisUnsigned(bits, start + 80, 9), 359);
  w.gustDirection = atMost(aisUnsigned(bits, start + 89, 9), 359);
  w.airTemperature = tenths(aisSigned(bits, start + 98, 11), -1024);
  w.humidity = atMost(aisUnsigned(bits, start + 109, 7), 100);
  // The marker is 501, a value inside the signed range, unlike the air temperature's -1024, which
  // is the lowest of its range.
  w.dewPoint = tenths(aisSigned(bits, start + 116, 10), 501);
  // The raw value counts from 799, so 214 is 1013.
  if (const auto pressure = unlessEqual(aisUnsigned(bits, start + 126, 9), 511)) w.pressure = *pressure + 799;
  w.pressureTendency = unlessEqual(aisUnsigned(bits, start + 135, 2), 3);
  w.visibilityIsAtLeast = aisFlag(bits, start + 137);
  w.visibility = tenths(aisUnsigned(bits, start + 138, 7), 127);
  // Sent in hundredths with an offset of 10 so that levels below zero fit an unsigned field: 0 is
  // -10.0 and 1234 is 2.34.
  if (const auto level = unlessEqual(aisUnsigned(bits, start + 145, 12), 4001))
    w.waterLevel = static_cast<double>(*level) / 100.0 - 10.0;
  w.waterLevelTrend = unlessEqual(aisUnsigned(bits, start + 157, 2), 3);
  w.currentSpeed = tenths(aisUnsigned(bits, start + 159, 8), 255);
  w.currentDirection = atMost(aisUnsigned(bits, start + 167, 9), 359);
  // The 44 bits from start + 176 to start + 219 are not read, so this offset does not follow on
  // from the line above.
  w.waveHeight = tenths(aisUnsigned(bits, start + 220, 8), 255);
  w.wavePeriod = unlessEqual(aisUnsigned(bits, start + 228, 6), 63);
  w.waveDirection = atMost(aisUnsigned(bits, start + 234, 9), 359);
  w.swellHeight = tenths(aisUnsigned(bits, start + 243, 8), 255);
  w.swellPeriod = unlessEqual(aisUnsigned(bits, start + 251, 6), 63);
  w.swellDirection = atMost(aisUnsigned(bits, start + 257, 9), 359);
  w.seaState = atMost(aisUnsigned(bits, start + 266, 4), 12);
  w.waterTemperature = tenths(aisSigned(bits, start + 270, 10), 501);
  w.precipitation = unlessEqual(aisUnsigned(bits, start + 280, 3), 7);
  if (const auto salinity = aisUnsigned(bits, start + 283, 9); salinity && *salinity < 510)
    w.salinity = static_cast<double>(*salinity) / 10.0;
  w.ice = unlessEqual(aisUnsigned(bits, start + 292, 2), 3);
  return w;
}

std::optional<QelAisMessage> QelAisMessage::decode(QelAisBits bits, const std::optional<std::string>& channel,
                                                   bool isOwnShip, QelDate received) {
  // Type (6), repeat indicator (2) and MMSI (30) fill 38 bits; this check is what allows the
  // unchecked dereferences below.
  if (bits.size() < 38) return std::nullopt;
  const int type = static_cast<int>(*aisUnsigned(bits, 0, 6));
  if (type < 1 || type > 27 || !hasPositionReportLength(type, bits.size())) return std::nullopt;
  // Narrows only this function's view of the bits. A 200-bit type 1 is read as 168 bits, while an
  // accepted 165-bit one stays at 165.
  if (const size_t nominal = readLength(type)) bits = bits.first(std::min(bits.size(), nominal));
  QelAisMessage m;
  m.type = type;
  m.mmsi = mmsiText(*aisUnsigned(bits, 8, 30));
  QelVessel& v = m.vessel;
  v.channel = channel;
  v.repeatIndicator = aisUnsigned(bits, 6, 2);
  v.lastMessageType = type;
  v.messageCounts[type] = 1;
  v.received = received;
  if (isOwnShip) v.isOwnShip = true;
  switch (type) {
    case 1: case 2: case 3: decodeClassA(bits, m); break;
    case 4: case 11: decodeBaseStation(bits, m); break;
    case 5: decodeStatic(bits, m); break;
    case 6: case 8: decodeApplication(bits, m); break;
    case 9: decodeSar(bits, m); break;
    case 12: case 14: decodeSafety(bits, m, received); break;
    case 18: decodeClassB(bits, m); break;
    case 19: decodeClassBExtended(bits, m); break;
    case 21: decodeAidToNavigation(bits, m); break;
    case 24: decodeStaticReport(bits, m); break;
    case 27: decodeLongRange(bits, m); break;
    // Other types, such as 7 or 10, still return a message with the sender and header fields, but
    // no position.
    default: break;
  }
  return m;
}
