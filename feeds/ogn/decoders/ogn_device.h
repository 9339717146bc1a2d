#pragma once
// One entry of the OGN device database: a tracking device (type code and 6-digit address), the
// aircraft it is fitted to, and its owner's two consent flags.

#include <cstdint>
#include <optional>
#include <string>

#include "common/record_fields.h"

#define QEL_OGN_DEVICE_FIELDS(F)                     \
  F(std::string, deviceType)                         \
  F(std::string, deviceId)                           \
  F(std::optional<std::string>, aircraftModel)       \
  F(std::optional<std::string>, registration)        \
  F(std::optional<std::string>, competitionNumber)   \
  F(bool, tracked)                                   \
  F(bool, identified)                                \
  F(std::optional<int64_t>, aircraftType)

struct QelOgnDevice {
  QEL_RECORD_FIELDS(QelOgnDevice, QEL_OGN_DEVICE_FIELDS)
  friend bool operator==(const QelOgnDevice&, const QelOgnDevice&) = default;

  // "TYPE:ADDRESS", both upper case: one entry per key.
  std::string key() const { return deviceType + ":" + deviceId; }
};
