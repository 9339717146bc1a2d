#pragma once
// The bound on a live track's points. A target heard and moving for days (a ferry, a transit
// vehicle, a tracker on a car) would otherwise hold every point it kept, and an application that
// records unattended would grow for as long as it runs. The points of the last `fullDetailSeconds`
// (before the newest point) stay as they are: the map's trail shows them as before. Once the track
// holds more than `points` + `slack` points, those older than that are thinned down to what is
// left of `points` beside the recent ones: first the points that add least to the trail's shape,
// never opening a break in it, then the oldest. When the recent ones alone are as many, the older
// go as whole chunks of the list, which copies no point, and the few that share the first kept
// chunk with newer ones wait for the next time. So a track holds at most `points` + `slack`
// points, or its recent ones and `slack` more, and the thinning runs once per `slack` points. Points older than `keptSeconds` (before the newest) go as
// well, once the oldest is `ageSlack` seconds past that: a target heard for days would otherwise
// reach the count only after days, and keep growing until then. The history is not concerned: it
// keeps every position it was given.

#include <cstddef>

#include "model/track_points.h"

struct QelTrackPointBound {
  size_t points = 1000;
  size_t slack = 250;
  double fullDetailSeconds = 3600.0;
  // Two kept points at most this far apart in time: the map breaks a trail at a longer silence.
  double widestStep = 240.0;
  // A day of trail, like the trace a long-running receiver keeps in memory; never less than
  // fullDetailSeconds.
  double keptSeconds = 86400.0;
  double ageSlack = 3600.0;
  // At most one new point per this many seconds (0: as many as the reports), the latest report of
  // each second standing for it (QelTrack::add): a trail at the map's closest zoom shows no more
  // than that, and so a busy feed's last hour grows with its targets, not with its report rate.
  double pointInterval = 1.0;

  // Thins `list` as above when it is past the bound; returns whether it changed it.
  bool apply(QelTrackPoints& list) const;
};
