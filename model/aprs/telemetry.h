#pragma once
// One APRS telemetry report: up to five analog values (absent where the field was no number) and
// eight digital bits.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/date.h"
#include "common/json_value.h"
#include "common/record_fields.h"

struct QelTelemetry {
#define QEL_TELEMETRY_FIELDS(F)                  \
  F(std::optional<int64_t>, sequence)            \
  F(std::optional<std::string>, sequenceText)    \
  F(std::vector<std::optional<double>>, analog)  \
  F(std::optional<std::vector<bool>>, digital)   \
  F(bool, isBase91)                              \
  F(std::optional<std::string>, comment)         \
  F(std::optional<QelDate>, received)
  QEL_RECORD_FIELDS(QelTelemetry, QEL_TELEMETRY_FIELDS)

  QelJsonValue toJson() const;
  static QelTelemetry fromJson(const QelJsonValue& json);

  friend bool operator==(const QelTelemetry&, const QelTelemetry&) = default;
};

template <>
struct std::hash<QelTelemetry> {
  size_t operator()(const QelTelemetry& telemetry) const noexcept {
    return qelRecordHash(telemetry);
  }
};
