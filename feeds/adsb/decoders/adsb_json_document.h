#pragma once
// One document of a readsb-compatible internet aircraft API: the summary the world keeps for the
// source, and the aircraft reports of its "ac" (or "aircraft") list.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/date.h"
#include "feeds/adsb/decoders/adsb_report.h"

struct QelAdsbJsonDocument {
  // The most aircraft taken from one document. A point query of the largest radius holds a few
  // thousand; an answer of hundreds of thousands would otherwise make as many reports, waypoints
  // and tracks, gigabytes of them, and keep the main thread busy for as long as it takes to
  // merge them all.
  static constexpr int64_t kMaxAircraft = 10'000;

  // Elements of the aircraft list, all of them, also those that are not objects or don't decode.
  int64_t aircraft = 0;
  // Elements past the first kMaxAircraft, which are not read.
  int64_t leftOut = 0;
  std::optional<int64_t> total;                  // "total"
  std::optional<std::string> message;            // "msg"
  std::optional<QelDate> time;                   // "now", in seconds or milliseconds
  std::optional<QelDate> cacheTime;              // "ctime", likewise
  std::optional<double> processingMilliseconds;  // "ptime"
  std::vector<std::string> otherKeys;            // unrecognised top-level keys, sorted

  friend bool operator==(const QelAdsbJsonDocument&, const QelAdsbJsonDocument&) = default;

  // The eight recognised top-level keys ("messages" is recognised but not read).
  static const std::unordered_set<std::string_view>& documentKeys();

  // Reads one whole response body that arrived at `arrival`. Nothing when it is not a JSON object
  // with an "ac" (else "aircraft") array. Each report is stamped with `arrival` less the age of
  // its position (when it has one) or of its last message. Only the first `maxAircraft` elements
  // of the list are decoded; the rest are counted in `leftOut`.
  static std::optional<std::pair<QelAdsbJsonDocument, std::vector<QelAdsbReport>>> parse(
      std::string_view bytes, QelDate arrival, int64_t maxAircraft = kMaxAircraft);

  // The text for a body that is not an aircraft document.
  static std::string invalidText(size_t bytes);
};
