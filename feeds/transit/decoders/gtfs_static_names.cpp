#include "feeds/transit/decoders/gtfs_static_names.h"

#include <array>
#include <cstdint>
#include <utility>

#include "common/json_decode_error.h"
#include "common/record_json_reader.h"
#include "common/text.h"
#include "feeds/transit/decoders/zip_reader.h"
#include "sources/decoders/line_buffer.h"

namespace gtfs_static_names_detail {

// Cuts CSV text into records of fields, piece after piece, handing each record to `onRecord` as a
// span of reused strings (so a table of a million rows allocates per field only while a field
// outgrows the longest one before it). Outside quotes: LF ends the field and the record, CR is
// dropped wherever it stands, a double quote opens quoted mode (and is not kept), a comma ends the
// field. Inside quotes: a doubled double quote is one double quote, a single one closes quoted mode,
// everything else (LF, CR and commas included) is kept. A last line without LF still counts; a
// final LF adds no empty record. A record (its field bytes and one per field) longer than
// `maxRecordBytes` is a lineTooLong error of `file`: what a row holds is all a table reader keeps.
class CsvCutter {
 public:
  explicit CsvCutter(size_t maxRecordBytes = SIZE_MAX, std::string file = {})
      : maxRecordBytes_(maxRecordBytes), file_(std::move(file)) {
    nextField();
  }

  // The next piece of the text; it may end anywhere, inside a field or a quote.
  template <class OnRecord>
  void feed(std::string_view text, OnRecord&& onRecord) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
      if (quoted_) {
        if (quoteEnded_) {
          // The double quote that ended the last piece, and now what follows it.
          quoteEnded_ = false;
          if (*p == '"') {
            append(p, 1);
            ++p;
          } else {
            quoted_ = false;
          }
          continue;
        }
        const char* run = p;
        while (p < end && *p != '"') ++p;
        append(run, size_t(p - run));
        if (p == end) break;
        ++p;  // the double quote
        if (p == end) {
          quoteEnded_ = true;
        } else if (*p == '"') {
          append(p, 1);
          ++p;
        } else {
          quoted_ = false;
        }
        continue;
      }
      const char* run = p;
      while (p < end && *p != ',' && *p != '\n' && *p != '\r' && *p != '"') ++p;
      append(run, size_t(p - run));
      if (p == end) break;
      switch (*p++) {
        case '"': quoted_ = true; break;
        case '\r': break;
        case ',': nextField(); break;
        case '\n':
          onRecord(fields_.data(), count_);
          count_ = 0;
          recordBytes_ = 0;
          nextField();
          break;
      }
    }
  }

  // The end of the text: the last record, when it has anything.
  template <class OnRecord>
  void finish(OnRecord&& onRecord) {
    if (!fields_[count_ - 1].empty() || count_ > 1) onRecord(fields_.data(), count_);
    count_ = 0;
    recordBytes_ = 0;
    quoted_ = quoteEnded_ = false;
    nextField();
  }

 private:
  void grow(size_t bytes) {
    recordBytes_ += bytes;
    if (recordBytes_ > maxRecordBytes_) throw QelGtfsStaticError::lineTooLong(file_);
  }
  void append(const char* text, size_t size) {
    grow(size);
    fields_[count_ - 1].append(text, size);
  }
  void nextField() {
    grow(1);
    if (count_ == fields_.size()) fields_.emplace_back();
    fields_[count_++].clear();
  }

  const size_t maxRecordBytes_;
  const std::string file_;
  std::vector<std::string> fields_;
  size_t count_ = 0;
  size_t recordBytes_ = 0;
  bool quoted_ = false;
  // Quoted, and the last piece ended on a double quote: the next byte decides what it was.
  bool quoteEnded_ = false;
};

// The text of a table, from its bytes piece after piece: UTF-8 repaired (so that a malformed
// sequence is replaced exactly as a decoder of the whole text replaces it: a piece that ends inside
// a sequence keeps that sequence back for the next), then a leading byte-order mark dropped.
class TableText {
 public:
  template <class OnText>
  void feed(std::string_view bytes, OnText&& onText) {
    std::string_view text = bytes;
    if (!carried_.empty()) {
      joined_ = carried_;
      joined_.append(bytes);
      text = joined_;
    }
    const size_t held = incompleteTail(text);
    std::string carried(text.substr(text.size() - held));
    text.remove_suffix(held);
    deliver(text, onText);
    carried_ = std::move(carried);
  }

  template <class OnText>
  void finish(OnText&& onText) {
    deliver(carried_, onText);
    carried_.clear();
  }

 private:
  // The bytes at the end that start a sequence without all of its bytes.
  static size_t incompleteTail(std::string_view text) {
    for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
      const auto byte = static_cast<unsigned char>(text[text.size() - back]);
      if ((byte & 0xC0) == 0x80) continue;
      if (byte < 0xC0) return 0;
      const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
      return back < length ? back : 0;
    }
    return 0;
  }

  template <class OnText>
  void deliver(std::string_view text, OnText& onText) {
    if (text.empty()) return;
    if (!qelIsValidUtf8(text)) {
      repaired_ = qelRepairedUtf8(text);
      text = repaired_;
    }
    if (atStart_) {
      atStart_ = false;
      if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    }
    onText(text);
  }

  std::string carried_;
  std::string joined_;
  std::string repaired_;
  bool atStart_ = true;
};

// The records of a whole table in memory.
template <class OnRecord>
void cutTable(std::string_view bytes, OnRecord&& onRecord) {
  TableText text;
  CsvCutter cutter;
  const auto cut = [&](std::string_view piece) { cutter.feed(piece, onRecord); };
  text.feed(bytes, cut);
  text.finish(cut);
  cutter.finish(onRecord);
}

// The longest line of a table read from a static feed: far past any real row, and all the
// memory a row may take.
constexpr size_t kMaxLineBytes = size_t(1) << 20;

// Reads one table of the archive as it inflates: the header's names trimmed, then for every record
// that is not an empty line, `onRow` with the field of each of `names` (nullptr for a column the
// header lacks or the record is too short for; a repeated column name takes its last position).
// Only a piece of the entry and one row are held at a time.
template <size_t N, class OnRow>
void readTable(const QelZipReader& archive, const QelZipReader::Entry& entry, std::string_view file,
               const std::array<std::string_view, N>& names, OnRow&& onRow) {
  std::array<std::optional<size_t>, N> positions{};
  bool first = true;
  const auto onRecord = [&](const std::string* fields, size_t count) {
    if (first) {
      first = false;
      for (size_t i = 0; i < count; ++i) {
        const std::string_view name = qelTrimSpacesAndTabs(fields[i]);
        for (size_t k = 0; k < N; ++k)
          if (names[k] == name) positions[k] = i;
      }
      return;
    }
    if (count == 1 && fields[0].empty()) return;
    std::array<const std::string*, N> row{};
    for (size_t k = 0; k < N; ++k)
      row[k] = positions[k] && *positions[k] < count ? &fields[*positions[k]] : nullptr;
    onRow(row);
  };
  TableText text;
  CsvCutter cutter(kMaxLineBytes, std::string(file));
  const auto cut = [&](std::string_view piece) { cutter.feed(piece, onRecord); };
  archive.read(entry, [&](std::string_view chunk) { text.feed(chunk, cut); });
  text.finish(cut);
  cutter.finish(onRecord);
}

// Trimmed of spaces and tabs; none when missing or empty.
std::optional<std::string> trimmed(const std::string* value) {
  if (!value) return std::nullopt;
  const std::string_view text = qelTrimSpacesAndTabs(*value);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

// A decimal integer with an optional sign, read from the value as it stands.
std::optional<int64_t> integer(const std::string* value) {
  if (!value) return std::nullopt;
  return qelParseInt64(*value);
}

std::optional<std::string> upperTrimmed(const std::string* value) {
  auto text = trimmed(value);
  if (text) *text = qelAsciiUpper(*text);
  return text;
}

void appendString(std::string& out, std::string_view text) {
  if (qelJsonIsValidUtf8(text)) {
    qelJsonAppendQuoted(out, text);
  } else {
    qelJsonAppendQuoted(out, qelRepairedUtf8(text));
  }
}

void appendMember(std::string& out, bool& first, std::string_view key) {
  if (!first) out += ',';
  first = false;
  appendString(out, key);
  out += ':';
}

void appendOptional(std::string& out, bool& first, std::string_view key, const std::optional<std::string>& value) {
  if (!value) return;
  appendMember(out, first, key);
  appendString(out, *value);
}

void appendOptional(std::string& out, bool& first, std::string_view key, const std::optional<int64_t>& value) {
  if (!value) return;
  appendMember(out, first, key);
  out += std::to_string(*value);
}

// The last member of that key wins, as with every repeated key; null counts as absent.
const QelJsonValue* member(const QelJsonValue& object, std::string_view key) {
  const QelJsonValue* found = nullptr;
  for (const auto& m : object.members())
    if (m.key == key) found = &m.value;
  return found && !found->isNull() ? found : nullptr;
}

const QelJsonValue& required(const QelJsonValue& object, std::string_view key) {
  const QelJsonValue* value = member(object, key);
  if (!value) throw QelJsonDecodeError("GTFS static names: missing \"" + std::string(key) + "\"");
  return *value;
}

std::string stringOf(const QelJsonValue& value, std::string_view key) {
  if (!value.isString()) throw QelJsonDecodeError("GTFS static names: \"" + std::string(key) + "\" is not a string");
  return std::string(value.text());
}

std::optional<std::string> optionalString(const QelJsonValue& object, std::string_view key) {
  const QelJsonValue* value = member(object, key);
  if (!value) return std::nullopt;
  return stringOf(*value, key);
}

std::optional<int64_t> optionalInteger(const QelJsonValue& object, std::string_view key) {
  const QelJsonValue* value = member(object, key);
  if (!value) return std::nullopt;
  const auto number = value->isNumber() ? value->intValue() : std::nullopt;
  if (!number) throw QelJsonDecodeError("GTFS static names: \"" + std::string(key) + "\" is not an integer");
  return number;
}

const QelJsonValue& objectOf(const QelJsonValue& value, std::string_view key) {
  if (!value.isObject()) throw QelJsonDecodeError("GTFS static names: \"" + std::string(key) + "\" is not an object");
  return value;
}

// Reads the cache file's text as jsonText() writes it, in one pass; nothing at anything else
// (null, unknown keys, other types, escapes the cursor leaves to the full parser, a missing
// required key), which the caller then hands to the full parser. Where it gives a record, it is
// the record fromJson gives: repeated keys take their last value alike.
std::optional<QelGtfsStaticNames> readOwnForm(std::string_view text) {
  using record_json_reader_detail::numberDouble;
  using record_json_reader_detail::numberInt;
  record_json_reader_detail::QelJsonTextCursor in(text);
  std::string scratch;
  std::string keyScratch;

  const auto readString = [&](std::string& out) {
    std::string_view value;
    if (!in.string(value, scratch)) return false;
    out.assign(value);
    return true;
  };
  const auto readOptional = [&](std::optional<std::string>& out) { return readString(out.emplace()); };
  const auto readInteger = [&](std::optional<int64_t>& out) {
    std::string_view number;
    int64_t value = 0;
    if (!in.number(number) || !numberInt(number, value)) return false;
    out = value;
    return true;
  };
  // Calls onMember(key) at each member's value; false when onMember is, or at a null.
  const auto members = [&](auto&& onMember) {
    if (!in.take('{')) return false;
    if (in.take('}')) return true;
    do {
      std::string_view key;
      if (!in.string(key, keyScratch)) return false;
      std::string name(key);
      if (!in.take(':') || in.next('n') || !onMember(std::move(name))) return false;
    } while (in.take(','));
    return in.take('}');
  };

  std::optional<std::string> url, etag, lastModified;
  std::optional<double> downloaded;
  bool hasRoutes = false, hasTrips = false, hasAgencies = false;
  QelGtfsStaticNames::Routes routes;
  QelGtfsStaticNames::Trips trips;
  QelGtfsStaticNames::Agencies agencies;
  const bool read = members([&](std::string key) {
    if (key == "url") return readOptional(url);
    if (key == "etag") return readOptional(etag);
    if (key == "lastModified") return readOptional(lastModified);
    if (key == "downloaded") {
      std::string_view number;
      double value = 0;
      if (!in.number(number) || !numberDouble(number, value)) return false;
      downloaded = value;
      return true;
    }
    if (key == "routes") {
      hasRoutes = true;
      routes.clear();
      return members([&](std::string id) {
        QelGtfsStaticNames::Route route;
        const bool ok = members([&](std::string field) {
          if (field == "agencyId") return readOptional(route.agencyId);
          if (field == "shortName") return readOptional(route.shortName);
          if (field == "longName") return readOptional(route.longName);
          if (field == "description") return readOptional(route.description);
          if (field == "type") return readInteger(route.type);
          if (field == "color") return readOptional(route.color);
          if (field == "textColor") return readOptional(route.textColor);
          return false;
        });
        if (ok) routes.insert_or_assign(std::move(id), std::move(route));
        return ok;
      });
    }
    if (key == "trips") {
      hasTrips = true;
      trips.clear();
      trips.reserve(text.size() / 64);
      return members([&](std::string id) {
        QelGtfsStaticNames::Trip trip;
        bool hasRoute = false;
        const bool ok = members([&](std::string field) {
          if (field == "routeId") return hasRoute = readString(trip.routeId);
          if (field == "headsign") return readOptional(trip.headsign);
          if (field == "shortName") return readOptional(trip.shortName);
          if (field == "directionId") return readInteger(trip.directionId);
          return false;
        });
        if (ok && hasRoute) trips.insert_or_assign(std::move(id), std::move(trip));
        return ok && hasRoute;
      });
    }
    if (key == "agencies") {
      hasAgencies = true;
      agencies.clear();
      return members([&](std::string id) {
        std::string name;
        if (!readString(name)) return false;
        agencies.insert_or_assign(std::move(id), std::move(name));
        return true;
      });
    }
    return false;
  });
  if (!read || !in.atEnd() || !url || !downloaded || !hasRoutes || !hasTrips || !hasAgencies) return std::nullopt;
  return QelGtfsStaticNames(std::move(*url), QelDate::fromReferenceSeconds(*downloaded), std::move(etag),
                            std::move(lastModified), std::move(routes), std::move(trips), std::move(agencies));
}

}  // namespace gtfs_static_names_detail

using namespace gtfs_static_names_detail;

QelGtfsStaticError::QelGtfsStaticError(Kind kind, std::string file, int status)
    : kind_(kind), file_(std::move(file)), status_(status) {
  switch (kind) {
    case Kind::missingFile: description_ = "The static feed has no " + file_; break;
    case Kind::http: description_ = "The server answered with status " + std::to_string(status_); break;
    case Kind::lineTooLong: description_ = "The static feed's " + file_ + " has a line longer than 1 MB"; break;
  }
}

QelGtfsStaticNames::QelGtfsStaticNames() : tables_(makeTables({}, {}, {})) {}

QelGtfsStaticNames::QelGtfsStaticNames(std::string url, QelDate downloaded, std::optional<std::string> etag,
                                       std::optional<std::string> lastModified, Routes routes, Trips trips,
                                       Agencies agencies)
    : url(std::move(url)),
      downloaded(downloaded),
      etag(std::move(etag)),
      lastModified(std::move(lastModified)),
      tables_(makeTables(std::move(routes), std::move(trips), std::move(agencies))) {}

std::shared_ptr<const QelGtfsStaticNames::Tables> QelGtfsStaticNames::makeTables(Routes routes, Trips trips,
                                                                                Agencies agencies) {
  auto tables = std::make_shared<Tables>();
  tables->routes = std::move(routes);
  tables->trips = std::move(trips);
  tables->agencies = std::move(agencies);
  for (const auto& [id, route] : tables->routes)
    if (route.shortName) tables->routeIdByShortName.emplace(*route.shortName, id);
  return tables;
}

QelGtfsStaticNames::Match QelGtfsStaticNames::lookup(const std::optional<std::string>& routeId,
                                                     const std::optional<std::string>& tripId) const {
  Match match;
  const Tables& t = *tables_;
  if (tripId) {
    const auto trip = t.trips.find(*tripId);
    if (trip != t.trips.end()) match.trip = &trip->second;
  }
  if (routeId) {
    auto route = t.routes.find(*routeId);
    if (route == t.routes.end()) {
      // Feeds whose realtime route ids are the static short names.
      const auto byName = t.routeIdByShortName.find(*routeId);
      if (byName != t.routeIdByShortName.end()) route = t.routes.find(byName->second);
    }
    if (route != t.routes.end()) match.route = &route->second;
  }
  if (!match.route && match.trip) {
    const auto route = t.routes.find(match.trip->routeId);
    if (route != t.routes.end()) match.route = &route->second;
  }
  return match;
}

QelGtfsStaticNames QelGtfsStaticNames::parse(std::string_view zip, std::string url, QelDate downloaded,
                                             std::optional<std::string> etag,
                                             std::optional<std::string> lastModified) {
  const QelZipReader archive(zip);

  const auto* routesEntry = archive.entry("routes.txt");
  if (!routesEntry) throw QelGtfsStaticError::missingFile("routes.txt");
  Routes routes;
  readTable(archive, *routesEntry, "routes.txt",
            std::array<std::string_view, 8>{"route_id", "agency_id", "route_short_name", "route_long_name",
                                            "route_desc", "route_type", "route_color", "route_text_color"},
            [&](const auto& row) {
              if (!row[0] || row[0]->empty()) return;
              Route route;
              route.agencyId = trimmed(row[1]);
              route.shortName = trimmed(row[2]);
              route.longName = trimmed(row[3]);
              route.description = trimmed(row[4]);
              route.type = integer(row[5]);
              route.color = upperTrimmed(row[6]);
              route.textColor = upperTrimmed(row[7]);
              routes.insert_or_assign(*row[0], std::move(route));
            });

  Trips trips;
  if (const auto* tripsEntry = archive.entry("trips.txt")) {
    readTable(archive, *tripsEntry, "trips.txt",
              std::array<std::string_view, 5>{"trip_id", "route_id", "trip_headsign", "trip_short_name",
                                              "direction_id"},
              [&](const auto& row) {
                if (!row[0] || row[0]->empty() || !row[1]) return;
                Trip trip;
                trip.routeId = *row[1];
                trip.headsign = trimmed(row[2]);
                trip.shortName = trimmed(row[3]);
                trip.directionId = integer(row[4]);
                trips.insert_or_assign(*row[0], std::move(trip));
              });
  }

  Agencies agencies;
  if (const auto* agencyEntry = archive.entry("agency.txt")) {
    readTable(archive, *agencyEntry, "agency.txt", std::array<std::string_view, 2>{"agency_id", "agency_name"},
              [&](const auto& row) {
                auto name = trimmed(row[1]);
                if (!name) return;
                agencies.insert_or_assign(row[0] ? *row[0] : std::string(), std::move(*name));
              });
  }

  return QelGtfsStaticNames(std::move(url), downloaded, std::move(etag), std::move(lastModified), std::move(routes),
                            std::move(trips), std::move(agencies));
}

std::vector<QelGtfsStaticNames::Row> QelGtfsStaticNames::csvRows(std::string_view bytes) {
  std::vector<std::string> header;
  std::vector<Row> rows;
  bool first = true;
  cutTable(bytes, [&](const std::string* fields, size_t count) {
    if (first) {
      first = false;
      for (size_t i = 0; i < count; ++i) header.emplace_back(qelTrimSpacesAndTabs(fields[i]));
      return;
    }
    if (count == 1 && fields[0].empty()) return;
    Row row;
    for (size_t i = 0; i < count && i < header.size(); ++i) row.insert_or_assign(header[i], fields[i]);
    rows.push_back(std::move(row));
  });
  return rows;
}

std::string QelGtfsStaticNames::jsonText() const {
  const Tables& t = *tables_;
  std::string out;
  out.reserve(64 + t.routes.size() * 96 + t.trips.size() * 96 + t.agencies.size() * 48);
  bool first = true;
  out += '{';
  appendMember(out, first, "url");
  appendString(out, url);
  appendMember(out, first, "downloaded");
  out += QelJsonValue::number(downloaded.sinceReference).jsonText();
  appendOptional(out, first, "etag", etag);
  appendOptional(out, first, "lastModified", lastModified);

  appendMember(out, first, "routes");
  out += '{';
  bool firstRoute = true;
  for (const auto& [id, route] : t.routes) {
    appendMember(out, firstRoute, id);
    out += '{';
    bool f = true;
    appendOptional(out, f, "agencyId", route.agencyId);
    appendOptional(out, f, "shortName", route.shortName);
    appendOptional(out, f, "longName", route.longName);
    appendOptional(out, f, "description", route.description);
    appendOptional(out, f, "type", route.type);
    appendOptional(out, f, "color", route.color);
    appendOptional(out, f, "textColor", route.textColor);
    out += '}';
  }
  out += '}';

  appendMember(out, first, "trips");
  out += '{';
  bool firstTrip = true;
  for (const auto& [id, trip] : t.trips) {
    appendMember(out, firstTrip, id);
    out += '{';
    bool f = true;
    appendMember(out, f, "routeId");
    appendString(out, trip.routeId);
    appendOptional(out, f, "headsign", trip.headsign);
    appendOptional(out, f, "shortName", trip.shortName);
    appendOptional(out, f, "directionId", trip.directionId);
    out += '}';
  }
  out += '}';

  appendMember(out, first, "agencies");
  out += '{';
  bool firstAgency = true;
  for (const auto& [id, name] : t.agencies) {
    appendMember(out, firstAgency, id);
    appendString(out, name);
  }
  out += "}}";
  return out;
}

QelGtfsStaticNames QelGtfsStaticNames::fromJson(const QelJsonValue& json) {
  if (!json.isObject()) throw QelJsonDecodeError("GTFS static names: not an object");
  std::string url = stringOf(required(json, "url"), "url");
  const auto seconds = required(json, "downloaded").isNumber() ? required(json, "downloaded").doubleValue()
                                                               : std::nullopt;
  if (!seconds) throw QelJsonDecodeError("GTFS static names: \"downloaded\" is not a number");

  Routes routes;
  for (const auto& [id, value] : objectOf(required(json, "routes"), "routes").members()) {
    objectOf(value, "route");
    Route route;
    route.agencyId = optionalString(value, "agencyId");
    route.shortName = optionalString(value, "shortName");
    route.longName = optionalString(value, "longName");
    route.description = optionalString(value, "description");
    route.type = optionalInteger(value, "type");
    route.color = optionalString(value, "color");
    route.textColor = optionalString(value, "textColor");
    routes.insert_or_assign(id, std::move(route));
  }
  Trips trips;
  for (const auto& [id, value] : objectOf(required(json, "trips"), "trips").members()) {
    objectOf(value, "trip");
    Trip trip;
    trip.routeId = stringOf(required(value, "routeId"), "routeId");
    trip.headsign = optionalString(value, "headsign");
    trip.shortName = optionalString(value, "shortName");
    trip.directionId = optionalInteger(value, "directionId");
    trips.insert_or_assign(id, std::move(trip));
  }
  Agencies agencies;
  for (const auto& [id, value] : objectOf(required(json, "agencies"), "agencies").members())
    agencies.insert_or_assign(id, stringOf(value, "agency"));

  return QelGtfsStaticNames(std::move(url), QelDate::fromReferenceSeconds(*seconds), optionalString(json, "etag"),
                            optionalString(json, "lastModified"), std::move(routes), std::move(trips),
                            std::move(agencies));
}

std::optional<QelGtfsStaticNames> QelGtfsStaticNames::fromJsonText(std::string_view text) {
  if (auto names = readOwnForm(text)) return names;
  const auto json = QelJsonValue::parse(text);
  if (!json) return std::nullopt;
  try {
    return fromJson(*json);
  } catch (const QelJsonDecodeError&) {
    return std::nullopt;
  }
}

bool operator==(const QelGtfsStaticNames& a, const QelGtfsStaticNames& b) {
  if (a.url != b.url || a.downloaded != b.downloaded || a.etag != b.etag || a.lastModified != b.lastModified)
    return false;
  if (a.tables_ == b.tables_) return true;
  return a.routes() == b.routes() && a.trips() == b.trips() && a.agencies() == b.agencies();
}
