#include "feeds/adsb/basestation_velocities.h"

void QelBaseStationVelocities::apply(QelAdsbReport& report, QelDate now) {
  QelAircraft& a = report.aircraft;
  if (!report.location) {
    if (!a.groundSpeed && !a.track && !a.baroRate && !a.geomRate) return;
    ++visited_;
    auto found = heard_.find(report.address);
    if (found == heard_.end()) {
      if (heard_.size() >= kMaxAircraft) {
        forgetOld(now);
        if (heard_.size() >= kMaxAircraft) return;
      }
      order_.push_back(report.address);
      found = heard_.emplace(report.address, Velocity{}).first;
      found->second.place = std::prev(order_.end());
    } else {
      order_.splice(order_.end(), order_, found->second.place);
    }
    const auto place = found->second.place;
    found->second = Velocity{a.groundSpeed, a.track, a.baroRate, a.geomRate, now, place};
    return;
  }
  const auto found = heard_.find(report.address);
  if (found == heard_.end()) return;
  ++visited_;
  const Velocity& v = found->second;
  // A velocity from a later line than this one (a clock set back) is as unknown as a stale one.
  if (!current(v, now)) {
    order_.erase(v.place);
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
  while (!order_.empty()) {
    ++visited_;
    const auto oldest = heard_.find(order_.front());
    if (current(oldest->second, now)) return;
    heard_.erase(oldest);
    order_.pop_front();
  }
}
