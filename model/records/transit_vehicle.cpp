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

// What the static feed says about the route and trip a vehicle is on; they belong to that route
// and trip, so a vehicle that moves on to another takes the new ones, or none.
const std::initializer_list<std::string_view> kStaticNameFields = {
    "routeShortName", "routeLongName", "routeColor",    "routeTextColor",
    "routeType",      "headsign",      "tripShortName", "agencyName"};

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

  // Another route or trip: the names the static feed gave the earlier one no longer apply.
  const bool movedOn =
      (newer.routeId && newer.routeId != routeId) || (newer.tripId && newer.tripId != tripId);

  qelMergeNewerPresent(*this, newer,
                       {"reported", "currentStopSequence", "currentStatus", "congestionLevel",
                        "occupancyStatus", "occupancyPercentage", "stopId", "carriages", "speed",
                        "bearing", "odometer", "unknownFields"});
  if (movedOn) qelCopyFields(*this, newer, transit_vehicle_detail::kStaticNameFields);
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
