#pragma once
// The telemetry definitions a station sent (channel names, units, equations, bit sense and project),
// each part with the time it last arrived.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/date.h"
#include "common/json_value.h"
#include "common/record_fields.h"

struct QelTelemetryDefinition {
  // Scaling of one analog channel: a·x² + b·x + c.
  struct Equation {
#define QEL_TELEMETRY_EQUATION_FIELDS(F) \
  F(double, a)                           \
  F(double, b)                           \
  F(double, c)
    QEL_RECORD_FIELDS(Equation, QEL_TELEMETRY_EQUATION_FIELDS)
    friend bool operator==(const Equation&, const Equation&) = default;
  };

#define QEL_TELEMETRY_DEFINITION_FIELDS(F)                                \
  F(std::optional<std::vector<std::string>>, names)                       \
  F(std::optional<std::vector<std::string>>, units)                       \
  F(std::optional<std::vector<QelTelemetryDefinition::Equation>>, equations) \
  F(std::optional<std::vector<bool>>, bitSense)                           \
  F(std::optional<std::string>, project)                                  \
  F(std::optional<QelDate>, namesReceived)                                \
  F(std::optional<QelDate>, unitsReceived)                                \
  F(std::optional<QelDate>, equationsReceived)                            \
  F(std::optional<QelDate>, bitsReceived)
  QEL_RECORD_FIELDS(QelTelemetryDefinition, QEL_TELEMETRY_DEFINITION_FIELDS)

  // Takes each part the incoming definitions carry together with its received time (absent
  // included); parts they do not carry stay. The project is replaced when the incoming one is set.
  void merge(const QelTelemetryDefinition& incoming);
  // The latest of the four received times that are set.
  std::optional<QelDate> lastReceived() const;

  QelJsonValue toJson() const;
  static QelTelemetryDefinition fromJson(const QelJsonValue& json);

  friend bool operator==(const QelTelemetryDefinition&, const QelTelemetryDefinition&) = default;
};

template <>
struct std::hash<QelTelemetryDefinition> {
  size_t operator()(const QelTelemetryDefinition& definition) const noexcept {
    return qelRecordHash(definition);
  }
};
