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
// Its parts own their state: the clock (time, span, play loop, speed, newest time), the activity
// counts of the day, the windows (which part of the history is loaded, and the reads), and the
// scene (what is drawn at the replay time). The player keeps the interface and the signals.
//
// Main thread only.

#include <QtCore/QObject>
#include <QtCore/QTimeZone>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "history/history_activity.h"
#include "history/qt/replay/history_access.h"
#include "history/qt/replay/history_day.h"
#include "history/qt/replay/history_player_activity.h"
#include "history/qt/replay/history_player_clock.h"
#include "history/qt/replay/history_player_entry.h"
#include "history/qt/replay/history_player_scene.h"
#include "history/qt/replay/history_player_windows.h"
#include "map/view/map_track_source.h"

class QelHistoryPlayer : public QObject, public QelMapTrackSource {
  Q_OBJECT

 public:
  using Speed = QelHistoryPlayerClock::Speed;
  static std::optional<Speed> speedFromRaw(int raw) { return QelHistoryPlayerClock::speedFromRaw(raw); }
  static double factor(Speed speed) { return QelHistoryPlayerClock::factor(speed); }

  // The calendar day containing `t` in `zone`; its upper bound is the next midnight.
  static QelHistoryTimeSpan spanAroundTime(int64_t t, const QTimeZone& zone);

  // `newest` none: the access's clock. Starts nothing and loads nothing.
  QelHistoryPlayer(QelHistoryAccess& access, std::optional<int64_t> newest, QTimeZone timeZone,
                   QObject* parent = nullptr);
  ~QelHistoryPlayer() override;

  // Observed state (each with its change signal) ------------------------------------------------

  int64_t time() const { return clock_.time(); }
  const QelHistoryTimeSpan& span() const { return clock_.span(); }
  bool isPlaying() const { return clock_.isPlaying(); }
  Speed speed() const { return clock_.speed(); }
  void setSpeed(Speed speed) { clock_.setSpeed(speed); }
  int trailMinutes() const { return clock_.trailMinutes(); }
  void setTrailMinutes(int minutes) { clock_.setTrailMinutes(minutes); }
  int64_t newest() const { return clock_.newest(); }
  const std::optional<QelHistoryActivity>& activity() const { return activity_.activity(); }
  bool isLoading() const { return windows_.isLoading(); }
  const std::set<QelTrackKind>& activityKinds() const { return activity_.kinds(); }
  void setActivityKinds(std::set<QelTrackKind> kinds) { activity_.setKinds(std::move(kinds)); }
  const std::optional<int64_t>& activitySource() const { return activity_.source(); }
  void setActivitySource(std::optional<int64_t> source) { activity_.setSource(source); }
  const std::optional<int64_t>& wholePathSighting() const { return scene_.wholePathSighting(); }

  // Plain state ----------------------------------------------------------------------------------

  const std::optional<QelHistoryArea>& visibleArea() const { return windows_.visibleArea(); }
  // Stores only; the caller runs ensureWindow() when the area changed.
  void setVisibleArea(std::optional<QelHistoryArea> area) { windows_.setVisibleArea(area); }
  const QelHistoryMapFilter& mapFilter() const { return scene_.mapFilter(); }
  // Rebuilds the scene when it changed.
  void setMapFilter(QelHistoryMapFilter filter) { scene_.setMapFilter(std::move(filter)); }
  const QTimeZone& timeZone() const { return clock_.timeZone(); }
  bool isStopped() const { return clock_.isStopped(); }

  // Controls ---------------------------------------------------------------------------------------

  void start();
  void stop();
  // Nothing when playing, stopped or at `newest`.
  void play() { clock_.play(); }
  void pause() { clock_.pause(); }
  // Moves the replay time: clamps at `newest` (pausing), moves the span to the time's day when it
  // leaves it, loads what is needed and rebuilds the scene.
  void setTime(int64_t t) { clock_.setTime(t); }
  // Pauses, shows the span from `from` to `to` (at least a minute) and moves to `at`.
  void showRange(int64_t from, int64_t to, int64_t at) { clock_.showRange(from, to, at); }
  // Draws a sighting's whole path; nothing for one without points.
  void showWholePath(QelHistoryReplaySighting sighting) { scene_.showWholePath(std::move(sighting)); }
  void hideWholePath() { scene_.hideWholePath(); }
  // The sighting the last scene drew for a sender.
  std::optional<int64_t> drawnSighting(const std::string& sender) const { return scene_.drawnSighting(sender); }
  // Makes sure the data of the replay time is loaded or being loaded.
  void ensureWindow() { windows_.ensureWindow(); }
  // Places every entry of the active window and the whole path at the replay time and publishes.
  void rebuildScene() { scene_.rebuild(); }

  // The track source ------------------------------------------------------------------------------

  QelTrackSnapshot currentTracksSortedForDrawing() const override { return scene_.currentTracksSortedForDrawing(); }
  uint64_t currentTracksRevision() const override { return scene_.currentTracksRevision(); }
  QelTrackSnapshot expiredTracksSortedForDrawing() const override { return scene_.expiredTracksSortedForDrawing(); }
  uint64_t expiredTracksRevision() const override { return scene_.expiredTracksRevision(); }
  // Expired then current tracks, latest update first; built once per published scene.
  QelTrackSnapshot tracksSortedForSelecting() const override { return scene_.tracksSortedForSelecting(); }
  std::shared_ptr<const QelMapTrails> mapTrails() const override { return scene_.mapTrails(); }

  // The parts, for tests and diagnostics (which windows are kept, what is read, when the scene
  // was built).
  const QelHistoryPlayerWindows& windows() const { return windows_; }
  const QelHistoryPlayerScene& scene() const { return scene_; }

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
  // The parts drive one another through the player: a moved time loads a window and rebuilds the
  // scene, a stored window moves the newest time.
  friend class QelHistoryPlayerClock;
  friend class QelHistoryPlayerActivity;
  friend class QelHistoryPlayerWindows;
  friend class QelHistoryPlayerScene;

  QelHistoryPlayerClock clock_;
  QelHistoryPlayerActivity activity_;
  QelHistoryPlayerWindows windows_;
  QelHistoryPlayerScene scene_;
};
