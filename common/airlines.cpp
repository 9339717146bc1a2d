/*
 * Maps airline codes to airlines and picks callsigns apart, working from a table compiled into the
 * program. The rows are copied once, on first use, into a directory with two hash indexes, and
 * lookups go through it afterwards. Labelling a callsign and converting it to ICAO form both begin
 * with the same split; the length of the prefix it yields, two or three, then decides which index
 * is asked. Nothing changes the directory once it is built, so pointers and spans into it stay
 * good.
 */
#include "common/airlines.h"

#include <iterator>
#include <unordered_map>
#include <vector>

#include "common/text.h"

namespace airlines_detail {

// Views of string literals, so the table can be constexpr and needs no allocation; directory()
// makes the owned copies.
struct Row {
  std::string_view iata, icao, name;
};

// United States passenger, regional and charter carriers, cargo carriers, Canada, Mexico and the
// Caribbean, Latin America, Europe, the Middle East and Africa, Asia, Oceania.
constexpr Row rows[] = {
    {"AA", "AAL", "American"},
    {"AS", "ASA", "Alaska"},
    {"B6", "JBU", "JetBlue"},
    {"DL", "DAL", "Delta"},
    {"F9", "FFT", "Frontier"},
    {"G4", "AAY", "Allegiant"},
    {"HA", "HAL", "Hawaiian"},
    {"MX", "MXY", "Breeze"},
    {"NK", "NKS", "Spirit"},
    {"SY", "SCX", "Sun Country"},
    {"UA", "UAL", "United"},
    {"WN", "SWA", "Southwest"},
    {"XP", "VXP", "Avelo"},
    {"3M", "SIL", "Silver Airways"},
    {"9K", "KAP", "Cape Air"},
    {"1I", "EJA", "NetJets"},
    {"9E", "EDV", "Endeavor Air"},
    {"C5", "UCA", "CommutAir"},
    {"G7", "GJS", "GoJet"},
    {"MQ", "ENY", "Envoy"},
    {"OH", "JIA", "PSA Airlines"},
    {"OO", "SKW", "SkyWest"},
    {"PT", "PDT", "Piedmont"},
    {"QX", "QXE", "Horizon"},
    {"YV", "ASH", "Mesa"},
    {"YX", "RPA", "Republic"},
    {"ZW", "AWI", "Air Wisconsin"},
    {"5X", "UPS", "UPS"},
    {"5Y", "GTI", "Atlas Air"},
    {"FX", "FDX", "FedEx"},
    {"GB", "ABX", "ABX Air"},
    {"K4", "CKS", "Kalitta Air"},
    {"M6", "AJT", "Amerijet"},
    {"PO", "PAC", "Polar Air Cargo"},
    {"AC", "ACA", "Air Canada"},
    {"F8", "FLE", "Flair"},
    {"PD", "POE", "Porter"},
    {"QK", "JZA", "Jazz"},
    {"TS", "TSC", "Air Transat"},
    {"WG", "SWG", "Sunwing"},
    {"WS", "WJA", "WestJet"},
    {"AM", "AMX", "Aeroméxico"},
    {"VB", "VIV", "Viva Aerobus"},
    {"Y4", "VOI", "Volaris"},
    {"UP", "BHS", "Bahamasair"},
    {"BW", "BWA", "Caribbean Airlines"},
    {"CM", "CMP", "Copa"},
    {"AV", "AVA", "Avianca"},
    {"LA", "LAN", "LATAM"},
    {"JJ", "TAM", "LATAM Brasil"},
    {"G3", "GLO", "Gol"},
    {"AD", "AZU", "Azul"},
    {"AR", "ARG", "Aerolíneas Argentinas"},
    {"A3", "AEE", "Aegean"},
    {"AF", "AFR", "Air France"},
    {"AY", "FIN", "Finnair"},
    {"AZ", "ITY", "ITA Airways"},
    {"BA", "BAW", "British Airways"},
    {"BY", "TOM", "TUI Airways"},
    {"DE", "CFG", "Condor"},
    {"DY", "NOZ", "Norwegian"},
    {"EI", "EIN", "Aer Lingus"},
    {"EW", "EWG", "Eurowings"},
    {"FI", "ICE", "Icelandair"},
    {"FR", "RYR", "Ryanair"},
    {"IB", "IBE", "Iberia"},
    {"JU", "ASL", "Air Serbia"},
    {"KL", "KLM", "KLM"},
    {"LH", "DLH", "Lufthansa"},
    {"LO", "LOT", "LOT"},
    {"LS", "EXS", "Jet2"},
    {"LX", "SWR", "Swiss"},
    {"OK", "CSA", "Czech Airlines"},
    {"OS", "AUA", "Austrian"},
    {"PC", "PGT", "Pegasus"},
    {"RO", "ROT", "TAROM"},
    {"SK", "SAS", "SAS"},
    {"SN", "BEL", "Brussels Airlines"},
    {"SU", "AFL", "Aeroflot"},
    {"TK", "THY", "Turkish Airlines"},
    {"TP", "TAP", "TAP Air Portugal"},
    {"U2", "EZY", "easyJet"},
    {"UX", "AEA", "Air Europa"},
    {"VS", "VIR", "Virgin Atlantic"},
    {"VY", "VLG", "Vueling"},
    {"W6", "WZZ", "Wizz Air"},
    {"CV", "CLX", "Cargolux"},
    {"QY", "BCS", "European Air Transport (DHL)"},
    {"EK", "UAE", "Emirates"},
    {"ET", "ETH", "Ethiopian"},
    {"EY", "ETD", "Etihad"},
    {"LY", "ELY", "El Al"},
    {"MS", "MSR", "EgyptAir"},
    {"QR", "QTR", "Qatar Airways"},
    {"SV", "SVA", "Saudia"},
    {"AI", "AIC", "Air India"},
    {"BR", "EVA", "EVA Air"},
    {"CA", "CCA", "Air China"},
    {"CI", "CAL", "China Airlines"},
    {"CX", "CPA", "Cathay Pacific"},
    {"CZ", "CSN", "China Southern"},
    {"JL", "JAL", "Japan Airlines"},
    {"KE", "KAL", "Korean Air"},
    {"MU", "CES", "China Eastern"},
    {"NH", "ANA", "All Nippon Airways"},
    {"OZ", "AAR", "Asiana"},
    {"SQ", "SIA", "Singapore Airlines"},
    {"NZ", "ANZ", "Air New Zealand"},
    {"QF", "QFA", "Qantas"},
    {"VA", "VOZ", "Virgin Australia"},
};
// Adding or removing a row means changing this count too, otherwise the build stops here.
static_assert(std::size(rows) == 110);

// The maps hold positions rather than pointers, so they stay correct when the whole struct is
// moved or copied.
struct Directory {
  std::vector<QelAirlines::Airline> table;
  // Code -> index in `table`; the first row with a code keeps it.
  std::unordered_map<std::string, size_t> byIata, byIcao;
};

// Built by the first caller. C++ runs the initializer of a local static once even when several
// threads arrive together, and after that the result is only read, so no lock is needed.
const Directory& directory() {
  static const Directory built = [] {
    Directory d;
    d.table.reserve(std::size(rows));
    d.byIata.reserve(std::size(rows));
    d.byIcao.reserve(std::size(rows));
    for (const Row& row : rows) {
      // The size before push_back is the position this row is about to take, so both codes must be
      // filed before the row is appended.
      d.byIata.try_emplace(std::string(row.iata), d.table.size());
      d.byIcao.try_emplace(std::string(row.icao), d.table.size());
      d.table.push_back({std::string(row.iata), std::string(row.icao), std::string(row.name)});
    }
    return d;
  }();
  return built;
}

// Every code in the table has this length, so any other length is a miss without upper-casing.
const QelAirlines::Airline* find(const std::unordered_map<std::string, size_t>& index,
                                 std::string_view code, size_t length) {
  // `index` has to be one of the directory's own maps, because the position found in it is applied
  // to the directory's table. The pointer returned refers to that table, not to a copy.
  if (code.size() != length) return nullptr;
  const auto it = index.find(qelAsciiUpper(code));
  return it == index.end() ? nullptr : &directory().table[it->second];
}

const QelAirlines::Airline* findIata(std::string_view code) { return find(directory().byIata, code, 2); }
const QelAirlines::Airline* findIcao(std::string_view code) { return find(directory().byIcao, code, 3); }

// Plain ASCII range tests: they ignore the locale and, unlike std::isdigit, accept a negative
// char.
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace airlines_detail

namespace QelAirlines {

std::span<const Airline> airlines() { return airlines_detail::directory().table; }

// Hands out a copy, so the caller holds nothing that points into the table.
std::optional<Airline> airlineByIata(std::string_view code) {
  if (const Airline* a = airlines_detail::findIata(code)) return *a;
  return std::nullopt;
}

std::optional<Airline> airlineByIcao(std::string_view code) {
  if (const Airline* a = airlines_detail::findIcao(code)) return *a;
  return std::nullopt;
}

// Checks the shape only and never consults the table: "N1234" gives ("N1", "234") although no row
// has the code N1. Callers must look the prefix up themselves.
std::optional<std::pair<std::string, std::string>> splitCallsign(std::string_view callsign) {
  using airlines_detail::isDigit;
  using airlines_detail::isLetter;
  const std::string_view trimmed = qelTrimSpacesAndTabs(callsign);
  // The shortest form is a two-character prefix and one digit, as in "UA1". This also makes
  // reading s[0] to s[2] below valid.
  if (trimmed.size() < 3) return std::nullopt;
  for (const char c : trimmed)
    if (!isDigit(c) && !isLetter(c)) return std::nullopt;  // also refuses every non-ASCII byte
  const std::string s = qelAsciiUpper(trimmed);

  // "UAL123" has three leading letters, so its prefix is "UAL". "B6123" has a digit in second
  // place, so its prefix is "B6" and the rest "123".
  const size_t prefixLength = isLetter(s[0]) && isLetter(s[1]) && isLetter(s[2]) ? 3 : 2;
  std::string_view rest = std::string_view(s).substr(prefixLength);
  // Refuses a bare "UAL", which leaves nothing after the prefix, and "UALX1", where a letter comes
  // before the number. The loop below drops a zero only while another digit follows: "0123"
  // becomes "123", "000" becomes "0" and "0A" stays.
  if (rest.empty() || !isDigit(rest[0])) return std::nullopt;
  while (rest.size() >= 2 && rest[0] == '0' && isDigit(rest[1])) rest.remove_prefix(1);
  // Counted after the zeros are gone, so "UA0001234" passes with four digits.
  size_t digits = 0;
  while (digits < rest.size() && isDigit(rest[digits])) ++digits;
  if (digits >= 5) return std::nullopt;  // flight numbers have at most four digits
  // At most one character may follow the digits: "12A" passes, "12AB" and "1A2" do not. That
  // character is a letter, since the count stopped at it and only letters and digits got this far.
  if (rest.size() - digits > 1) return std::nullopt;
  // `rest` is a view into the local `s`, so it has to be copied before returning.
  return std::pair{s.substr(0, prefixLength), std::string(rest)};
}

std::optional<std::string> airlineLabel(std::string_view callsign) {
  const auto split = splitCallsign(callsign);
  if (!split) return std::nullopt;
  // A three-character prefix is all letters by the split's rule and can only be an ICAO code; a
  // two-character one is looked up as IATA.
  const Airline* a = split->first.size() == 3 ? airlines_detail::findIcao(split->first)
                                              : airlines_detail::findIata(split->first);
  if (!a) return std::nullopt;
  return a->name + " (" + a->iata + "/" + a->icao + ")";
}

// The result is also normalized by the split, in upper case and without leading zeros: "b60123"
// splits into "B6" and "123" and comes back as "JBU123".
std::optional<std::string> icaoCallsign(std::string_view callsign) {
  auto split = splitCallsign(callsign);
  if (!split) return std::nullopt;
  // No lookup here, so a three-letter prefix missing from the table still gives a callsign:
  // "xyz0012" becomes "XYZ12".
  if (split->first.size() == 3) return split->first + split->second;
  const Airline* a = airlines_detail::findIata(split->first);
  if (!a) return std::nullopt;
  return a->icao + split->second;
}

}  // namespace QelAirlines
