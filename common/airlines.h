#pragma once
// A small built-in directory of airlines: splits flight numbers and callsigns into airline prefix
// and number, turns a flight number with an IATA prefix into the ICAO callsign that aircraft
// broadcast (UA123 -> UAL123) and names the airline for display.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace QelAirlines {

struct Airline {
  std::string iata;  // two characters, letters or digits
  std::string icao;  // three letters
  std::string name;  // UTF-8 display name

  friend bool operator==(const Airline&, const Airline&) = default;
};

// The built-in rows, in table order.
std::span<const Airline> airlines();

// The airline of an IATA (two-character) or ICAO (three-letter) code, in either letter case.
std::optional<Airline> airlineByIata(std::string_view code);
std::optional<Airline> airlineByIcao(std::string_view code);

// (prefix, number) of a callsign or flight number: "ual0123" gives ("UAL", "123"). The prefix is
// three characters when they are all letters, else two; the number has one to four digits
// (leading zeros dropped) and at most one letter after them. Anything else gives nothing.
std::optional<std::pair<std::string, std::string>> splitCallsign(std::string_view callsign);

// "United (UA/UAL)" for a callsign of a known airline; nothing otherwise.
std::optional<std::string> airlineLabel(std::string_view callsign);

// The ICAO callsign: a three-letter prefix is kept as it is, a two-character IATA prefix is
// replaced by its airline's ICAO code ("UA123" -> "UAL123"); an unknown IATA prefix gives nothing.
std::optional<std::string> icaoCallsign(std::string_view callsign);

}  // namespace QelAirlines

template <>
struct std::hash<QelAirlines::Airline> {
  size_t operator()(const QelAirlines::Airline& a) const noexcept {
    size_t h = 0;
    for (const std::string* field : {&a.iata, &a.icao, &a.name})
      h ^= std::hash<std::string>()(*field) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
  }
};
