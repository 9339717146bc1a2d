#pragma once
// The base map of the world: country outlines and border lines, roads, airport outlines, the
// projection fitted over the border lines and the drawing layers built from them. Loading runs
// once at start-up in steps on the main thread (QelMapGeometryLoading does the reading and the
// building off it): the country outlines, the border lines with the projection fitted over them,
// the roads and airport outlines, then the layers. A step that fails leaves its list as it was and
// the later steps go on with what did load; only a failure of the border lines is reported.
//
// Observation: `changed` runs after every step that stored something, and after setMap() only
// when the projection really changed (same width, height and zoom count as equal).
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/executor.h"
#include "common/mercator_projection.h"
#include "common/roadway.h"
#include "map/aeroway.h"
#include "map/boundary.h"
#include "map/map_geometry.h"
#include "world/world_background.h"

class QelBaseMap {
 public:
  struct Environment {
    std::shared_ptr<QelExecutor> mainThread;  // null: the Qt main thread
    // Where the files are read and the layers built; required.
    std::shared_ptr<QelWorldBackground> background;
    // The world is quitting: loading stops after the border lines.
    std::function<bool()> isTerminating;
    std::function<void()> changed;
  };

  explicit QelBaseMap(Environment environment);

  // Runs the loading steps. `failed` gets the border lines' failure text; `done` runs at the end,
  // with true once the layers are built and false when the world began quitting (or cancelled
  // the background) first. Nothing runs once this object is gone.
  void load(std::function<void(std::string error)> failed, std::function<void(bool complete)> done);

  const std::vector<QelBoundary>& boundaries() const { return boundaries_; }
  const std::vector<QelAeroway>& aeroways() const { return aeroways_; }
  const std::vector<QelRoadway>& roadways() const { return roadways_; }
  const QelMercatorProjection& map() const { return map_; }
  void setMap(const QelMercatorProjection& map);
  const std::shared_ptr<const QelMapGeometry>& geometry() const { return geometry_; }

 private:
  void notify() const {
    if (environment_.changed) environment_.changed();
  }

  Environment environment_;
  std::vector<QelBoundary> boundaries_;
  // How many of the boundaries (the first ones) are country outlines.
  size_t countryCount_ = 0;
  std::vector<QelAeroway> aeroways_;
  std::vector<QelRoadway> roadways_;
  QelMercatorProjection map_;
  std::shared_ptr<const QelMapGeometry> geometry_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
