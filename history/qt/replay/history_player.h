#pragma once
// The replay engine of one history view: the replay time and the day the timeline shows, play
// state, speed and trail length, the newest recorded time, the activity counts of the day, and the
// tracks the map draws at the replay time.
//
// How a window drives it:
// - start() when the view comes on screen, stop() when it leaves (stop drops every answer still
//   under way). The session does both.
// - The map view takes the player as its QelMapTrackSource; on tracksPublished() the window calls
//   QelMapView::noteTracksPublished(). The player never needs a call per tick: play() runs its own
//   loop on the access's delay queue (a tick every 100 ms that advances by the measured time times
//   the speed).
// - The timeline writes setTime() (scrub; a time at or past `newest` clamps to it and pauses),
//   showRange(), play()/pause(), setSpeed(), setTrailMinutes(); it observes time/span/isPlaying/
//   newest/activity/isLoading through the change signals. A slider holds ms relative to
//   span().from, never absolute ms.
// - The session writes setVisibleArea() and then ensureWindow() when the area changed.
//
// Windows: the recorded sightings around the replay time are read in wide windows; a read is made
// only when neither the active window, nor one of three kept ones, nor the read under way or the
// one waiting covers what is needed. One read runs at a time and at most one waits (the newest
// need). A failed read is not repeated for the same need within 5 s, and is retried once 5 s
// later by itself, so a paused map does not stay empty.
//
// Scene: unchanged placements keep their track object and revision; a list's revision moves only
// when its (sighting id, track revision) list changed, so a replay at a standstill redraws nothing.
//
// Main thread only.

#include <QtCore/QObject>
#include <QtCore/QTimeZone>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "history/history_activity.h"
#include "history/qt/replay/history_access.h"
#include "history/qt/replay/history_day.h"
#include "history/qt/replay/history_player_entry.h"
#include "history/qt/replay/history_scene.h"
#include "map/view/map_track_source.h"

class QelHistoryPlayer : public QObject, public QelMapTrackSource {
  Q_OBJECT

 public:
  enum class Speed { x1 = 1, x10 = 10, x60 = 60, x600 = 600 };
  static constexpr Speed kSpeeds[] = {Speed::x1, Speed::x10, Speed::x60, Speed::x600};
  static std::optional<Speed> speedFromRaw(int raw);
  static double factor(Speed speed) { return double(int(speed)); }

  // (sighting id, revision of its replayed track), the identity of a published list element.
  struct Signature {
    int64_t id = 0;
    uint64_t revision = 0;
    friend bool operator==(const Signature&, const Signature&) = default;
  };

  // The calendar day containing `t` in `zone`; its upper bound is the next midnight.
  static QelHistoryTimeSpan spanAroundTime(int64_t t, const QTimeZone& zone);

  // `newest` none: the access's clock. Starts nothing and loads nothing.
  QelHistoryPlayer(QelHistoryAccess& access, std::optional<int64_t> newest, QTimeZone timeZone,
                   QObject* parent = nullptr);
  ~QelHistoryPlayer() override;

  // Observed state (each with its change signal) ------------------------------------------------

  int64_t time() const { return time_; }
  const QelHistoryTimeSpan& span() const { return span_; }
  bool isPlaying() const { return isPlaying_; }
  Speed speed() const { return speed_; }
  void setSpeed(Speed speed);
  int trailMinutes() const { return trailMinutes_; }
  void setTrailMinutes(int minutes);
  int64_t newest() const { return newest_; }
  const std::optional<QelHistoryActivity>& activity() const { return activity_; }
  bool isLoading() const { return isLoading_; }
  const std::set<QelTrackKind>& activityKinds() const { return activityKinds_; }
  void setActivityKinds(std::set<QelTrackKind> kinds);
  const std::optional<int64_t>& activitySource() const { return activitySource_; }
  void setActivitySource(std::optional<int64_t> source);
  const std::optional<int64_t>& wholePathSighting() const { return wholePathSighting_; }

  // Plain state ----------------------------------------------------------------------------------

  const std::optional<QelHistoryArea>& visibleArea() const { return visibleArea_; }
  // Stores only; the caller runs ensureWindow() when the area changed.
  void setVisibleArea(std::optional<QelHistoryArea> area) { visibleArea_ = area; }
  const QelHistoryMapFilter& mapFilter() const { return mapFilter_; }
  // Rebuilds the scene when it changed.
  void setMapFilter(QelHistoryMapFilter filter);
  const QTimeZone& timeZone() const { return timeZone_; }
  bool isStopped() const { return isStopped_; }

  // Controls ---------------------------------------------------------------------------------------

  void start();
  void stop();
  // Nothing when playing, stopped or at `newest`.
  void play();
  void pause();
  // Moves the replay time: clamps at `newest` (pausing), moves the span to the time's day when it
  // leaves it, loads what is needed and rebuilds the scene.
  void setTime(int64_t t);
  // Pauses, shows the span from `from` to `to` (at least a minute) and moves to `at`.
  void showRange(int64_t from, int64_t to, int64_t at);
  // Draws a sighting's whole path; nothing for one without points.
  void showWholePath(QelHistoryReplaySighting sighting);
  void hideWholePath();
  // The sighting the last scene drew for a sender.
  std::optional<int64_t> drawnSighting(const std::string& sender) const;
  // Makes sure the data of the replay time is loaded or being loaded.
  void ensureWindow();
  // Places every entry of the active window and the whole path at the replay time and publishes.
  void rebuildScene();

  // The track source ------------------------------------------------------------------------------

  QelTrackSnapshot currentTracksSortedForDrawing() const override { return currentTracks_; }
  uint64_t currentTracksRevision() const override { return currentTracksRevision_; }
  QelTrackSnapshot expiredTracksSortedForDrawing() const override { return expiredTracks_; }
  uint64_t expiredTracksRevision() const override { return expiredTracksRevision_; }
  // Expired then current tracks, latest update first; built once per published scene.
  QelTrackSnapshot tracksSortedForSelecting() const override;
  std::shared_ptr<const QelMapTrails> mapTrails() const override { return mapTrails_; }

  // For tests and diagnostics: the active window's number (0: none), the kept windows' numbers
  // (least recently used first), and the requests read, waiting and last failed.
  int activeWindowId() const;
  std::vector<int> keptWindowIds() const;
  const std::optional<QelHistoryReplayRequest>& loadingRequest() const { return loadingRequest_; }
  const std::optional<QelHistoryReplayRequest>& pendingRequest() const { return pendingRequest_; }
  std::optional<QelHistoryReplayRequest> failedRequest() const;
  int64_t builtTime() const { return builtTime_; }

 Q_SIGNALS:
  void timeChanged();
  void spanChanged();
  void isPlayingChanged();
  void speedChanged();
  void trailMinutesChanged();
  void newestChanged();
  void activityChanged();
  void isLoadingChanged();
  void activityKindsChanged();
  void activitySourceChanged();
  void wholePathSightingChanged();
  void currentTracksRevisionChanged();
  void expiredTracksRevisionChanged();
  // Either track list was replaced (after both revision signals of one rebuild).
  void tracksPublished();

 private:
  struct Loaded {
    int id = 0;
    QelHistoryPlayerWindow window;
    // What each entry's last placement found out about its points.
    std::vector<QelHistoryScene::Near> near;
  };
  struct FailedLoad {
    QelHistoryReplayRequest request;
    QelClock::TimePoint at;
  };
  // What the scene drew for a sighting. The published track and trail are references into it,
  // so that a rebuilt sighting is one allocation rather than three.
  struct Drawn {
    // Provided, so that making one does not first zero its large track.
    Drawn() {}
    int windowId = 0;
    // The entry object it was made from (see Placed): what a rebuild of it may take over.
    int64_t madeFrom = 0;
    QelHistoryScene::Placement placement;
    std::optional<int> partialIndex;
    // Shared: a rebuilt track of the same point takes it over without decoding again.
    std::shared_ptr<const QelHistoryExtra> partial;
    std::optional<QelMapTrail> trail;
    // Last: a rebuild reads the fields above first, which then share their cache lines.
    QelTrack track;
  };
  static QelTrackRef trackOf(const std::shared_ptr<const Drawn>& drawn) {
    return {drawn, &drawn->track};
  }
  static std::shared_ptr<const QelMapTrail> trailOf(const std::shared_ptr<const Drawn>& drawn) {
    return {drawn, &*drawn->trail};
  }
  struct Placed {
    const QelHistoryPlayerEntry* entry;
    QelHistoryScene::Placement placement;
    int windowId;
    // The window's number, or for the whole path a number of each path shown: the same number
    // means the same points and record, so an earlier track and trail may be built on.
    int64_t madeFrom;
    int64_t tFirst;  // the sighting's, the order of the scene
  };
  // Where each sender slot's sighting stands in the scene list being built (-1: none yet).
  using SenderPositions = std::vector<int32_t>;

  void setTimeValue(int64_t t);
  void setSpan(QelHistoryTimeSpan span);
  void setPlaying(bool playing);
  void setIsLoading(bool loading);
  void setWholePathSighting(std::optional<int64_t> id);
  void tick();
  void refreshNewest();
  void adoptNewest(int64_t newest);
  void loadActivity();
  void load(const QelHistoryReplayRequest& request);
  void loadFinished(std::optional<QelHistoryPlayerWindow> result, const QelHistoryReplayRequest& request);
  void storeWindow(QelHistoryPlayerWindow window);
  void activateWindow(std::shared_ptr<Loaded> loaded);
  void placeEntry(const QelHistoryPlayerEntry& entry, int windowId, int64_t madeFrom,
                  bool wholePath, uint32_t senderSlot, QelHistoryScene::Near& near,
                  SenderPositions& senders, std::vector<Placed>& list) const;
  // Replaces the drawn, sender and trail maps after a rebuild; in place when the same sightings
  // are drawn in the same order, which is the rule while playing.
  void publishMaps(const std::vector<Placed>& list, std::vector<std::shared_ptr<const Drawn>>& made,
                   const std::vector<std::shared_ptr<const Drawn>*>& previous);

  QelHistoryAccess& access_;
  QTimeZone timeZone_;

  int64_t time_ = 0;
  QelHistoryTimeSpan span_;
  bool isPlaying_ = false;
  Speed speed_ = Speed::x1;
  int trailMinutes_ = 15;
  int64_t newest_ = 0;
  std::optional<QelHistoryActivity> activity_;
  bool isLoading_ = false;
  std::set<QelTrackKind> activityKinds_;
  std::optional<int64_t> activitySource_;
  std::optional<int64_t> wholePathSighting_;
  std::optional<QelHistoryArea> visibleArea_;
  QelHistoryMapFilter mapFilter_;
  bool isStopped_ = false;

  // Tasks: each answer carries the generation it was asked under and is dropped when it moved on.
  std::optional<QelDelayQueue::Token> playTask_;
  QelClock::TimePoint lastTick_{};
  uint64_t activityGeneration_ = 0;
  bool newestRunning_ = false;
  uint64_t newestGeneration_ = 0;

  // Windows.
  std::vector<std::shared_ptr<Loaded>> windows_;
  std::shared_ptr<Loaded> active_;
  bool loadRunning_ = false;
  uint64_t loadGeneration_ = 0;
  std::optional<QelHistoryReplayRequest> loadingRequest_;
  std::optional<QelHistoryReplayRequest> pendingRequest_;
  std::optional<FailedLoad> failedLoad_;
  int nextWindowId_ = 0;
  // The one retry after a failure, and whether the read under way is that retry.
  std::optional<QelDelayQueue::Token> retryTask_;
  // Windows dropped from the kept ones, released in a later pass of the event loop: freeing
  // thousands of sightings is work of its own, not the storing frame's.
  std::vector<std::shared_ptr<Loaded>> retired_;
  std::optional<QelDelayQueue::Token> releaseTask_;
  bool retrying_ = false;
  bool loadIsRetry_ = false;

  // Scene.
  std::optional<QelHistoryPlayerEntry> wholePath_;
  int64_t wholePathsShown_ = 0;
  QelHistoryScene::Near wholePathNear_;
  std::unordered_map<int64_t, std::shared_ptr<const Drawn>> drawn_;
  std::vector<int64_t> drawnIds_;  // in scene order
  // Scratch lists of a rebuild, kept for their room: a busy scene would otherwise map and unmap
  // fresh pages on every tick.
  std::vector<Placed> placedScratch_;
  std::vector<Placed> sortedScratch_;
  std::vector<std::pair<int64_t, size_t>> orderScratch_;
  std::vector<std::shared_ptr<const Drawn>> madeScratch_;
  // Where each placed sighting's earlier drawing is held in `drawn_` (null: nowhere).
  std::vector<std::shared_ptr<const Drawn>*> previousScratch_;
  SenderPositions sendersScratch_;
  std::unordered_map<std::string, int64_t> drawnBySender_;
  std::shared_ptr<const QelMapTrails> mapTrails_;
  QelTrackSnapshot currentTracks_;
  QelTrackSnapshot expiredTracks_;
  mutable QelTrackSnapshot selectableTracks_;
  std::vector<Signature> currentSignature_;
  std::vector<Signature> expiredSignature_;
  // The signatures a rebuild makes, kept for their room (swapped in when they differ).
  std::vector<Signature> currentSignatureScratch_;
  std::vector<Signature> expiredSignatureScratch_;
  uint64_t currentTracksRevision_ = 0;
  uint64_t expiredTracksRevision_ = 0;
  uint64_t nextRevision_ = 0;
  int64_t builtTime_ = std::numeric_limits<int64_t>::min();
};
