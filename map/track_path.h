#pragma once
// Per-window cache of track trails: each track's trail as a finished polyline in map coordinates,
// with its bounds and the few points the head drawing needs. An entry changes only when its
// track's revision or the projection's revision moves on; panning and zooming never rebuild
// anything, because the tracks canvas applies the camera when it draws the stored points. When
// the track only gained points since (or thinning replaced its last point), the entry is extended
// from the last point it read; when its points are the ones it read with some gone from the front
// and maybe the last ones replaced (a publication that shares the points of the list before: the
// oldest gone and new ones added), it drops what went and draws on from the last point kept;
// any other change of the points (a list thinned or read anew holds new points), and a new
// projection, rebuild it (a trail of fewer than two points is always read anew: it costs no more).
// Either way the entry is the one a rebuild from nothing would make.
//
// Each entry also keeps its trail merged for the zoom level it was last drawn at (QelMergedTrail),
// and for the level drawn before that, merged on as the path grows or loses its front, and
// dropped when it changes otherwise.
//
// Threads: a cache is used by one thread at a time, the thread drawing with it (the map view gives
// each tracks layer a cache of its own for its render jobs; the window's serves the GUI thread).
// prepare() alone hands entries to other threads, each entry to one of them, and returns when they
// are done.
// While that thread waits on a drawing pass, the band workers read its entries, merged forms
// included, and write none: the forms they merge are stored by the drawing thread once the pass is
// done. Entries are bounded by pruning alone: the owning window prunes to the tracks it still
// lists every ten minutes; within an entry, what went from the front is given back once it is as
// much as what is kept.

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <vector>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "common/mercator_projection.h"
#include "map/map_trail.h"
#include "map/merged_trail.h"
#include "map/trail_line.h"

struct QelTrack;

class QelTrackPath : public QObject {
  Q_OBJECT

 public:
  struct Entry {
    uint64_t trackRevision = 0;       // the track's revision when built
    uint64_t projectionRevision = 0;  // the projection's revision when built
    // The trail in map coordinates as it is drawn: before each unbroken run of points a NaN point,
    // then the run's points. It holds what a QPainterPath of moves and lines through the points
    // would hold: a move after a move takes its place (so a lone point between two gaps draws
    // nothing, unless it is the last), a line to where the path already ends adds nothing, and a
    // point no painter path takes is left out. The points below and the bounds count every point.
    std::span<const QPointF> path() const { return line.points().subspan(line.from()); }
    // The path's storage: what went from the front stays before `line.from()` until it is given
    // back. A one-point trail's path is held in it, without a block of its own.
    QelTrailLine line;
    // Bounding box of the path's points; a null QRectF for an empty path. A path of one point
    // has a box of zero size at that point, so test emptiness with `end`, not QRectF::isNull().
    QRectF bounds;
    std::optional<QPointF> start;      // first point
    std::optional<QPointF> startNext;  // end of the first line; absent while there is none
    std::optional<QPointF> endPrev;    // point before `end` when `end` was reached by a line
    std::optional<QPointF> end;        // last point

    // Whether the trail can show in a visible map rectangle: the bounds widened by `margin` on
    // every side meet it. An empty trail meets nothing.
    bool touches(const QRectF& visible, double margin) const;

    // What the building carries from one point to the next.
    struct Progress {
      std::optional<QPointF> start, startNext, endPrev, end;
      double previousTime = 0;
      double minX = 0, minY = 0, maxX = 0, maxY = 0;
    };
    // How far the trail was read from the track's points, for extending it. Absent for a trail
    // built from a QelMapTrail, and for one of fewer than two points, which is read anew when its
    // track changes (it costs no more than extending it, and most trails of a flood of new
    // senders are a single point).
    struct Extent {
      double gapLimit = 0;
      size_t count = 0;  // points read
      // Stamps of the last two points read (QelTrackPoints): equal stamps mean unchanged points.
      uint64_t lastStamp = 0;
      uint64_t beforeLastStamp = 0;
      bool lastLocated = false;  // whether the last point read has a location
      Progress progress;
      // The progress before the last point read, when it was drawn after another point read,
      // from which a point that replaces it is drawn instead; absent once it is not known. Kept
      // apart: the one point of a trail of one is never replaced so (its track's points are
      // read anew), and most trails of a flood of new senders are a single point.
      std::unique_ptr<Progress> beforeLast;
      // Each point read that has a location, in order: its stamp (QelTrackPoints), by which the
      // track's points are found again (stamps ascend along a list, and no other point ever had
      // one: a point with the stamp of a point read is that point), whether it was joined to the
      // point read before it, and the size of `line` once it was drawn. Its place is its own
      // element of the path, line[lineEnd - 1], but for the few points whose element is not
      // theirs (a point no painter path takes, one that adds nothing though not the same to the
      // bit, one whose move a later move took): their places are kept in `places`. Those before
      // `pointsFrom` went from the front. Twelve bytes a point, beside the path's sixteen.
      struct Point {
        uint32_t stampLow = 0;
        uint16_t stampHigh = 0;  // stamps have 48 bits
        uint16_t flags = 0;
        uint32_t lineEnd = 0;

        static constexpr uint16_t kJoined = 1, kElsewhere = 2;
        uint64_t stamp() const { return uint64_t(stampHigh) << 32 | stampLow; }
        bool joined() const { return flags & kJoined; }
        bool elsewhere() const { return flags & kElsewhere; }
      };
      std::vector<Point> points;
      // The places of the points marked elsewhere, by their index in `points`, ascending.
      struct Place {
        size_t point = 0;
        QPointF place;
      };
      std::vector<Place> places;
      size_t pointsFrom = 0;
    };
    std::unique_ptr<Extent> extent;

    // The trail merged for the last zoom level it was drawn at, merged on when the path grows or
    // loses its front; none (kNoLevel) once the path changes otherwise. A cache of the drawing,
    // so kept beside the path even in a const entry; it is written only by the thread that owns
    // the cache, never during a pass (see above).
    const QelMergedTrail& merged() const { return forms ? forms->last : noForm(); }
    // The form of the level drawn before that one, kept the same way: a view zoomed in and back
    // out (or a wheel burst that turns) finds it, and merges on from it as from the last one.
    const QelMergedTrail& mergedBefore() const { return forms ? forms->before : noForm(); }
    // The form kept for `level`: the one drawn before when it is of that level, else the last.
    const QelMergedTrail& formAt(int level) const {
      return mergedBefore().level == level ? mergedBefore() : merged();
    }
    // The entry was drawn at `level`: the form of that level becomes the last drawn and the other
    // the one before; `made`, when it was merged for that level, takes the place of the last.
    void keepDrawn(int level, QelMergedTrail&& made) const;
    // Both forms dropped: the path changed other than by growing, or by losing its front.
    void dropMerged() const { forms.reset(); }
    // The path lost `count` elements from its front (QelMergedTrail::dropFront).
    void dropMergedFront(size_t count) const {
      if (!forms) return;
      forms->last.dropFront(count);
      forms->before.dropFront(count);
    }

   private:
    // The two forms, made when the first is kept: only a trail of a line is merged (a head
    // alone draws none), and most trails of a flood of new senders are a single point.
    struct Forms {
      QelMergedTrail last, before;
    };
    mutable std::unique_ptr<Forms> forms;
    static const QelMergedTrail& noForm();
  };

  explicit QelTrackPath(QObject* parent = nullptr);

  // The track's entry: the stored one while both revisions match (the trail plays no part in
  // that test), else one built from `trail` when given, otherwise from the track's points (the
  // stored one extended when it can be). The reference stays valid until the next prune.
  const Entry& entry(const QelTrack& track, const QelMercatorProjection& projection,
                     const QelMapTrail* trail = nullptr);

  // What entry() would hold of the track, read from its points (or `trail`, as entry() takes it)
  // without building an entry, for a reader that may not touch a cache: the location of its last
  // point (projected, the entry's `end`), and the distance from `point` to the path (as
  // QelMapHitTest::pathDistance measures an entry's).
  static std::optional<QelLocation> endLocationOf(const QelTrack& track, const QelMapTrail* trail = nullptr);
  static std::optional<double> distanceTo(QPointF point, const QelTrack& track,
                                          const QelMercatorProjection& projection,
                                          const QelMapTrail* trail = nullptr);
  // The locations' box of the points `track` gained since its revision `drawn` (an earlier one of
  // the same list of points), none when it gained none: with the bounds of the entry `drawn` had,
  // it holds the track's own, read from the points at the list's end alone. Points that came
  // before the last one `drawn` holds, as a list merged with older ones would gain, are not
  // among them.
  struct LocationBox {
    double south, north, west, east;
  };
  static std::optional<LocationBox> gainedLocations(const QelTrack& track, const QelTrack& drawn);
  // The map point of a location in `projection`, as the entries' paths hold it.
  static QPointF mapPointOf(const QelMercatorProjection& projection, const QelLocation& location);

  // Runs job(index, worker) for every index below `count` on threads of its choosing, and returns
  // when all are done; `worker` tells apart the threads running jobs at one time, from 0 up.
  using Runner = std::function<void(int count, const std::function<void(int index, int worker)>& job)>;
  // What entry() does for each of the tracks, beforehand and on `run`'s threads (at most
  // `threads` at a time), so that a drawing pass that then asks for the entries one by one finds
  // them current: after a publication every entry is built again. `trailOf` gives a track's
  // trail, as entry() takes it; null for none. `listed`, when given, receives each track's entry
  // in the tracks' order, valid as entry()'s are (two tracks of one id share one, current for
  // one of them), so that a pass can take them by place instead of looking each up by its id.
  void prepare(std::span<const std::shared_ptr<const QelTrack>> tracks,
               const QelMercatorProjection& projection,
               const std::function<const QelMapTrail*(const std::string&)>& trailOf, const Runner& run,
               int threads, std::vector<const Entry*>* listed = nullptr);
  // Whether `entry` was built for this revision of the track and of the projection, as entry()
  // finds a stored one.
  static bool isCurrent(const Entry& entry, const QelTrack& track, const QelMercatorProjection& projection);

  // Whether a cache of `cached` entries, drawn for `listed` tracks, holds enough paths of tracks
  // gone to be pruned now: more than a quarter of the listed count beyond it, and `slack`. A flood
  // of senders replaces thousands of tracks a second, and the path of each track gone costs over
  // a kilobyte until the prune: allowing as many gone as listed would hold another hundred
  // megabytes at the limit's hundred thousand tracks.
  static bool holdsManyGone(size_t cached, size_t listed, size_t slack) {
    return cached > listed + listed / 4 + slack;
  }
  // Keeps only the entries of these track ids.
  void prune(const std::unordered_set<std::string>& keeping);
  // The same in steps: the ids of the entries a prune would drop, and dropping some of them (each
  // frees a path: after a flood a hundred thousand at once would hold the GUI thread).
  std::vector<std::string> idsNotIn(const std::unordered_set<std::string>& keeping) const;
  void drop(std::span<const std::string> ids);

  // The ids of every track in the lists, once each.
  static std::unordered_set<std::string> liveTrackIds(
      std::initializer_list<std::span<const QelTrack>> lists);

  size_t count() const { return entries.size(); }

  // Observed version; nothing changes it, so two caches compare equal unless a future change
  // says otherwise.
  uint64_t version() const { return version_; }
  friend bool operator==(const QelTrackPath& a, const QelTrackPath& b) {
    return a.version_ == b.version_;
  }

  // Seconds between two points beyond which a trail breaks: APRS stations report rarely.
  static constexpr double stationGapLimit = 1800;
  static constexpr double gapLimit = 300;

 Q_SIGNALS:
  void versionChanged();

 private:
  std::unordered_map<std::string, Entry> entries;
  uint64_t version_ = 0;
};
