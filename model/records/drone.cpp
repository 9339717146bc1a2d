/*
 * Merges Remote ID records of one drone into a stored record and derives facts from the result.
 * merge strips non-finite reals, then mergeFinite settles the authentication session, overlays
 * present values, replaces the field group of the newer message's type, and finally joins pages,
 * sets and counts. That order matters, because the session test compares against held values which
 * the overlay overwrites. The remaining methods only read: they extract the position, join
 * authentication pages, and tell whether a record adds anything.
 */
#include "model/records/drone.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace drone_detail {

// Counters of damaged stored data could overflow; they stop at the limits instead.
int64_t saturatingAdd(int64_t a, int64_t b) {
  // The builtin returns true on overflow. A sum overflows only when both terms have the same sign,
  // so the sign of b alone tells which limit was passed.
  int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

template <class T>
void unite(std::optional<std::set<T>>& held, const std::optional<std::set<T>>& newer) {
  if (!newer) return;
  if (!held)
    held = newer;
  else
    held->insert(newer->begin(), newer->end());
}

// A null `other` means there is nothing to compare with, so a present value then counts as
// different. An absent value never does.
template <class T>
bool presentAndDiffers(const std::optional<T>& value, const std::optional<T>* other) {
  return value && (!other || *other != value);
}

}  // namespace drone_detail

void QelDrone::merge(const QelDrone& newer) {
  // The copy is made only when something has to be dropped, as `newer` is const and belongs to the
  // caller.
  if (qelHasNonFinite(newer)) {
    QelDrone finite = newer;
    qelDropNonFinite(finite);
    mergeFinite(finite);
  } else {
    mergeFinite(newer);
  }
}

void QelDrone::mergeFinite(const QelDrone& newer) {
  // The authentication session decides first whether the stored pages still belong.
  if (newer.authType) {
    // When page 0 is present, type, time, length and last page must all equal the held ones. Other
    // pages are judged by type alone: page 2 of type 1 joins held pages of type 1, while a page 0
    // with another time discards them first.
    const bool newerHasPageZero = newer.authPages && newer.authPages->count(0) != 0;
    const bool continues =
        newerHasPageZero ? authType == newer.authType && authTime == newer.authTime &&
                               authLength == newer.authLength && authLastPage == newer.authLastPage
                         : authType.has_value() && authType == newer.authType;
    if (!continues) {
      // Last page, length and time go with the pages, or authenticationData would cut the new
      // session to the old one's limits.
      authPages.reset();
      authLastPage.reset();
      authLength.reset();
      authTime.reset();
    }
    authType = newer.authType;
  }

  // Present newer values win everywhere but in the sets, the counts and the pages.
  qelMergeNewerPresent(
      *this, newer,
      {"authType", "authPages", "transports", "addresses", "heardBy", "messageCounts"});

  // The group of the newer record's own message is replaced whole: what that message left out
  // is no longer known.
  switch (newer.lastMessageType.value_or(-1)) {
    case kLocation:
      qelCopyFields(
          *this, newer,
          {"status", "direction", "speedHorizontal", "speedVertical", "altitudeBaro", "altitudeGeo",
           "height", "heightType", "horizontalAccuracy", "verticalAccuracy", "baroAccuracy",
           "speedAccuracy", "timestampAccuracy", "positionTime", "positionSecondsAfterHour"});
      break;
    case kSystem:
      qelCopyFields(*this, newer,
                    {"operatorLocationType", "operatorLocation", "operatorAltitude", "areaCount",
                     "areaRadius", "areaCeiling", "areaFloor", "classificationType", "categoryEU",
                     "classEU", "systemTime"});
      break;
    case kSelfId:
      qelCopyFields(*this, newer, {"descriptionType", "selfDescription"});
      break;
    case kOperatorId:
      qelCopyFields(*this, newer, {"operatorIdType", "operatorId"});
      break;
    // Other types, and a record without a type (-1), have no group to replace; the overlay above
    // has already taken their values.
    default:
      break;
  }

  if (newer.authPages) {
    if (!authPages) authPages.emplace();
    // A page heard again overwrites its earlier bytes; the other pages stay.
    for (const auto& [page, bytes] : *newer.authPages) (*authPages)[page] = bytes;
  }

  drone_detail::unite(transports, newer.transports);
  drone_detail::unite(addresses, newer.addresses);
  drone_detail::unite(heardBy, newer.heardBy);

  if (newer.messageCounts) {
    if (!messageCounts) messageCounts.emplace();
    for (const auto& [type, count] : *newer.messageCounts) {
      // A type heard for the first time starts at 0 here.
      int64_t& held = (*messageCounts)[type];
      held = drone_detail::saturatingAdd(held, count);
    }
  }
}

std::optional<QelDrone> QelDrone::positionPart() const {
  // Position fields may still be held from earlier, but they are given out only while the last
  // message is a Location.
  if (lastMessageType != kLocation) return std::nullopt;
  QelDrone part;
  // With the type set, merging this part into another record replaces the whole position group
  // there.
  part.lastMessageType = kLocation;
  qelCopyFields(part, *this,
                {"status", "direction", "speedHorizontal", "speedVertical", "altitudeBaro",
                 "altitudeGeo", "height", "heightType", "horizontalAccuracy", "verticalAccuracy",
                 "baroAccuracy", "speedAccuracy", "timestampAccuracy", "positionTime"});
  return part;
}

QelDate QelDrone::resolvePositionTime(double secondsAfterHour, QelDate near) {
  // The reference date lies on a whole Unix hour (978307200 s = 271752 h), so hours can be
  // counted on the stored seconds directly.
  const double t = near.sinceReference;
  // floor rounds down for times before the reference date too, where truncation would pick the
  // following hour.
  const double hour = std::floor(t / 3600.0) * 3600.0;
  // Starting from the earliest candidate and replacing it only when strictly nearer makes ties go
  // to the earlier hour. Near 10:58:00, 30 seconds gives 11:00:30; near 10:30:00, 0 seconds gives
  // 10:00:00 rather than 11:00:00.
  double best = hour - 3600.0 + secondsAfterHour;
  for (const double candidate : {hour + secondsAfterHour, hour + 3600.0 + secondsAfterHour})
    if (std::fabs(candidate - t) < std::fabs(best - t)) best = candidate;
  return QelDate::fromReferenceSeconds(best);
}

std::optional<std::vector<uint8_t>> QelDrone::authenticationData() const {
  if (!authPages || authPages->empty()) return std::nullopt;
  // Without a last page number, the highest page held sets the end; a negative one counts as 0.
  const int64_t last = std::max<int64_t>(0, authLastPage.value_or(authPages->rbegin()->first));
  std::vector<uint8_t> data;
  // The map is in page order, so the run from page 0 is a walk from its entry.
  auto it = authPages->lower_bound(0);
  // Pages 0, 1 and 3 with last page 3 yield pages 0 and 1 only. If page 0 is missing, the result
  // is present but empty.
  for (int64_t page = 0; page <= last && it != authPages->end() && it->first == page; ++page, ++it)
    data.insert(data.end(), it->second.data.begin(), it->second.data.end());
  // The length only shortens the data and never pads it. Clamping at 0 first keeps a negative
  // length from becoming huge in the unsigned comparison.
  if (authLength && uint64_t(std::max<int64_t>(0, *authLength)) < data.size())
    data.resize(size_t(std::max<int64_t>(0, *authLength)));
  return data;
}

// Presence is tested, not value, so a uaType of 0 counts as a detail.
bool QelDrone::hasRecordDetails() const {
  return serialNumber || registrationId || utmId || sessionId || otherId || uaType || operatorId ||
         operatorIdType || selfDescription || descriptionType || operatorLocationType ||
         operatorLocation || classificationType || areaCount || authType;
}

bool QelDrone::recordChanged(const QelDrone* previous) const {
  if (!previous) return true;
  // A field missing from this record is no change, whatever `previous` held.
  const auto differs = [&](const auto member) {
    return drone_detail::presentAndDiffers(this->*member, &(previous->*member));
  };
  if (differs(&QelDrone::uasId) || differs(&QelDrone::serialNumber) ||
      differs(&QelDrone::registrationId) || differs(&QelDrone::utmId) ||
      differs(&QelDrone::sessionId) || differs(&QelDrone::uaType) ||
      differs(&QelDrone::operatorId) || differs(&QelDrone::selfDescription) ||
      differs(&QelDrone::operatorLocationType))
    return true;
  constexpr int64_t kEmergency = 3;
  // Both entering and leaving the emergency status count: 2 to 3 and 3 to 2 are changes, 1 to 2 is
  // not. An absent status counts as no emergency.
  return lastMessageType == kLocation &&
         ((status == kEmergency) != (previous->status == kEmergency));
}

QelJsonValue QelDrone::toJson() const { return qelRecordToJson(*this); }
QelDrone QelDrone::fromJson(const QelJsonValue& json) { return qelRecordFromJson<QelDrone>(json); }

size_t std::hash<QelDrone>::operator()(const QelDrone& drone) const noexcept {
  return qelRecordHash(drone);
}
