/*
 * Turns GeoJSON text into a table of airports and answers lookups by code. Reading the resource
 * leads to the byte form of parse, then to the text form, which converts the features one by one,
 * drops the unusable ones and hands the list to the constructor. The constructor files positions
 * in that list under the airports' codes, so the list must not be reordered or shortened
 * afterwards.
 */
#include "common/airport_directory.h"

#include <exception>

#include "common/bundled_resource.h"
#include "common/json_value.h"
#include "common/location.h"

namespace airport_directory_detail {

// A member that is present and a string; any other type counts as missing.
std::optional<std::string> stringMember(const QelJsonValue& object, std::string_view key) {
  const QelJsonValue* v = object.find(key);
  if (!v || !v->isString()) return std::nullopt;
  return std::string(v->text());
}

// Gives nothing for a feature that cannot be used, which parse then skips without failing the
// whole file. Only the identifier and the position are required; the other properties may be
// missing.
std::optional<QelAirportDirectory::Airport> airportOf(const QelJsonValue& feature) {
  const QelJsonValue* properties = feature.find("properties");
  const QelJsonValue* geometry = feature.find("geometry");
  if (!properties || !properties->isObject() || !geometry || !geometry->isObject())
    return std::nullopt;
  std::optional<std::string> ident = stringMember(*properties, "IDENT");
  if (!ident) return std::nullopt;
  const QelJsonValue* coordinates = geometry->find("coordinates");
  if (!coordinates || !coordinates->isArray()) return std::nullopt;
  const std::vector<QelJsonValue>& c = coordinates->elements();
  if (c.size() < 2 || !c[0].isNumber() || !c[1].isNumber()) return std::nullopt;
  // GeoJSON puts longitude before latitude. Further numbers, such as an altitude, are ignored.
  const std::optional<double> longitude = c[0].doubleValue();
  const std::optional<double> latitude = c[1].doubleValue();
  if (!longitude || !latitude) return std::nullopt;

  QelAirportDirectory::Airport a;
  a.icao = stringMember(*properties, "ICAO_ID");
  // An empty indicator counts as absent; otherwise the constructor would file the airport under an
  // empty code.
  if (a.icao && a.icao->empty()) a.icao.reset();
  // Must come before the move below, because the identifier is the fallback name.
  a.name = stringMember(*properties, "NAME").value_or(*ident);
  a.ident = std::move(*ident);
  a.city = stringMember(*properties, "SERVCITY");
  a.state = stringMember(*properties, "STATE");
  a.latitude = *latitude;
  a.longitude = *longitude;
  return a;
}

// Code points, so that a four-letter code is four letters whatever their encoding.
size_t characterCount(std::string_view s) {
  size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: "KÉ" is three bytes but
  // two characters.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

size_t hashText(std::string_view s) { return std::hash<std::string_view>()(s); }

// Mixing in the presence flag first keeps an absent string distinct from an empty one.
size_t hashOptional(size_t seed, const std::optional<std::string>& s) {
  seed = location_hash::combine(seed, s.has_value());
  return s ? location_hash::combine(seed, hashText(*s)) : seed;
}

}  // namespace airport_directory_detail

QelAirportDirectory::QelAirportDirectory(std::vector<Airport> airports)
    : airports_(std::move(airports)) {
  // Room for two codes per airport, the most the loop can add, so the map does not rehash while
  // filling. The list is read through the member because the parameter has been moved from.
  byCode_.reserve(airports_.size() * 2);
  for (size_t i = 0; i < airports_.size(); ++i) {
    const Airport& a = airports_[i];
    // try_emplace leaves an existing entry alone, which is what lets the first claim win; an
    // airport whose two codes are equal simply gets one entry.
    byCode_.try_emplace(a.ident, uint32_t(i));
    if (a.icao) byCode_.try_emplace(*a.icao, uint32_t(i));
  }
}

// An empty "features" array is not a failure: it gives a directory without airports, not a null
// pointer.
std::shared_ptr<const QelAirportDirectory> QelAirportDirectory::parse(std::string_view text) {
  const std::optional<QelJsonValue> json = QelJsonValue::parse(text);
  if (!json || !json->isObject()) return nullptr;
  const QelJsonValue* features = json->find("features");
  if (!features || !features->isArray()) return nullptr;
  std::vector<Airport> airports;
  airports.reserve(features->elements().size());
  for (const QelJsonValue& feature : features->elements())
    if (std::optional<Airport> a = airport_directory_detail::airportOf(feature))
      airports.push_back(std::move(*a));
  return std::make_shared<const QelAirportDirectory>(std::move(airports));
}

std::shared_ptr<const QelAirportDirectory> QelAirportDirectory::parse(
    std::span<const uint8_t> bytes) {
  // Views the same bytes as characters without copying them.
  return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::shared_ptr<const QelAirportDirectory> QelAirportDirectory::readResource() {
  try {
    const std::optional<std::vector<uint8_t>> bytes =
        QelBundledResource::readResource("Airports.json");
    if (!bytes) return nullptr;
    // Inside the try block, so an exception thrown while parsing also ends in a null result.
    return parse(*bytes);
  } catch (const std::exception&) {
    // Unreadable or undecodable: the directory is simply not there; callers go without airports.
    return nullptr;
  }
}

// The pointer refers into the directory's own list, so it is good only while the directory lives.
const QelAirportDirectory::Airport* QelAirportDirectory::find(std::string_view code) const {
  const auto it = byCode_.find(code);
  return it == byCode_.end() ? nullptr : &airports_[it->second];
}

std::optional<QelAirportDirectory::Airport> QelAirportDirectory::airport(
    std::string_view code) const {
  // The exact code goes first, so an airport filed as "KABC" wins over one filed as "ABC". Only
  // when it is missing does "KABC" fall back to "ABC"; cutting one byte is right because "K" is a
  // single byte.
  if (const Airport* a = find(code)) return *a;
  // US stations often carry the ICAO form of an airport filed only under its three-letter code.
  if (code.starts_with('K') && airport_directory_detail::characterCount(code) == 4)
    if (const Airport* a = find(code.substr(1))) return *a;
  return std::nullopt;
}

// Takes in the same fields that the defaulted equality compares. Hashing something equality
// ignores would let equal airports hash differently.
size_t std::hash<QelAirportDirectory::Airport>::operator()(
    const QelAirportDirectory::Airport& a) const noexcept {
  using namespace airport_directory_detail;
  size_t seed = location_hash::combine(0, hashText(a.ident));
  seed = hashOptional(seed, a.icao);
  seed = location_hash::combine(seed, hashText(a.name));
  seed = hashOptional(seed, a.city);
  seed = hashOptional(seed, a.state);
  seed = location_hash::combine(seed, location_hash::doubleBits(a.latitude));
  return location_hash::combine(seed, location_hash::doubleBits(a.longitude));
}
