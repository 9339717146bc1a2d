#pragma once
// How the last packet of a station travelled: its digipeater hops, and for packets from the internet
// the gateway, network and q construct.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_value.h"
#include "common/record_fields.h"

struct QelAprsPath {
  // One digipeater address: the call (with "-SSID" when it has one, never with "*") and whether it
  // is marked as having repeated the packet.
  struct Hop {
#define QEL_APRS_PATH_HOP_FIELDS(F) \
  F(std::string, call)              \
  F(bool, used)
    QEL_RECORD_FIELDS(Hop, QEL_APRS_PATH_HOP_FIELDS)
    friend bool operator==(const Hop&, const Hop&) = default;
  };

#define QEL_APRS_PATH_FIELDS(F)                \
  F(std::vector<QelAprsPath::Hop>, hops)       \
  F(std::optional<std::string>, gateway)       \
  F(std::optional<std::string>, network)       \
  F(std::optional<std::string>, qConstruct)    \
  F(std::optional<std::string>, innerPath)
  QEL_RECORD_FIELDS(QelAprsPath, QEL_APRS_PATH_FIELDS)

  // Prefixes of the generic path aliases (WIDE1-1, TRACE7-7, ...), in the order they are tried.
  static constexpr std::array<std::string_view, 11> genericAliasPrefixes = {
      "WIDE", "TRACE", "RELAY", "TEMP", "GATE", "ECHO", "RFONLY", "NOGATE", "TCPIP", "TCPXX", "BEACON"};

  // The packet came through the internet: a network or q construct is named, or a hop is a TCPIP /
  // TCPXX address.
  bool isInternet() const;
  // Whether a digipeater call is a generic alias (WIDE2-1, CA2-2, ...) rather than a real station.
  static bool isGenericAlias(std::string_view call);
  // The call of the last used hop that is not a generic alias; nothing when there is none.
  std::optional<std::string> lastDigipeater() const;
  // The hops as a TNC2 path: calls joined by ",", "*" after each used one.
  std::string text() const;

  QelJsonValue toJson() const;
  static QelAprsPath fromJson(const QelJsonValue& json);

  friend bool operator==(const QelAprsPath&, const QelAprsPath&) = default;
};

template <>
struct std::hash<QelAprsPath> {
  size_t operator()(const QelAprsPath& path) const noexcept { return qelRecordHash(path); }
};
