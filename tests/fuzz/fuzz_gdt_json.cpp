// Decodes arbitrary JSON text as a glider, a drone and a transit vehicle record. Decoding either
// fails with QelJsonDecodeError or gives a record whose JSON form reads back equal with the same
// hash; merging it and the record operations hold on whatever came out.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "model/records/drone.h"
#include "model/records/glider.h"
#include "model/records/transit_vehicle.h"

namespace fuzz_gdt_json_detail {

void check(bool condition) {
  if (!condition) std::abort();
}

template <class R>
std::optional<R> decode(const QelJsonValue& json) {
  try {
    return R::fromJson(json);
  } catch (const QelJsonDecodeError&) {
    return std::nullopt;
  }
}

template <class R>
void roundTrip(const R& record) {
  const QelJsonValue json = record.toJson();
  check(qelRecordToJsonText(record) == json.jsonText());
  const auto again = QelJsonValue::parse(json.jsonText());
  check(again.has_value());
  const R back = R::fromJson(*again);
  check(back == record);
  check(std::hash<R>{}(back) == std::hash<R>{}(record));
}

template <class R>
void exercise(const QelJsonValue& json) {
  const auto record = decode<R>(json);
  if (!record) return;
  roundTrip(*record);
  R merged;
  merged.merge(*record);
  merged.merge(*record);
  roundTrip(merged);
}

}  // namespace fuzz_gdt_json_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_gdt_json_detail;
  const auto json =
      QelJsonValue::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!json) return 0;

  exercise<QelGlider>(*json);
  exercise<QelDrone>(*json);
  exercise<QelTransitVehicle>(*json);

  if (const auto glider = decode<QelGlider>(*json)) {
    (void)glider->displayName();
    (void)glider->hasIdentityDetails();
    check(!glider->hasNewDetails(&*glider));
  }
  if (const auto drone = decode<QelDrone>(*json)) {
    (void)drone->authenticationData();
    (void)drone->hasRecordDetails();
    check(!drone->recordChanged(&*drone));
    if (const auto part = drone->positionPart()) roundTrip(*part);
    if (drone->positionSecondsAfterHour && drone->positionTime)
      (void)QelDrone::resolvePositionTime(*drone->positionSecondsAfterHour, *drone->positionTime);
  }
  if (const auto vehicle = decode<QelTransitVehicle>(*json)) {
    roundTrip(vehicle->reducedCopy());
    check(!vehicle->differsInIdentity(&*vehicle));
  }
  return 0;
}
