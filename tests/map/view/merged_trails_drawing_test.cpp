// Trails drawn merged to their zoom level against the same trails drawn from every point: the
// picture, what the trail cache keeps per level, and two threads drawing at once.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "map/merged_trail.h"
#include "map/track_path.h"
#include "map/view/trail_layer.h"
#include "map/view/tracks_map_canvas.h"
#include "tests/support/map_view_fixtures.h"

namespace merged_trails_drawing_test {

// The same points bit for bit (the NaN marks included, which == never matches).
bool samePoints(const std::vector<QPointF>& a, const std::vector<QPointF>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(QPointF)) == 0);
}

constexpr QSize kSize(480, 320);
const QelLocation kCentre{40, -100};

// Pixels per degree of longitude and of latitude around the centre at zoom 1.
QPointF pixelsPerDegree(const QelMercatorProjection& projection) {
  const QelPoint a = *projection.point(kCentre), b = *projection.point(QelLocation{40.01, -99.99});
  return QPointF(std::abs(b.x - a.x) / 0.01, std::abs(b.y - a.y) / 0.01);
}

// Aircraft and vessels (two colours) on 150-point walks, spread over the canvas at a zoom where
// a step of a trail is about `step` pixels: a trend of 0.01° a minute on each axis with a jitter,
// now and then a sharp turn, and one aircraft with a gap in its trail.
struct Scene {
  TracksMapSnapshot s;
  std::vector<QelTrack> tracks;

  Scene(double step, const std::string& prefix) {
    s.map = qelMapTestProjection();
    s.palette = QelMapPalette::light();
    s.showLabels = false;
    const QPointF perDegree = pixelsPerDegree(*s.map);
    setZoom(step / (std::hypot(perDegree.x(), perDegree.y()) * 0.01));
    std::mt19937 random(3);
    std::uniform_real_distribution<double> across(-0.45, 0.3), jitter(-0.004, 0.004), chance(0, 1);
    for (int n = 0; n < 40; ++n) {
      const bool vessel = n % 4 == 3;
      QelTrack track = qelMapTestTrack(prefix + std::to_string(n), vessel ? "ais" : "adsb", {});
      QelLocation l{kCentre.latitude + across(random) * kSize.height() / (perDegree.y() * s.zoom),
                    kCentre.longitude + across(random) * kSize.width() / (perDegree.x() * s.zoom)};
      if (n == 0) l = kCentre;  // seen at every zoom
      double dLat = 0.01, dLon = 0.01, time = 700'000'000;
      for (int k = 0; k < 150; ++k) {
        QelWaypoint w;
        w.sender = track.sender;
        w.created = QelDate{time};
        w.location = l;
        track.waypoints.push_back(w);
        time += n == 5 && k == 75 ? 1000 : 60;  // past the gap limit once
        if (chance(random) < 0.03) {  // a quarter turn
          const double was = dLat;
          dLat = -dLon;
          dLon = was;
        }
        l.latitude += dLat + jitter(random);
        l.longitude += dLon + jitter(random);
      }
      tracks.push_back(std::move(track));
    }
    s.tracks = qelMakeTrackSnapshot(tracks);
  }

  // Centred on the centre.
  void setZoom(double zoom) {
    s.zoom = zoom;
    const QelPoint centre = *s.map->point(kCentre);
    s.offset = QPointF(centre.x * zoom - kSize.width() / 2.0, centre.y * zoom - kSize.height() / 2.0);
  }

  // The scene drawn by a canvas of its own with a trail cache of its own, merged or not.
  QImage draw(bool merged) const {
    QelTrackPath cache;
    TracksMapCanvas canvas;
    return draw(canvas, cache, merged);
  }
  QImage draw(TracksMapCanvas& canvas, QelTrackPath& cache, bool merged = true) const {
    QelTrailLayer::setMerging(merged);
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    TracksMapSnapshot own = s;
    own.trackCache = &cache;
    {
      QPainter painter(&image);
      canvas.draw(painter, own, QSizeF(kSize));
    }
    QelTrailLayer::setMerging(true);
    return image;
  }
};

struct Difference {
  int pixels = 0;       // pixels that differ at all
  int awayFromInk = 0;  // of those, pixels more than 2 pixels from any ink of the reference
  int worstAlpha = 0;
  // Each premultiplied channel summed over the picture, merged / reference: the colours the
  // trails put down, and how much of them.
  double inkRatio[4] = {1, 1, 1, 1};
};

Difference compare(const QImage& merged, const QImage& reference) {
  Difference d;
  double ink[4] = {}, referenceInk[4] = {};
  auto inkNear = [&](int x, int y) {
    for (int v = std::max(0, y - 2); v <= std::min(reference.height() - 1, y + 2); ++v)
      for (int u = std::max(0, x - 2); u <= std::min(reference.width() - 1, x + 2); ++u)
        if (qAlpha(reference.pixel(u, v)) > 0) return true;
    return false;
  };
  auto add = [](double* sums, QRgb p) {
    sums[0] += qRed(p), sums[1] += qGreen(p), sums[2] += qBlue(p), sums[3] += qAlpha(p);
  };
  for (int y = 0; y < reference.height(); ++y)
    for (int x = 0; x < reference.width(); ++x) {
      const QRgb a = merged.pixel(x, y), b = reference.pixel(x, y);
      add(ink, a);
      add(referenceInk, b);
      if (a == b) continue;
      ++d.pixels;
      d.worstAlpha = std::max(d.worstAlpha, std::abs(qAlpha(a) - qAlpha(b)));
      if (!inkNear(x, y)) ++d.awayFromInk;
    }
  for (int c = 0; c < 4; ++c) d.inkRatio[c] = referenceInk[c] > 0 ? ink[c] / referenceInk[c] : 1;
  return d;
}

TEST(MergedTrailsDrawing, AtRestThePictureStaysThatOfEveryPoint) {
  qelEnsureWidgetTestApplication();
  // A twelfth and a third of a pixel a step: merged; two pixels (never under 1.2): nothing to merge.
  for (const double step : {0.08, 0.35}) {
    SCOPED_TRACE(step);
    const Scene scene(step, "far");
    const QImage reference = scene.draw(false), merged = scene.draw(true);
    const Difference d = compare(merged, reference);
    // Only where points under a pixel were merged, by at most the edge of a line moved by a
    // fraction of a pixel, and the trails keep their colours and their ink.
    EXPECT_EQ(d.awayFromInk, 0);
    EXPECT_LE(d.worstAlpha, 96);
    for (const double ratio : d.inkRatio) EXPECT_NEAR(ratio, 1, 0.01);
    EXPECT_LT(d.pixels, reference.width() * reference.height() / 20);
  }
  const Scene close(2.0, "close");
  EXPECT_EQ(close.draw(true), close.draw(false));
}

TEST(MergedTrailsDrawing, TheCacheKeepsTheFormsOfTheLastTwoLevelsDrawn) {
  qelEnsureWidgetTestApplication();
  Scene scene(0.08, "far");
  QelTrackPath cache;
  TracksMapCanvas canvas;
  const QelMercatorProjection& projection = *scene.s.map;
  const QelTrack& walk = scene.tracks[0];
  const QelTrackPath::Entry& entry = cache.entry(walk, projection);
  EXPECT_EQ(entry.merged().level, QelMergedTrail::kNoLevel);

  scene.draw(canvas, cache);
  const double farZoom = scene.s.zoom;
  const int far = QelMergedTrail::levelOf(farZoom);
  ASSERT_EQ(entry.merged().level, far);
  ASSERT_FALSE(entry.merged().whole);
  const std::vector<QPointF> farPoints = entry.merged().points;
  EXPECT_LT(farPoints.size(), entry.path().size() / 2);

  // Another zoom of the same level keeps the form as it is; another level merges another.
  const QPointF* kept = entry.merged().points.data();
  scene.setZoom(QelMergedTrail::scaleOf(far - 1) * 1.05);
  scene.draw(canvas, cache);
  EXPECT_EQ(entry.merged().points.data(), kept);
  scene.setZoom(farZoom * 3);
  scene.draw(canvas, cache);
  const int nearer = QelMergedTrail::levelOf(scene.s.zoom);
  EXPECT_EQ(entry.merged().level, nearer);
  EXPECT_GT(entry.merged().points.size(), farPoints.size());
  // The level before is kept beside, and serves as it is when the view comes back to it.
  ASSERT_EQ(entry.mergedBefore().level, far);
  EXPECT_EQ(entry.mergedBefore().points.data(), kept);
  scene.setZoom(farZoom);
  scene.draw(canvas, cache);
  EXPECT_EQ(entry.merged().level, far);
  EXPECT_EQ(entry.merged().points.data(), kept);
  EXPECT_EQ(entry.mergedBefore().level, nearer);
  scene.setZoom(2.0 / (std::hypot(pixelsPerDegree(projection).x(), pixelsPerDegree(projection).y()) * 0.01));
  scene.draw(canvas, cache);
  EXPECT_TRUE(entry.merged().whole);

  // A new point: the entry is extended in place, and the next pass merges its form on to the
  // form a whole merge gives.
  scene.setZoom(farZoom);
  scene.draw(canvas, cache);
  QelTrack grown = walk;
  QelWaypoint w;
  w.sender = grown.sender;
  w.created = QelDate{grown.waypoints.back().created().sinceReference + 60};
  w.location = QelLocation{grown.waypoints.back().location()->latitude + 0.3, grown.waypoints.back().location()->longitude};
  grown.waypoints.push_back(w);
  grown.revision = walk.revision + 1;
  // The walk's new state published; its entry.
  const auto publish = [&](const QelTrack& track) -> const QelTrackPath::Entry& {
    scene.tracks[0] = track;
    scene.s.tracks = qelMakeTrackSnapshot(scene.tracks);
    return cache.entry(track, projection);
  };
  const QelTrackPath::Entry& extended = publish(grown);
  EXPECT_EQ(&extended, &entry);
  EXPECT_EQ(extended.merged().level, far);
  EXPECT_LT(extended.merged().elements, extended.path().size());
  scene.draw(canvas, cache);
  ASSERT_EQ(extended.merged().level, far);
  EXPECT_EQ(extended.merged().points.back(), *extended.end);
  EXPECT_TRUE(samePoints(extended.merged().points, QelMergedTrail::make(extended.path(), far).points));

  // A trail kept to a time window loses its oldest points as it gains one, in a list that shares
  // the points kept: the form goes on from what it read, to the form a whole merge gives.
  QelTrack windowed = grown;
  ASSERT_GT(windowed.waypoints.dropFront(QelTrackPoints::kChunkSize), 0u);
  w.created = QelDate{w.created.sinceReference + 60};
  w.location = QelLocation{w.location->latitude + 0.01, w.location->longitude + 0.01};
  windowed.waypoints.push_back(w);
  windowed.revision = grown.revision + 1;
  const QelTrackPath::Entry& carried = publish(windowed);
  EXPECT_EQ(&carried, &entry);
  EXPECT_EQ(carried.merged().level, far);
  EXPECT_GT(carried.merged().gone, 0u);
  scene.draw(canvas, cache);
  ASSERT_EQ(carried.merged().level, far);
  EXPECT_EQ(carried.merged().gone, 0u);
  EXPECT_TRUE(samePoints(carried.merged().points, QelMergedTrail::make(carried.path(), far).points));

  // A trail that lost a point did not grow: the form goes with the old path.
  QelTrack thinned = windowed;
  thinned.waypoints = QelTrackPoints();
  for (size_t i = 0; i + 1 < windowed.waypoints.size(); ++i) thinned.waypoints.push_back(windowed.waypoints[i].waypoint());
  thinned.revision = windowed.revision + 1;
  const QelTrackPath::Entry& rebuilt = cache.entry(thinned, projection);
  EXPECT_NE(rebuilt.merged().level, far);
  EXPECT_EQ(rebuilt.mergedBefore().level, QelMergedTrail::kNoLevel);
}

TEST(MergedTrailsDrawing, TwoThreadsDrawingAtOnceGetThePicturesOfOne) {
  qelEnsureWidgetTestApplication();
  // Two scenes at two levels, drawn in turn: every pass merges every trail anew.
  const Scene far(0.08, "far"), near(0.35, "near");
  const QImage farAlone = far.draw(true), nearAlone = near.draw(true);
  std::vector<int> mismatches(2, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      QelTrackPath cache;
      TracksMapCanvas canvas;
      for (int pass = 0; pass < 12; ++pass) {
        const bool atFar = (pass + t) % 2 == 0;
        const QImage image = (atFar ? far : near).draw(canvas, cache);
        if (image != (atFar ? farAlone : nearAlone)) ++mismatches[size_t(t)];
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(2, 0));
}

}  // namespace merged_trails_drawing_test
