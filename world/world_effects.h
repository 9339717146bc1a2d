#pragma once
// What the world's components set off outside themselves: a publication request and the items
// they hand to the history. The world fills these with its own operations (schedulePublishTracks,
// QelHistory::addRecord/addEvent/forget); tests record the calls. An empty function does nothing.

#include <functional>
#include <string>

#include "history/history_item.h"
#include "model/track.h"

struct QelWorldEffects {
  std::function<void()> schedulePublishTracks;
  std::function<void(const QelTrack&)> addRecord;
  std::function<void(const QelHistoryEvent&)> addEvent;
  std::function<void(const std::string& sender, QelTrackKind kind)> forget;

  void publish() const {
    if (schedulePublishTracks) schedulePublishTracks();
  }
  void record(const QelTrack& track) const {
    if (addRecord) addRecord(track);
  }
  void event(const QelHistoryEvent& historyEvent) const {
    if (addEvent) addEvent(historyEvent);
  }
  void forgetTrack(const std::string& sender, QelTrackKind kind) const {
    if (forget) forget(sender, kind);
  }
};
