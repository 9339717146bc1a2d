#pragma once
// What a hit test reads of each track of one tracks layer's list, in one flat table in the list's
// order: its head (the trail entry's last point), its drone operator's point and its trail's
// bounds, all in map coordinates. The layer's drawing job builds it from its own trail cache,
// beside the pass that reads the same entries, so that a click or a hover right after a
// publication reads the table in order instead of looking up every entry by id on the GUI thread.
//
// A table holds its list, so an address found in it is that very track (immutable, one revision)
// and never a newer one made at a freed address. It fits a hit test whose projection has the same
// revision; camera changes do not matter, the points being map points.

#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/mercator_projection.h"
#include "map/view/map_track_source.h"

class QelTrackPath;
class QelMapTrails;
struct TracksMapSnapshot;

class QelHeadIndex {
 public:
  struct Item {
    const QelTrack* track = nullptr;
    std::optional<QPointF> end;            // the entry's last point; none for an empty trail
    std::optional<QPointF> operatorPoint;  // a drone's operator, when it has a map point
    QRectF bounds;                         // the entry's bounds
    bool expired = false;
  };

  // Reads the entries of the snapshot's tracks from its trail cache (building those not current,
  // as the pass drawing them would). Null without a cache, a projection or tracks. `previous`,
  // when it was read from the same list with the same trail cache, recorded trails and
  // projection revision, is itself the table: an entry is made from its track, the trail and the
  // projection alone, and the camera, which every wheel notch changes, plays no part.
  static std::shared_ptr<const QelHeadIndex> build(const TracksMapSnapshot& snapshot,
                                                   std::shared_ptr<const QelHeadIndex> previous = nullptr);
  // The map point of a Remote ID track's operator, when it has one; what a hit test considers of
  // the operator, whether from a table or from the track.
  static std::optional<QPointF> operatorPointOf(const QelTrack& track,
                                                const QelMercatorProjection& projection);

  // The track's item when it lies beside `near` (the last item found), else null: a walk over a
  // list in the table's order, or in its reverse, finds each next item there, reading the table
  // in order.
  const Item* beside(const QelTrack* track, const Item*& near) const;
  // The track's item, found by its address, or null when the track is not in this table's list.
  const Item* find(const QelTrack* track, const Item*& near) const;

  // The item of the track of this id the table lists, found by id: for a newer revision of a
  // track than the one drawn (a publication since); null when none is listed.
  const Item* findId(const std::string& id) const;

  uint64_t projectionRevision() const { return projectionRevision_; }
  size_t size() const { return items_.size(); }

 private:
  static size_t slotOf(const QelTrack* track, size_t mask);

  QelTrackSnapshot tracks_;  // keeps every track an item points at alive
  std::vector<Item> items_;  // in the list's order
  // Open addressing by address: an item's index plus one, 0 for an empty slot; a power of two
  // at least twice the items.
  std::vector<uint32_t> slots_;
  // The same by the tracks' ids, of the same size.
  std::vector<uint32_t> idSlots_;
  uint64_t projectionRevision_ = 0;
  const QelTrackPath* cache_ = nullptr;
  std::shared_ptr<const QelMapTrails> trails_;  // kept, so that an address is never a newer one's
};

// The newest table of a layer, handed from its drawing thread to the GUI thread.
class QelHeadIndexSlot {
 public:
  void store(std::shared_ptr<const QelHeadIndex> index);
  std::shared_ptr<const QelHeadIndex> load() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const QelHeadIndex> index_;
};
