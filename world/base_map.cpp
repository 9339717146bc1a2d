/*
 * Chains the loading through callbacks: load() stores the countries itself, the border-line
 * callback stores borders, projection, roads and aeroways, and the callback nested in it stores
 * the finished geometry. Results are put in the members before notify(), so an observer reads the
 * new state. Both callbacks share a weak pointer that tells them whether the object still exists.
 */
#include "world/base_map.h"

#include <iterator>
#include <utility>

#include "world/map_geometry_loading.h"

QelBaseMap::QelBaseMap(Environment environment) : environment_(std::move(environment)) {}

void QelBaseMap::setMap(const QelMercatorProjection& map) {
  // Equal projections (same size and zoom) are stored without a notice.
  const bool changed = !(map_ == map);
  map_ = map;
  if (changed) notify();
}

void QelBaseMap::load(std::function<void(std::string error)> failed,
                      std::function<void(bool complete)> done) {
  if (auto countries = QelMapGeometryLoading::loadCountries()) {
    boundaries_.insert(boundaries_.end(), std::make_move_iterator(countries->begin()),
                       std::make_move_iterator(countries->end()));
    notify();
  }
  // Counted before the border lines are appended: with 200 outlines loaded, indexes 0 to 199 are
  // countries and later ones are border lines.
  countryCount_ = boundaries_.size();
  const std::weak_ptr<bool> alive = alive_;
  QelMapGeometryLoading::loadMapBoundaries(
      *environment_.background,
      [this, alive, failed = std::move(failed),
       done = std::move(done)](QelMapGeometryLoading::BoundaryOutlines outlines) {
        // Must come before any use of a member: once the object is destroyed, alive_ is gone and
        // `this` dangles.
        if (alive.expired()) return;
        if (outlines.cancelled) {
          if (done) done(false);
          return;
        }
        if (outlines.error) {
          // A failure here does not end the loading, so `failed` can be followed by done(true).
          if (failed) failed(*outlines.error);
        } else {
          // Fitting a copy lets the border lines and their projection appear under one notice.
          QelMercatorProjection fitted = map_;
          QelMapGeometryLoading::fitProjection(fitted, outlines.boundaries);
          boundaries_.insert(boundaries_.end(), outlines.boundaries.begin(),
                             outlines.boundaries.end());
          map_ = fitted;
          notify();
        }
        if (environment_.isTerminating && environment_.isTerminating()) {
          if (done) done(false);
          return;
        }
        if (auto roads = QelMapGeometryLoading::loadRoadways()) roadways_ = std::move(*roads);
        if (auto aeroways = QelMapGeometryLoading::loadAeroways()) aeroways_ = std::move(*aeroways);
        notify();
        QelMapGeometryLoading::GeometryInputs inputs{boundaries_, countryCount_, roadways_,
                                                     aeroways_, map_};
        QelMapGeometryLoading::buildMapGeometryAsync(
            *environment_.background, std::move(inputs),
            [this, alive, done](std::shared_ptr<const QelMapGeometry> geometry) {
              if (alive.expired()) return;
              // A null result leaves geometry_ as it was.
              if (!geometry) {
                if (done) done(false);
                return;
              }
              geometry_ = std::move(geometry);
              notify();
              if (done) done(true);
            },
            environment_.mainThread);
      },
      environment_.mainThread);
}
