#include "model/records/transit_vehicle.h"

#include <initializer_list>
#include <string_view>

namespace transit_vehicle_detail {

// What describes the vehicle at the moment of one report; replaced together.
const std::initializer_list<std::string_view> kPositionFields = {
    "reported",        "currentStopSequence",
    "currentStatus",   "congestionLevel",
    "occupancyStatus", "occupancyPercentage",
    "stopId",          "carriages",
    "speed",           "bearing",
    "odometer"};

}  // namespace transit_vehicle_detail

void QelTransitVehicle::merge(const QelTransitVehicle& newer) {
  if (qelHasNonFinite(newer)) {
    QelTransitVehicle finite = newer;
    qelDropNonFinite(finite);
    mergeFinite(finite);
  } else {
    mergeFinite(newer);
  }
}

void QelTransitVehicle::mergeFinite(const QelTransitVehicle& newer) {
  // A report measured before the stored one brings nothing, not even names.
  if (reported && newer.reported && *newer.reported < *reported) return;

  qelMergeNewerPresent(*this, newer,
                       {"reported", "currentStopSequence", "currentStatus", "congestionLevel",
                        "occupancyStatus", "occupancyPercentage", "stopId", "carriages", "speed",
                        "bearing", "odometer", "unknownFields"});
  if (!newer.reported) return;
  qelCopyFields(*this, newer, transit_vehicle_detail::kPositionFields);
  unknownFields = newer.unknownFields;
}

QelTransitVehicle QelTransitVehicle::reducedCopy() const {
  QelTransitVehicle copy;
  qelCopyFields(copy, *this, transit_vehicle_detail::kPositionFields);
  return copy;
}

bool QelTransitVehicle::differsInIdentity(const QelTransitVehicle* stored) const {
  const auto differs = [&](const auto member) {
    const auto& value = this->*member;
    return value && (!stored || stored->*member != value);
  };
  return differs(&QelTransitVehicle::vehicleId) || differs(&QelTransitVehicle::label) ||
         differs(&QelTransitVehicle::licensePlate) || differs(&QelTransitVehicle::tripId) ||
         differs(&QelTransitVehicle::routeId) || differs(&QelTransitVehicle::directionId) ||
         differs(&QelTransitVehicle::startDate) || differs(&QelTransitVehicle::routeShortName) ||
         differs(&QelTransitVehicle::headsign) || differs(&QelTransitVehicle::scheduleRelationship);
}

QelJsonValue QelTransitVehicle::toJson() const { return qelRecordToJson(*this); }
QelTransitVehicle QelTransitVehicle::fromJson(const QelJsonValue& json) {
  return qelRecordFromJson<QelTransitVehicle>(json);
}

size_t std::hash<QelTransitVehicle::Carriage>::operator()(
    const QelTransitVehicle::Carriage& carriage) const noexcept {
  return qelRecordHash(carriage);
}

size_t std::hash<QelTransitVehicle>::operator()(const QelTransitVehicle& vehicle) const noexcept {
  return qelRecordHash(vehicle);
}
