#pragma once
// A trail merged to the resolution of one zoom level. A long trail seen from afar has many points
// to each pixel; of each run of points under a pixel apart only the first and the last point are
// kept, and the points where the direction turns by more than the line can show: every point left
// out lies within kTolerance pixels of the polyline kept (the trail's own drawing already leaves
// out points within half a pixel of the last one drawn). Points a pixel or more apart are all
// kept, so a trail seen close draws exactly as it does from all of its points.
//
// Levels are quarters of an octave of the pixel scale (device pixels per map unit). A trail is
// merged at the largest scale of its level, where its points lie farthest apart, so the merged form
// serves every scale of the level. A value type; making one reads only the path: its points in map
// coordinates, a NaN point before each run (QelTrackPath::Entry::path()).

#include <QtCore/QPointF>

#include <climits>
#include <cstdint>
#include <span>
#include <vector>

struct QelMergedTrail {
  static constexpr int kNoLevel = INT_MIN;
  // How far a point left out may lie from the polyline of the points kept, in pixels.
  static constexpr double kTolerance = 0.4;

  int level = kNoLevel;  // the level merged for; kNoLevel: none yet
  // Nothing was left out: the path is drawn as it is, and `points` stays empty.
  bool whole = false;
  // The points kept, in map coordinates; a NaN point before each run (where the path moves).
  std::vector<QPointF> points;
  // For each of `points`, the element of the path it is (a mark: the one before its run's first
  // point, which is the path's mark); empty while `whole`.
  std::vector<uint32_t> elementOf;

  // Where merging stood after the last element read, before its run was finished: a path that
  // grows is merged on from there (a live trail gains a point at each report).
  struct Sleeve {
    bool open = false;    // a run is under way
    QPointF anchor;       // its last point kept
    bool hasEnd = false;  // whether a candidate end follows the anchor
    QPointF end;
    bool endAfterLongStep = false;  // the end was reached by a step of a pixel or more
    bool constrained = false;
    QPointF low, high;      // the directions the segment may take, `high` counter-clockwise of `low`
    double farthest2 = 0;  // squared pixels from the anchor to the farthest point passed
    size_t endAt = 0;      // the element of the path `end` is
  };
  Sleeve sleeve;
  size_t elements = 0;  // path points read, the NaN marks included
  // Elements gone from the front of the path since it was read (dropFront).
  size_t gone = 0;

  // The level of a pixel scale; kNoLevel for one that is not finite and positive.
  static int levelOf(double pixelScale);
  // The largest pixel scale of a level.
  static double scaleOf(int level);
  // The path merged for `level`.
  static QelMergedTrail make(std::span<const QPointF> path, int level);
  // The form of `path` at this level, when `path` is this form's path with points added after
  // the ones it read (and with the front gone that dropFront was told of); what make() gives, at
  // the cost of the new points (and of merging the new front until it keeps a point where this
  // form's merging kept one, from where the two go the same way).
  QelMergedTrail extended(std::span<const QPointF> path) const;
  // Whether this is the form of `path` at `level` as it stands: merged for that level from all
  // of it, with nothing gone since.
  bool isFormOf(std::span<const QPointF> path, int level) const {
    return this->level == level && gone == 0 && elements == path.size();
  }
  // The form of `path` at `level`: merged on from this one when it was merged for that level
  // (extended), else made anew.
  QelMergedTrail formFor(std::span<const QPointF> path, int level) const {
    return this->level == level ? extended(path) : make(path, level);
  }
  // The path lost `count` elements from its front and its first element now is a mark in the
  // place of the last one that went (a trail kept to a time window): the elements after it are
  // still the ones read.
  void dropFront(size_t count) {
    if (level != kNoLevel) gone += count;
  }
};
