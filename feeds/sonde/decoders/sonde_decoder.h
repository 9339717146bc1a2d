#pragma once
// Decodes one line of a receiver box's radiosonde decoder: a JSON object of one telemetry report
// of one sonde, into a waypoint that carries the sonde record. Every line is decoded on its own;
// merging successive frames of a balloon (and its flight phase) is the track's work, so the
// record's phase fields stay empty here.
//
// A line fails only when it is not a JSON object or lacks its "id" or "type" text; any other
// member that is missing, of the wrong JSON kind or out of its range just leaves its field empty
// (an altitude above 100 km, which no radiosonde reaches, among them; a value whose rounding does
// not fit the waypoint's stored width leaves the waypoint's integer empty).
// Members of other names are kept as text in the record's extras. All functions are pure (apart
// from the new waypoint id) and safe on any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "common/date.h"
#include "common/json_value.h"
#include "model/waypoint.h"

class QelSondeDecoder {
 public:
  // The members the decoder reads; any other goes to extras. Built once per process.
  static const std::unordered_set<std::string_view>& knownKeys();

  // The waypoint of one line (already trimmed of spaces and tabs); `now` is when it is handled.
  static std::optional<QelWaypoint> waypoint(std::string_view line, QelDate now);

  // "YYYY-MM-DD[T ]hh:mm:ss[.fraction][Z|±hh[:]mm]" to an instant; no designator means UTC.
  static std::optional<QelDate> parseTimestamp(std::string_view text);

  // Value readers over the member's value (null when absent).
  // A string trimmed of spaces and tabs; empty counts as absent.
  static std::optional<std::string> text(const QelJsonValue* value);
  // A finite JSON number (never a boolean or a numeric string).
  static std::optional<double> number(const QelJsonValue* value);
  // A number of magnitude below 9e15, rounded half away from zero.
  static std::optional<int64_t> integer(const QelJsonValue* value);
  // The literals true and false only.
  static std::optional<bool> flag(const QelJsonValue* value);
  // A number (above 100000 taken as kHz and divided by 1000), or the number a string starts with
  // ("402.500 MHz" gives 402.5; a string is never rescaled).
  static std::optional<double> frequency(const QelJsonValue* value);
  // An unknown member's value as text: strings as they are, null, true and false as words,
  // numbers in decimal (integral values without a point), arrays and objects as compact JSON with
  // sorted keys and escaped forward slashes.
  static std::string extraText(const QelJsonValue& value);
};
