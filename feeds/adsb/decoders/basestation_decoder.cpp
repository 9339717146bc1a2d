// BaseStation "MSG" lines. The decoder does not branch on the transmission type: every field of
// every line is read, and what a line leaves empty stays absent, so that the aircraft merge keeps
// the values of earlier lines.

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "common/civil_date.h"
#include "common/text.h"
#include "feeds/adsb/decoders/adsb_report.h"

namespace basestation_decoder_detail {

constexpr size_t kKeptFields = 24;

// Transmission types 1-8 are the real ones; other numbers up to this one still count for
// themselves, larger or smaller ones are not counted, so that a feed inventing types cannot grow a
// track's counts without bound.
constexpr int64_t kMaxCountedType = 32;

// Most fields are empty or start and end with a visible ASCII character and need no trimming.
std::string_view trimmed(std::string_view field) {
  const auto plain = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x80;
  };
  if (field.empty() || (plain(field.front()) && plain(field.back()))) return field;
  return qelTrimSpacesAndTabs(field);
}

std::optional<std::string> textField(std::string_view field) {
  if (field.empty()) return std::nullopt;
  return std::string(field);
}

std::optional<double> decimal(std::string_view field) {
  if (field.empty()) return std::nullopt;
  // Plain decimals: from_chars rounds as strtod does wherever it reads the whole text to a
  // normal value; signs, hex, special words, zero and subnormals take the full reader.
  if (field.front() == '-' || (field.front() >= '0' && field.front() <= '9')) {
    double value = 0;
    const auto [stop, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error == std::errc() && stop == field.data() + field.size() && std::isnormal(value))
      return value;
  }
  return qelParseDouble(field, QelNumberRule::finiteOnly);
}

std::optional<bool> flag(std::string_view field) {
  if (field == "-1") return true;
  if (field == "0") return false;
  return std::nullopt;
}

// An altitude or rate: a trailing "H" marks the geometric kind.
void splitGeometric(std::string_view field, std::optional<int64_t>& baro,
                    std::optional<int64_t>& geom) {
  if (!field.empty() && field.back() == 'H')
    geom = qelParseInt64(field.substr(0, field.size() - 1));
  else
    baro = qelParseInt64(field);
}

// Splits at `separator`, dropping empty pieces; false when there are more than `N` pieces.
template <size_t N>
bool splitPieces(std::string_view text, char separator, std::array<std::string_view, N>& pieces,
                 size_t& count) {
  count = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t stop = text.find(separator, start);
    if (stop == std::string_view::npos) stop = text.size();
    if (stop > start) {
      if (count == N) return false;
      pieces[count++] = text.substr(start, stop - start);
    }
    start = stop + 1;
  }
  return true;
}

}  // namespace basestation_decoder_detail

std::optional<QelDate> QelAdsbReport::sbsDate(std::string_view date, std::string_view time) {
  using basestation_decoder_detail::splitPieces;
  // The date keeps only its pieces that read as integers; exactly three must remain.
  int64_t ymd[3];
  size_t numbers = 0;
  size_t start = 0;
  while (start <= date.size()) {
    size_t stop = date.find('/', start);
    if (stop == std::string_view::npos) stop = date.size();
    if (stop > start) {
      if (const auto number = qelParseInt64(date.substr(start, stop - start))) {
        if (numbers == 3) return std::nullopt;
        ymd[numbers++] = *number;
      }
    }
    start = stop + 1;
  }
  if (numbers != 3) return std::nullopt;

  std::array<std::string_view, 3> hms;
  size_t pieces = 0;
  if (!splitPieces(time, ':', hms, pieces) || pieces != 3) return std::nullopt;
  const auto hour = qelParseInt64(hms[0]);
  const auto minute = qelParseInt64(hms[1]);
  const auto seconds = qelParseDouble(hms[2], QelNumberRule::finiteOnly);
  if (!hour || !minute || !seconds) return std::nullopt;

  const int64_t month = ymd[1], day = ymd[2];
  if (month < 1 || month > 12 || day < 1 || day > 31 || *hour < 0 || *hour > 23 || *minute < 0 ||
      *minute > 59 || !(*seconds >= 0 && *seconds < 61))
    return std::nullopt;
  // Years this far out are beyond what the stored form holds anyway; the bound keeps the day
  // arithmetic clear of overflow.
  if (ymd[0] < -400000 || ymd[0] > 400000) return std::nullopt;

  const int64_t days = qelDaysFromCivil(ymd[0], month, day);
  const int64_t wholeSeconds = days * 86400 + *hour * 3600 + *minute * 60;
  return feedDate(double(wholeSeconds) + *seconds);
}

QelAircraft::Emergency QelAdsbReport::sbsEmergency(const std::optional<std::string>& squawk) {
  if (squawk == "7500") return QelAircraft::Emergency::unlawful;
  if (squawk == "7600") return QelAircraft::Emergency::nordo;
  return QelAircraft::Emergency::general;
}

std::optional<QelAdsbReport> QelAdsbReport::decodeSbs(std::string_view line, QelDate now) {
  using namespace basestation_decoder_detail;
  std::array<std::string_view, kKeptFields> field;
  size_t count = 0;
  const char* const end = line.data() + line.size();
  const char* start = line.data();
  for (const char* p = start;; ++p) {
    if (p != end && *p != ',') continue;
    if (count < kKeptFields) field[count] = trimmed(std::string_view(start, size_t(p - start)));
    ++count;
    if (p == end) break;
    start = p + 1;
  }
  if (count < 22 || field[0] != "MSG" || field[4].empty()) return std::nullopt;

  QelAdsbReport report;
  QelAircraft& a = report.aircraft;
  a.format = QelAircraft::Format::sbs;
  if (const auto type = qelParseInt64(field[1]); type && *type >= 1 && *type <= kMaxCountedType)
    a.sbsCounts.emplace(*type, 1);
  a.callsign = textField(field[10]);
  splitGeometric(field[11], a.baroAltitude, a.geomAltitude);
  a.groundSpeed = decimal(field[12]);
  a.track = decimal(field[13]);
  splitGeometric(field[16], a.baroRate, a.geomRate);
  a.squawk = textField(field[17]);
  a.alert = flag(field[18]);
  if (const auto emergency = flag(field[19]))
    a.emergency = *emergency ? sbsEmergency(a.squawk) : QelAircraft::Emergency::none;
  a.spi = flag(field[20]);
  a.onGround = flag(field[21]);
  if (count >= 24) {
    a.rssi = decimal(field[22]);
    a.category = textField(field[23]);
  }
  const auto latitude = decimal(field[14]);
  const auto longitude = decimal(field[15]);
  if (latitude && longitude && std::fabs(*latitude) <= 90 && std::fabs(*longitude) <= 180)
    report.location = QelLocation{*latitude, *longitude};
  a.received = sbsDate(field[6], field[7]);
  if (!a.received) a.received = sbsDate(field[8], field[9]);

  report.address = qelAsciiUpper(field[4]);
  // A sender whose clock or time zone is off keeps its time in `received` only.
  report.created =
      (a.received && std::fabs(*a.received - now) <= 60.0) ? *a.received : now;
  report.usesGeometricAltitude = false;
  return report;
}
