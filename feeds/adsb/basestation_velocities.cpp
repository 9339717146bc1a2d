#include "feeds/adsb/basestation_velocities.h"

#include <iterator>

void QelBaseStationVelocities::apply(QelAdsbReport& report, QelDate now) {
  QelAircraft& a = report.aircraft;
  if (!report.location) {
    if (!a.groundSpeed && !a.track && !a.baroRate && !a.geomRate) return;
    if (heard_.size() >= kMaxAircraft && !heard_.contains(report.address)) {
      forgetOld(now);
      if (heard_.size() >= kMaxAircraft) return;
    }
    heard_[report.address] = Velocity{a.groundSpeed, a.track, a.baroRate, a.geomRate, now};
    return;
  }
  const auto found = heard_.find(report.address);
  if (found == heard_.end()) return;
  const Velocity& v = found->second;
  // A velocity from a later line than this one (a clock set back) is as unknown as a stale one.
  if (!(now - v.heard <= kWindow && now >= v.heard)) {
    heard_.erase(found);
    return;
  }
  // What the position line says itself wins (a surface position carries its own).
  if (!a.groundSpeed && !a.track) {
    a.groundSpeed = v.groundSpeed;
    a.track = v.track;
  }
  if (!a.baroRate && !a.geomRate) {
    a.baroRate = v.baroRate;
    a.geomRate = v.geomRate;
  }
}

void QelBaseStationVelocities::forgetOld(QelDate now) {
  for (auto it = heard_.begin(); it != heard_.end();)
    it = (now - it->second.heard <= kWindow && now >= it->second.heard) ? std::next(it) : heard_.erase(it);
}
