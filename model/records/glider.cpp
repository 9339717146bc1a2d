/*
 * Folds newer reports into a stored glider record, picks the name to show and tells whether a
 * record brings new identity data. Merging first removes non-finite reals, then copies the general
 * fields, clears the identity of senders marked not identified, and replaces position report and
 * status, each judged by its own time. Counts are added last. JSON and hashing are left to the
 * shared record helpers.
 */
#include "model/records/glider.h"

#include <limits>

namespace glider_detail {

// Counters of damaged stored data could overflow; they stop at the limits instead.
int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t sum;
  // The builtin returns true on overflow, which needs both operands to have the same sign, so the
  // sign of b alone tells which limit was passed: the maximum plus 1 stays at the maximum.
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// An absent value is never news. A present one is news without another record, and also when the
// other's field is empty, since an empty optional compares unequal to a filled one.
template <class T>
bool presentAndDiffers(const std::optional<T>& value, const std::optional<T>* other) {
  return value && (!other || *other != value);
}

}  // namespace glider_detail

void QelGlider::merge(const QelGlider& newer) {
  if (qelHasNonFinite(newer)) {
    // The caller's record is const, so the non-finite reals are dropped from a copy, made only
    // when there are some.
    QelGlider finite = newer;
    qelDropNonFinite(finite);
    mergeFinite(finite);
  } else {
    mergeFinite(newer);
  }
}

void QelGlider::mergeFinite(const QelGlider& newer) {
  // Latest values: every field outside the receiver mark, the position report, the status and
  // the counts.
  qelMergeNewerPresent(
      *this, newer,
      {"isReceiver",        "reported",      "climbRate",   "turnRate",   "flightLevel",
       "heightAboveGround", "gpsHorizontal", "gpsVertical", "signal",     "bitErrors",
       "frequencyOffset",   "transmitPower", "heard",       "receiver",   "relay",
       "qConstruct",        "unparsed",      "status",      "statusTime", "statusText",
       "messageCounts"});

  // Once a receiver, always a receiver.
  if (newer.isReceiver == true) isReceiver = true;

  // A sender that must not be identified keeps no identifying value, not even the newer ones.
  if (newer.identified == false) {
    // This has to follow the general copy above, which may just have brought in these very values
    // from the newer record.
    registration.reset();
    competitionNumber.reset();
    aircraftModel.reset();
    fanetName.reset();
    adsbCallsign.reset();
    pilotName.reset();
    trackerRegistration.reset();
  }

  // The position report is taken together, so a beacon without a token clears the stored value.
  if (newer.reported && (!reported || *reported <= *newer.reported)) {
    // Equal times also replace, so of two reports with the same time the one merged last wins.
    // These names are also in the exclusion list above; a field named only here would already have
    // been overwritten by an older report.
    qelCopyFields(*this, newer,
                  {"reported", "climbRate", "turnRate", "flightLevel", "heightAboveGround",
                   "gpsHorizontal", "gpsVertical", "signal", "bitErrors", "frequencyOffset",
                   "transmitPower", "heard", "receiver", "relay", "qConstruct", "unparsed"});
  }

  // A Davis report carries its text in `davis`, never a receiver status.
  const bool carriesStatus = newer.status || (newer.statusText && !newer.davis);
  // A missing time on either side counts as fresh, so an untimed status is accepted too.
  const bool fresh = !statusTime || !newer.statusTime || *newer.statusTime >= *statusTime;
  if (carriesStatus && fresh) {
    // Status and text change as a pair: a status that comes without text clears the stored text.
    status = newer.status;
    statusText = newer.statusText;
    // An untimed status leaves the stored time in place, and later timed ones are still measured
    // against it.
    if (newer.statusTime) statusTime = newer.statusTime;
  }

  if (newer.messageCounts) {
    if (!messageCounts) messageCounts.emplace();
    for (const auto& [call, count] : *newer.messageCounts) {
      // A call not held yet starts at zero; one held at 5 with 3 newly counted becomes 8. Merging
      // the same record twice therefore counts it twice.
      int64_t& held = (*messageCounts)[call];
      held = glider_detail::saturatingAdd(held, count);
    }
  }
}

// Only an explicit false hides the name; an absent mark does not. The first present field in the
// list order below wins, even if its string is empty.
std::optional<std::string> QelGlider::displayName() const {
  if (identified == false) return std::nullopt;
  for (const auto* name : {&registration, &competitionNumber, &adsbCallsign, &fanetName,
                           &trackerRegistration, &pilotName})
    if (*name) return *name;
  return std::nullopt;
}

bool QelGlider::hasNewDetails(const QelGlider* other) const {
  using glider_detail::presentAndDiffers;
  // Takes a pointer to member, so one lambda serves fields of different types; a null other record
  // makes each present field count as new.
  const auto differs = [&](const auto member) {
    return presentAndDiffers(this->*member, other ? &(other->*member) : nullptr);
  };
  if (differs(&QelGlider::address) || differs(&QelGlider::addressType) ||
      differs(&QelGlider::aircraftType) || differs(&QelGlider::realAddress) ||
      differs(&QelGlider::isReceiver) || differs(&QelGlider::registration) ||
      differs(&QelGlider::competitionNumber) || differs(&QelGlider::aircraftModel) ||
      differs(&QelGlider::identified) || differs(&QelGlider::fanetName) ||
      differs(&QelGlider::adsbCallsign) || differs(&QelGlider::pilotName) ||
      differs(&QelGlider::trackerRegistration) || differs(&QelGlider::squawk) ||
      differs(&QelGlider::softwareVersion) || differs(&QelGlider::hardwareVersion))
    return true;
  // The version sits inside the optional status, out of reach of the lambda, and is compared
  // separately. No other status field counts as a new detail.
  if (!status || !status->version) return false;
  const std::optional<std::string>* otherVersion =
      other && other->status ? &other->status->version : nullptr;
  return !otherVersion || *otherVersion != status->version;
}

// Tests presence only, except for the receiver mark, which must be true: a stored false would pass
// a bare presence test.
bool QelGlider::hasIdentityDetails() const {
  return address || aircraftType || registration || competitionNumber || aircraftModel ||
         fanetName || adsbCallsign || softwareVersion || isReceiver == true ||
         (status && status->version);
}

QelJsonValue QelGlider::Status::toJson() const { return qelRecordToJson(*this); }
QelGlider::Status QelGlider::Status::fromJson(const QelJsonValue& json) {
  return qelRecordFromJson<Status>(json);
}

QelJsonValue QelGlider::Davis::toJson() const { return qelRecordToJson(*this); }
QelGlider::Davis QelGlider::Davis::fromJson(const QelJsonValue& json) {
  return qelRecordFromJson<Davis>(json);
}

QelJsonValue QelGlider::toJson() const { return qelRecordToJson(*this); }
QelGlider QelGlider::fromJson(const QelJsonValue& json) {
  return qelRecordFromJson<QelGlider>(json);
}

size_t std::hash<QelGlider::Status>::operator()(const QelGlider::Status& status) const noexcept {
  return qelRecordHash(status);
}

size_t std::hash<QelGlider::Davis>::operator()(const QelGlider::Davis& davis) const noexcept {
  return qelRecordHash(davis);
}

size_t std::hash<QelGlider>::operator()(const QelGlider& glider) const noexcept {
  return qelRecordHash(glider);
}
