#pragma once
// UUIDs as the system writes them everywhere (keys, JSON, settings): upper-case 8-4-4-4-12 text.

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct QelUuid {
  std::array<uint8_t, 16> bytes{};

  // A fresh random (version 4) UUID.
  static QelUuid random();
  // Reads 8-4-4-4-12 hexadecimal text in either letter case; anything else gives nothing.
  static std::optional<QelUuid> parse(std::string_view text);

  // Upper-case 8-4-4-4-12 text, e.g. "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
  std::string text() const;
  // The same written over `out`, which keeps its storage.
  void writeText(std::string& out) const;
  bool isNull() const;

  friend auto operator<=>(const QelUuid&, const QelUuid&) = default;
};

// A fresh random UUID's text.
std::string qelNewUuidText();
// The same written over `out`, which keeps its storage: a reader that reuses its reports' texts
// allocates nothing for their identifiers.
void qelNewUuidText(std::string& out);

template <>
struct std::hash<QelUuid> {
  size_t operator()(const QelUuid& u) const noexcept {
    uint64_t a = 0, b = 0;
    for (int i = 0; i < 8; ++i) a = (a << 8) | u.bytes[i];
    for (int i = 8; i < 16; ++i) b = (b << 8) | u.bytes[i];
    return std::hash<uint64_t>()(a ^ (b * 0x9E3779B97F4A7C15ull));
  }
};
