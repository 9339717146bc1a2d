#pragma once
// What a BaseStation feed last said of each aircraft's velocity. dump1090 and its kin send an
// aircraft's position (MSG,2 and 3) and its velocity (MSG,4) on lines of their own, and a waypoint
// is made of one line; so a position line without a speed, track or vertical rate takes those that
// the same aircraft's velocity line gave at most kWindow before, as BaseStation consumers have
// always kept an aircraft's state across its lines. A velocity line is left as it is.
//
// The window: ADS-B velocities go out twice a second, so 10 s bridges the velocity frames a
// receiver misses at the edge of its range, while a velocity older than that (a turn at the
// standard rate has swung the track 30° by then) would draw a stale speed and heading into the
// history as if they were measured with the position.
//
// One reader's, on its byte source's thread only. It remembers at most kMaxAircraft aircraft: a
// feed inventing addresses cannot grow it without bound. What is forgotten is found from the
// oldest end of a list in the order the velocities came, so that a feed naming a new aircraft on
// every line, once the bound is reached, costs a line a few entries rather than a walk of all.

#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/date.h"
#include "feeds/adsb/decoders/adsb_report.h"

class QelBaseStationVelocities {
 public:
  static constexpr double kWindow = 10.0;  // seconds
  static constexpr size_t kMaxAircraft = 10'000;

  // Remembers the velocity of a line that carries one (`now` the time the line is handled), or
  // gives a position line the velocity last remembered for its aircraft within the window.
  void apply(QelAdsbReport& report, QelDate now);
  void clear() {
    heard_.clear();
    order_.clear();
  }
  size_t size() const { return heard_.size(); }
  // How many remembered entries the lines have looked at: each line's own, and each one weighed
  // for forgetting. Tests watch it to see that a line's cost does not grow with what is remembered.
  uint64_t entriesVisited() const { return visited_; }

 private:
  struct Velocity {
    std::optional<double> groundSpeed, track;
    std::optional<int64_t> baroRate, geomRate;
    QelDate heard;
    std::list<std::string>::iterator place;  // in order_
  };
  // Forgets the oldest velocities while they are older than the window (or later than `now`, a
  // clock set back), up to the first that is current. The order of arrival is the order of time
  // while the clock runs on; an entry it misses after a clock set back is forgotten when its
  // aircraft's position line finds it stale.
  void forgetOld(QelDate now);
  static bool current(const Velocity& v, QelDate now) { return now - v.heard <= kWindow && now >= v.heard; }

  std::unordered_map<std::string, Velocity> heard_;
  std::list<std::string> order_;  // the addresses of heard_, the least lately heard first
  uint64_t visited_ = 0;
};
