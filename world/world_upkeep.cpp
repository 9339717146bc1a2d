// The bodies of the three upkeep timers: expiry and removal of silent tracks (15 s), a fresh
// location (600 s), pruning of the FIS-B store (10 s).

#include "world/world_upkeep.h"

#include <string>
#include <utility>

#include "world/datalink_feed_store.h"
#include "world/fisb_feed_store.h"
#include "world/source_statuses.h"
#include "world/track_store.h"

QelWorldUpkeep::QelWorldUpkeep(Environment environment) : environment_(std::move(environment)) {}

QelWorldUpkeep::~QelWorldUpkeep() { stop(); }

void QelWorldUpkeep::start() {
  // The timer callbacks capture a raw this, and the accessors share the timers with callers, so a
  // timer can outlive this object. Destroying alive_ makes the lock fail, and a late tick then
  // does nothing.
  const std::weak_ptr<bool> alive = alive_;
  const auto make = [&](double interval, void (QelWorldUpkeep::*body)(), std::string identifier) {
    auto timer = QelTimer::create(std::move(identifier), interval, true, false, environment_.mainThread,
                                  [this, alive, body] {
                                    if (alive.lock()) (this->*body)();
                                  },
                                  environment_.clock);
    timer->start(interval);
    return timer;
  };
  trackTimer_ = make(kTrackTimerInterval, &QelWorldUpkeep::expireTracks, QelTimer::identifierFor());
  // Called only after the member is assigned, so a listener reading trackTimer() sees the new
  // timer while the other two may still be unset. The function must be set, as an empty
  // std::function throws when called.
  environment_.timersChanged();
  locationTimer_ = make(kLocationTimerInterval, &QelWorldUpkeep::requestLocation, QelTimer::identifierFor());
  environment_.timersChanged();
  fisbTimer_ = make(kFisbTimerInterval, &QelWorldUpkeep::publishFisbTick, QelTimer::identifierFor());
  environment_.timersChanged();
}

// Leaves the pointers in place, so the accessors still return the stopped timers. The null check
// covers destruction without a start().
void QelWorldUpkeep::stop() {
  for (auto* timer : {&trackTimer_, &locationTimer_, &fisbTimer_})
    if (*timer) (*timer)->stop();
}

void QelWorldUpkeep::expireTracks() {
  if (isTerminating()) return;
  // Read once so that tracks and datalink traffic are aged against the same moment.
  const QelDate now = environment_.clock->now();
  environment_.tracks->expire(now);
  environment_.statuses->releaseTrackCapNotes(environment_.tracks->releaseCap());
  environment_.datalink->prune(now);
}

void QelWorldUpkeep::requestLocation() { environment_.requestLocation(); }

void QelWorldUpkeep::publishFisbTick() {
  if (isTerminating()) return;
  environment_.fisb->prune(environment_.clock->now());
}
