#pragma once
// One AX.25 address: call, SSID text and the has-been-repeated mark. Built from a frame's address
// field or from TNC2 header text; its text form is the call, with "-SSID" when there is one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/record_fields.h"

#define QEL_AX25_ADDRESS_FIELDS(F) \
  F(std::string, call)             \
  F(std::string, ssid)             \
  F(bool, used)

struct QelAx25Address {
  QEL_RECORD_FIELDS(QelAx25Address, QEL_AX25_ADDRESS_FIELDS)

  QelAx25Address() = default;
  // The SSID is normalised: a plain decimal number is written without leading zeros and zero
  // becomes empty; any other text (letters, a sign, a number beyond 64 bits) is kept as given.
  QelAx25Address(std::string call, std::string_view ssid, bool used = false);

  friend bool operator==(const QelAx25Address&, const QelAx25Address&) = default;

  // "CALL" or "CALL-SSID" (no used mark).
  std::string text() const;

  // One address as a TNC2 header writes it, with an optional trailing "*"; nothing when the text
  // is empty or holds anything but ASCII 0x21-0x7F other than ":", "," and ">".
  static std::optional<QelAx25Address> parse(std::string_view text);

  // The SSID as a number from 0 to 15 (empty counts as 0; an optional sign is read); else nothing.
  static std::optional<int64_t> ssidNumber(std::string_view ssid);

  static std::string normalisedSsid(std::string_view ssid);
};

template <>
struct std::hash<QelAx25Address> {
  size_t operator()(const QelAx25Address& address) const noexcept { return qelRecordHash(address); }
};
