#pragma once
// One AX.25 UI frame as the APRS decoder takes it, from KISS bytes or from TNC2 text alike.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/record_fields.h"
#include "model/aprs/ax25_address.h"

#define QEL_AX25_FRAME_FIELDS(F)                 \
  F(QelAx25Address, source)                      \
  F(QelAx25Address, destination)                 \
  F(std::vector<QelAx25Address>, digipeaters)    \
  F(std::vector<uint8_t>, info)

struct QelAx25Frame {
  // source: the sender; destination: the software identifier or Mic-E data; digipeaters in
  // transmission order (at most eight); info: the bytes after the protocol identifier.
  QEL_RECORD_FIELDS(QelAx25Frame, QEL_AX25_FRAME_FIELDS)

  friend bool operator==(const QelAx25Frame&, const QelAx25Frame&) = default;

  // A UI frame (control 0x03, protocol 0xF0, no checksum) from the bytes of a KISS data frame
  // without its type byte; nothing when the bytes are not one.
  static std::optional<QelAx25Frame> decode(std::span<const uint8_t> bytes);

  // "SOURCE>DEST,DIGI1,DIGI2*": only the last digipeater that has repeated carries the "*".
  std::string tnc2Text() const;
};

template <>
struct std::hash<QelAx25Frame> {
  size_t operator()(const QelAx25Frame& frame) const noexcept { return qelRecordHash(frame); }
};
