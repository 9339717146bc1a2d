#pragma once
// The JSON form of configured sources and of internet options, and the stored source list.
//
// A record is an object keyed by its field names; an absent optional is left out (never null);
// UUIDs are upper-case text; the type is its raw value. Reading ignores unknown keys, takes a
// missing or null optional as absent, and fails with QelJsonDecodeError on a missing required
// key, a value of the wrong JSON type, a malformed UUID or an unknown type.
//
// The stored list is read element by element: an element this version cannot read (written by a
// newer version, or damaged) is kept exactly as stored and written back in its place when the
// list is saved, so it never takes the readable ones with it and is never lost by a save.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_decode_error.h"
#include "common/json_value.h"
#include "model/source_config.h"

QelJsonValue qelInternetOptionsToJson(const QelInternetOptions& options);
QelInternetOptions qelInternetOptionsFromJson(const QelJsonValue& json);

QelJsonValue qelNetworkConfigToJson(const QelNetworkConfig& config);
QelNetworkConfig qelNetworkConfigFromJson(const QelJsonValue& json);

// Whether every number of the record has a JSON form (JSON has no NaN or infinity). A record
// without one is never written, rather than written as something that reads back differently.
bool qelHasJsonForm(const QelNetworkConfig& config);

struct QelStoredSourceList {
  // An element that did not decode, as stored, and its position in the stored array.
  struct Kept {
    size_t position = 0;
    QelJsonValue element;
  };

  std::vector<QelNetworkConfig> configs;  // the readable elements, in stored order
  std::vector<Kept> kept;                 // the unreadable ones, by ascending position
  // False when the stored text is not a JSON array at all; then both lists are empty.
  bool readable = true;
};

QelStoredSourceList qelDecodeStoredSourceList(std::string_view text);

// The JSON array text of `configs`, in their order, with every kept element put back at its
// stored position (after the last record when the list has become shorter), kept elements in
// their stored order. Nothing when a record has no JSON form.
std::optional<std::string> qelEncodeStoredSourceList(
    const std::vector<QelNetworkConfig>& configs,
    const std::vector<QelStoredSourceList::Kept>& kept = {});
