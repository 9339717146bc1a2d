#include "model/records/sonde.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/clock.h"

namespace sonde_detail {

bool allFinite(const std::optional<std::vector<double>>& values) {
  return !values || std::all_of(values->begin(), values->end(),
                                [](double v) { return std::isfinite(v); });
}

void dropNonFinite(std::optional<std::vector<double>>& values) {
  if (values) std::erase_if(*values, [](double v) { return !std::isfinite(v); });
}

// Non-finite numbers are no values: they are left out of every record, lists included.
bool isFinite(const QelSonde& sonde) {
  return !qelHasNonFinite(sonde) && allFinite(sonde.toneEstimates) &&
         allFinite(sonde.recentClimbs);
}

QelSonde finiteCopy(QelSonde sonde) {
  qelDropNonFinite(sonde);
  dropNonFinite(sonde.toneEstimates);
  dropNonFinite(sonde.recentClimbs);
  return sonde;
}

int64_t incremented(const std::optional<int64_t>& count) {
  const int64_t held = count.value_or(0);
  return held == std::numeric_limits<int64_t>::max() ? held : held + 1;
}

// Divides before adding, so that large finite climbs cannot overflow to infinity.
double mean(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values) sum += v / double(values.size());
  return sum;
}

bool isLaterFrame(const QelSonde& stored, const QelSonde& newer) {
  if (stored.frame && newer.frame) return *newer.frame > *stored.frame;
  return stored.sondeTime && newer.sondeTime && *newer.sondeTime > *stored.sondeTime;
}

}  // namespace sonde_detail

void QelSonde::merge(const QelSonde& newer) { merge(newer, QelSystemClock::shared()->now()); }

void QelSonde::merge(const QelSonde& newer, QelDate now) {
  if (!sonde_detail::isFinite(newer)) {
    merge(sonde_detail::finiteCopy(newer), now);
    return;
  }
  // A report that is not later than the stored one, or repeats its frame, changes nothing. The
  // box stamps `received`; when its clock jumps back, the sonde's own frame counter or time still
  // shows a later frame, and that wins, or the sonde would freeze until the clock caught up.
  if (received && newer.received && *newer.received <= *received && !sonde_detail::isLaterFrame(*this, newer))
    return;
  if (frame && newer.frame && *frame == *newer.frame && sondeTime == newer.sondeTime) return;

  qelMergeNewerPresent(*this, newer,
                       {"extras", "phase", "maxAltitude", "maxAltitudeTime", "burstAltitude",
                        "burstTime", "landedTime", "landingHeard", "landingAltitude", "ascentRate",
                        "recentClimbs", "descendingFrames", "heardClimbing", "stillSince",
                        "firstHeard", "frameCount"});
  if (newer.extras) {
    if (!extras) extras.emplace();
    for (const auto& [key, value] : *newer.extras) (*extras)[key] = value;
  }
  updatePhase(newer, now);
}

void QelSonde::updatePhase(const QelSonde& newer, QelDate now) {
  // Everything comes from the newer report itself, not from the merged fields.
  const QelDate t = newer.received ? *newer.received : newer.sondeTime ? *newer.sondeTime : now;
  const std::optional<double>& climb = newer.verticalSpeed;
  const std::optional<double>& altitudeNow = newer.altitude;

  if (!firstHeard) firstHeard = t;
  frameCount = sonde_detail::incremented(frameCount);
  if (climb) {
    std::vector<double>& climbs = recentClimbs ? *recentClimbs : recentClimbs.emplace();
    climbs.push_back(*climb);
    if (climbs.size() > kMaxRecentClimbs)
      climbs.erase(climbs.begin(), climbs.end() - std::ptrdiff_t(kMaxRecentClimbs));
    ascentRate = sonde_detail::mean(climbs);
  }
  if (!altitudeNow) return;
  const double a = *altitudeNow;

  if (!phase) phase = Phase::ascending;
  switch (*phase) {
    case Phase::landed:
      return;

    case Phase::ascending: {
      if (a > maxAltitude.value_or(std::numeric_limits<double>::lowest())) {
        maxAltitude = a;
        maxAltitudeTime = t;
      }
      if (climb) {
        descendingFrames = *climb < kBurstClimb ? sonde_detail::incremented(descendingFrames) : 0;
        if (*climb > kClimbingClimb) heardClimbing = true;
      }
      const int64_t falling = descendingFrames.value_or(0);
      const double highest = maxAltitude.value_or(a);
      const bool burst =
          falling >= 10 || (falling >= 5 && a < highest - 300.0 && highest >= 5000.0);
      if (!burst) return;
      phase = Phase::descending;
      if (heardClimbing == true) {
        burstAltitude = highest;
        burstTime = maxAltitudeTime;
      }
      return;
    }

    case Phase::descending: {
      if (!climb) return;
      if (!(std::fabs(*climb) < kStillClimb)) {
        stillSince.reset();
        return;
      }
      // A report time before the stored one means the box's clock went back: start again there.
      if (!stillSince || t < *stillSince) stillSince = t;
      if (t - *stillSince >= kStillSeconds) markLanded(*stillSince, a, true);
      return;
    }
  }
}

void QelSonde::markLanded(QelDate at, std::optional<double> altitude, bool heard) {
  if (phase == Phase::landed) return;
  phase = Phase::landed;
  landedTime = at;
  landingHeard = heard;
  landingAltitude = altitude && std::isfinite(*altitude) ? altitude : std::nullopt;
}

bool QelSonde::hasNewDetails(const QelSonde* other) const {
  if (!other) return true;
  if (type != other->type || subtype != other->subtype || serial != other->serial ||
      mainboard != other->mainboard)
    return true;
  if (mainboardFirmware != other->mainboardFirmware) return true;
  // Only a first calibration counts; a changed one is not news.
  if (calibration && !other->calibration) return true;
  if (isEncrypted != other->isEncrypted) return true;
  return phase != other->phase;
}

QelSonde QelSonde::reducedCopy() const {
  QelSonde copy;
  copy.frame = frame;
  copy.sondeTime = sondeTime;
  copy.received = received;
  copy.altitude = altitude;
  copy.horizontalSpeed = horizontalSpeed;
  copy.verticalSpeed = verticalSpeed;
  copy.heading = heading;
  copy.satellites = satellites;
  copy.temperature = temperature;
  copy.humidity = humidity;
  copy.pressure = pressure;
  copy.battery = battery;
  copy.xdata = xdata;
  copy.burstTimer = burstTimer;
  copy.snr = snr;
  return copy;
}

QelJsonValue QelSonde::toJson() const {
  if (!sonde_detail::isFinite(*this)) return qelRecordToJson(sonde_detail::finiteCopy(*this));
  return qelRecordToJson(*this);
}

QelSonde QelSonde::fromJson(const QelJsonValue& json) { return qelRecordFromJson<QelSonde>(json); }

size_t std::hash<QelSonde>::operator()(const QelSonde& sonde) const noexcept {
  return qelRecordHash(sonde);
}
