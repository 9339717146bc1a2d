#pragma once
// The names a GTFS static feed gives to what a GTFS-Realtime vehicle names only by identifier:
// routes (names, colours, type, agency), trips (headsign, short name) and agencies, read from the
// feed's ZIP file (routes.txt required, trips.txt and agency.txt optional) and kept as a small
// record that the static store caches as JSON.
//
// The three tables are immutable once made and shared by every copy of a record (a copy that
// only renews `downloaded` shares them), so a record handed to readers is never deep-copied. A
// route is found by its route_id or, failing that, by its short name through an index made with
// the tables, never by a scan per vehicle.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/date.h"
#include "common/json_value.h"

class QelGtfsStaticError : public std::exception {
 public:
  enum class Kind { missingFile, http, lineTooLong };

  static QelGtfsStaticError missingFile(std::string name) { return QelGtfsStaticError(Kind::missingFile, std::move(name), 0); }
  static QelGtfsStaticError http(int status) { return QelGtfsStaticError(Kind::http, {}, status); }
  // A line of the named table longer than a row could be (past 1 MiB).
  static QelGtfsStaticError lineTooLong(std::string name) { return QelGtfsStaticError(Kind::lineTooLong, std::move(name), 0); }

  Kind kind() const { return kind_; }
  const std::string& file() const { return file_; }
  int status() const { return status_; }
  // What the user reads after "Couldn't download: ".
  const std::string& description() const { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

  friend bool operator==(const QelGtfsStaticError& a, const QelGtfsStaticError& b) {
    return a.kind_ == b.kind_ && a.file_ == b.file_ && a.status_ == b.status_;
  }

 private:
  QelGtfsStaticError(Kind kind, std::string file, int status);
  Kind kind_;
  std::string file_;
  int status_;
  std::string description_;
};

class QelGtfsStaticNames {
 public:
  // One row of routes.txt.
  struct Route {
    std::optional<std::string> agencyId{};
    std::optional<std::string> shortName{};
    std::optional<std::string> longName{};
    std::optional<std::string> description{};
    std::optional<int64_t> type{};
    std::optional<std::string> color{};      // upper case
    std::optional<std::string> textColor{};  // upper case
    friend bool operator==(const Route&, const Route&) = default;
  };
  // One row of trips.txt.
  struct Trip {
    std::string routeId{};
    std::optional<std::string> headsign{};
    std::optional<std::string> shortName{};
    std::optional<int64_t> directionId{};
    friend bool operator==(const Trip&, const Trip&) = default;
  };
  using Routes = std::unordered_map<std::string, Route>;     // by route_id
  using Trips = std::unordered_map<std::string, Trip>;       // by trip_id
  using Agencies = std::unordered_map<std::string, std::string>;  // agency_id to name
  // One CSV row: column name to value.
  using Row = std::unordered_map<std::string, std::string>;

  // What lookup() found; the pointers live as long as the record's tables.
  struct Match {
    const Route* route = nullptr;
    const Trip* trip = nullptr;
  };

  // The feed URL exactly as given to the download: the cache key and the source of the file name.
  std::string url;
  // When the ZIP was last fetched, or a 304 answer last confirmed it.
  QelDate downloaded;
  // The validators of the last full download, as received.
  std::optional<std::string> etag{};
  std::optional<std::string> lastModified{};

  // Empty tables.
  QelGtfsStaticNames();
  QelGtfsStaticNames(std::string url, QelDate downloaded, std::optional<std::string> etag,
                     std::optional<std::string> lastModified, Routes routes, Trips trips, Agencies agencies);

  const Routes& routes() const { return tables_->routes; }
  const Trips& trips() const { return tables_->trips; }
  const Agencies& agencies() const { return tables_->agencies; }

  // The trip under `tripId`; the route under `routeId`, else a route whose short name is `routeId`,
  // else (no route found so far) the trip's own route.
  Match lookup(const std::optional<std::string>& routeId, const std::optional<std::string>& tripId) const;

  // Reads the feed's ZIP bytes, each table row by row as it inflates, so that memory follows the
  // rows kept, not the size of the tables. Throws QelZipReader::ZipError, or QelGtfsStaticError:
  // missingFile for a ZIP without routes.txt, lineTooLong for a table line past 1 MiB.
  static QelGtfsStaticNames parse(std::string_view zip, std::string url, QelDate downloaded,
                                  std::optional<std::string> etag, std::optional<std::string> lastModified);
  // The rows of one CSV table: UTF-8 repaired, a leading byte-order mark dropped, the first record
  // the (trimmed) header, empty lines skipped, quoted fields as RFC 4180 has them, CR dropped
  // outside quotes.
  static std::vector<Row> csvRows(std::string_view bytes);

  // The cache file's JSON: "url", "downloaded" (seconds since 2001-01-01, with a fraction),
  // "etag", "lastModified", "routes", "trips", "agencies"; absent values left out.
  std::string jsonText() const;
  // Requires "url", "downloaded", "routes", "trips", "agencies" and each trip's "routeId"; throws
  // QelJsonDecodeError.
  static QelGtfsStaticNames fromJson(const QelJsonValue& json);
  // The record of a cache file's text; nothing when it is not JSON or fromJson refuses it. The
  // form jsonText() writes is read in one pass without a value tree (a national feed's file is a
  // hundred megabytes); anything else goes through the full parser and fromJson.
  static std::optional<QelGtfsStaticNames> fromJsonText(std::string_view text);

  friend bool operator==(const QelGtfsStaticNames& a, const QelGtfsStaticNames& b);

 private:
  struct Tables {
    Routes routes;
    Trips trips;
    Agencies agencies;
    // A route_id for each short name that some route has.
    std::unordered_map<std::string, std::string> routeIdByShortName;
  };
  static std::shared_ptr<const Tables> makeTables(Routes routes, Trips trips, Agencies agencies);

  std::shared_ptr<const Tables> tables_;
};
