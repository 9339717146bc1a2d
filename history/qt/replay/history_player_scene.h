#pragma once
// The history player's scene: the tracks the map draws at the replay time. Every entry of the
// active window, and a sighting's whole path when one is shown, is placed at the replay time.
// Unchanged placements keep their track object and revision; a list's revision moves only when
// its (sighting id, track revision) list changed, so a replay at a standstill redraws nothing.
//
// A part of QelHistoryPlayer: it reads the clock and the active window and emits the player's
// track signals. Main thread only.

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "history/qt/replay/history_player_entry.h"
#include "history/qt/replay/history_scene.h"
#include "map/view/map_track_source.h"

class QelHistoryPlayer;

class QelHistoryPlayerScene {
 public:
  // (sighting id, revision of its replayed track), the identity of a published list element.
  struct Signature {
    int64_t id = 0;
    uint64_t revision = 0;
    friend bool operator==(const Signature&, const Signature&) = default;
  };

  explicit QelHistoryPlayerScene(QelHistoryPlayer& player) : player_(player) {}
  QelHistoryPlayerScene(const QelHistoryPlayerScene&) = delete;
  QelHistoryPlayerScene& operator=(const QelHistoryPlayerScene&) = delete;

  QelTrackSnapshot currentTracksSortedForDrawing() const { return currentTracks_; }
  uint64_t currentTracksRevision() const { return currentTracksRevision_; }
  QelTrackSnapshot expiredTracksSortedForDrawing() const { return expiredTracks_; }
  uint64_t expiredTracksRevision() const { return expiredTracksRevision_; }
  // Expired then current tracks, latest update first; built once per published scene.
  QelTrackSnapshot tracksSortedForSelecting() const;
  std::shared_ptr<const QelMapTrails> mapTrails() const { return mapTrails_; }

  const QelHistoryMapFilter& mapFilter() const { return mapFilter_; }
  // Rebuilds when it changed.
  void setMapFilter(QelHistoryMapFilter filter);
  const std::optional<int64_t>& wholePathSighting() const { return wholePathSighting_; }
  // Draws a sighting's whole path; nothing for one without points.
  void showWholePath(QelHistoryReplaySighting sighting);
  void hideWholePath();
  // The sighting the last scene drew for a sender.
  std::optional<int64_t> drawnSighting(const std::string& sender) const;
  // Places every entry of the active window and the whole path at the replay time and publishes.
  void rebuild();
  // The replay time of the last rebuild (the lowest value before the first).
  int64_t builtTime() const { return builtTime_; }

 private:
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
  // The lists of a rebuild, kept for their room: a busy scene would otherwise map and unmap
  // fresh pages on every tick.
  struct Scratch {
    std::vector<Placed> placed;
    std::vector<Placed> sorted;
    std::vector<std::pair<int64_t, size_t>> order;
    std::vector<std::shared_ptr<const Drawn>> made;
    // Where each placed sighting's earlier drawing is held in `drawn_` (null: nowhere).
    std::vector<std::shared_ptr<const Drawn>*> previous;
    SenderPositions senders;
    // The signatures a rebuild makes (swapped in when they differ).
    std::vector<Signature> currentSignature;
    std::vector<Signature> expiredSignature;
  };

  void setWholePathSighting(std::optional<int64_t> id);
  void placeEntry(const QelHistoryPlayerEntry& entry, int windowId, int64_t madeFrom,
                  bool wholePath, uint32_t senderSlot, QelHistoryScene::Near& near,
                  SenderPositions& senders, std::vector<Placed>& list) const;
  // Replaces the drawn, sender and trail maps after a rebuild; in place when the same sightings
  // are drawn in the same order, which is the rule while playing.
  void publishMaps(const std::vector<Placed>& list, std::vector<std::shared_ptr<const Drawn>>& made,
                   const std::vector<std::shared_ptr<const Drawn>*>& previous);

  QelHistoryPlayer& player_;
  QelHistoryMapFilter mapFilter_;
  std::optional<int64_t> wholePathSighting_;
  std::optional<QelHistoryPlayerEntry> wholePath_;
  int64_t wholePathsShown_ = 0;
  QelHistoryScene::Near wholePathNear_;
  std::unordered_map<int64_t, std::shared_ptr<const Drawn>> drawn_;
  std::vector<int64_t> drawnIds_;  // in scene order
  std::unordered_map<std::string, int64_t> drawnBySender_;
  Scratch scratch_;
  std::shared_ptr<const QelMapTrails> mapTrails_;
  QelTrackSnapshot currentTracks_;
  QelTrackSnapshot expiredTracks_;
  mutable QelTrackSnapshot selectableTracks_;
  std::vector<Signature> currentSignature_;
  std::vector<Signature> expiredSignature_;
  uint64_t currentTracksRevision_ = 0;
  uint64_t expiredTracksRevision_ = 0;
  uint64_t nextRevision_ = 0;
  int64_t builtTime_ = std::numeric_limits<int64_t>::min();
};
