#pragma once
// The receiver box's feeds and the internet feeds, with the short source names that tracks and
// sources carry. Raw values are stored and shown; source names are matched exactly
// (case-sensitive).

#include <optional>
#include <string_view>
#include <utility>

#include "common/record_fields.h"

enum class QelFeed { adsb, uat, fisb, remoteId, aprs, ais, acars, vdl2, sonde, gps };

template <>
struct QelEnumStrings<QelFeed> {
  static constexpr std::pair<QelFeed, std::string_view> values[] = {
      {QelFeed::adsb, "adsb"},   {QelFeed::uat, "uat"},     {QelFeed::fisb, "fisb"},
      {QelFeed::remoteId, "remoteId"}, {QelFeed::aprs, "aprs"}, {QelFeed::ais, "ais"},
      {QelFeed::acars, "acars"}, {QelFeed::vdl2, "vdl2"},   {QelFeed::sonde, "sonde"},
      {QelFeed::gps, "gps"}};
};

// The feed whose source name equals `source`, or nothing. FIS-B has no source name of its own.
constexpr std::optional<QelFeed> qelFeedFromSource(std::string_view source) {
  constexpr std::pair<QelFeed, std::string_view> names[] = {
      {QelFeed::adsb, "adsb"},   {QelFeed::uat, "uat"},     {QelFeed::remoteId, "rid"},
      {QelFeed::aprs, "aprs"},   {QelFeed::ais, "ais"},     {QelFeed::acars, "acars"},
      {QelFeed::vdl2, "vdl2"},   {QelFeed::sonde, "sonde"}, {QelFeed::gps, "nmea"}};
  for (const auto& [feed, name] : names)
    if (name == source) return feed;
  return std::nullopt;
}

enum class QelInternetFeed { aprsIs, aisStream, adsbJson, gtfsRealtime, ogn };

template <>
struct QelEnumStrings<QelInternetFeed> {
  static constexpr std::pair<QelInternetFeed, std::string_view> values[] = {
      {QelInternetFeed::aprsIs, "aprsIs"},
      {QelInternetFeed::aisStream, "aisStream"},
      {QelInternetFeed::adsbJson, "adsbJson"},
      {QelInternetFeed::gtfsRealtime, "gtfsRealtime"},
      {QelInternetFeed::ogn, "ogn"}};
};

// The internet feed that answers to the source name `source`, or nothing.
constexpr std::optional<QelInternetFeed> qelInternetFeedFromSource(std::string_view source) {
  constexpr std::pair<QelInternetFeed, std::string_view> names[] = {
      {QelInternetFeed::aprsIs, "aprs"},
      {QelInternetFeed::aisStream, "ais"},
      {QelInternetFeed::adsbJson, "adsb"},
      {QelInternetFeed::gtfsRealtime, "transit"},
      {QelInternetFeed::ogn, "ogn"}};
  for (const auto& [feed, name] : names)
    if (name == source) return feed;
  return std::nullopt;
}
