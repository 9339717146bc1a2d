#pragma once
// The shape of an APRS area object: shape code 0...9, colour code 0...15, extent in degrees from
// the object's position, and the corridor width of a line in miles.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/json_value.h"
#include "common/record_fields.h"

struct QelAreaObject {
#define QEL_AREA_OBJECT_FIELDS(F)   \
  F(int64_t, shape)                 \
  F(int64_t, colour)                \
  F(double, latitudeOffset)         \
  F(double, longitudeOffset)        \
  F(std::optional<int64_t>, corridorMiles)
  QEL_RECORD_FIELDS(QelAreaObject, QEL_AREA_OBJECT_FIELDS)

  QelJsonValue toJson() const;
  static QelAreaObject fromJson(const QelJsonValue& json);

  friend bool operator==(const QelAreaObject&, const QelAreaObject&) = default;
};

template <>
struct std::hash<QelAreaObject> {
  size_t operator()(const QelAreaObject& area) const noexcept { return qelRecordHash(area); }
};
