#pragma once
// Loading the base map at start-up: country outlines, border lines, roads, runways and taxiways
// from the shipped resources, the projection fitted over the border lines, and the three drawing
// layers built from what loaded. The world calls these in that order and stores the results in
// its observable fields; a load that fails leaves its list as it was and the later steps go on
// with what did load.
//
// The loaders read files and may run on any thread; buildMapGeometry builds its three layers on
// three threads at once, each from its own copies, and waits for them.

#include <QtCore/QLoggingCategory>

#include <cstddef>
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

Q_DECLARE_LOGGING_CATEGORY(qelWorldMapLog)

namespace QelMapGeometryLoading {

// Every file of the "Countries" folder in name order (each name once, the plain file winning
// over NAME.lzfse); nothing when the folder is not shipped. When any file fails the whole load is
// given up ("Failed to loadCountries() because, ..." is logged) and nothing is returned, so no
// outline of an earlier file is kept either.
std::optional<std::vector<QelBoundary>> loadCountries();

// The border lines of the "Boundaries" folder; throws what reading them throws.
std::vector<QelBoundary> loadBoundaryOutlines();

// Reads the border lines on the world's background queue and hands the result (or the failure
// text) to `done` on `mainThread` (the Qt main thread when null); cancelled, it reads nothing and
// says so.
struct BoundaryOutlines {
  std::vector<QelBoundary> boundaries;
  std::optional<std::string> error;
  bool cancelled = false;
};
void loadMapBoundaries(QelWorldBackground& background, std::function<void(BoundaryOutlines)> done,
                       std::shared_ptr<QelExecutor> mainThread = nullptr);

// Widens the projection over every location of every line, in order (country outlines take no
// part: the caller passes only the border lines).
void fitProjection(QelMercatorProjection& map, const std::vector<QelBoundary>& lines);

// "Roadways.json": nothing when it is not shipped, cannot be read or does not decode.
std::optional<std::vector<QelRoadway>> loadRoadways();

// Runways of qualifying airports, then the taxiways of those airports, from "Runways.json",
// "Airports.json" and "Taxiways.json". Nothing when any of the three cannot be read or parsed or
// has no usable "features" list.
std::optional<std::vector<QelAeroway>> loadAeroways();

// The three files' contents parsed; used by loadAeroways and by tests with files of their own.
std::vector<QelAeroway> aerowaysFrom(const std::vector<QelJsonValue>& runways,
                                     const std::vector<QelJsonValue>& airports,
                                     const std::vector<QelJsonValue>& taxiways);

struct GeometryInputs {
  // The first `countryCount` entries are country outlines, the rest border lines; a count beyond
  // the list is taken as the whole list.
  std::vector<QelBoundary> boundaries;
  size_t countryCount = 0;
  std::vector<QelRoadway> roadways;
  std::vector<QelAeroway> aeroways;
  QelMercatorProjection map;
};

// Builds the three layers concurrently and waits for them.
std::shared_ptr<const QelMapGeometry> buildMapGeometry(const GeometryInputs& inputs);
// The same on the world's background queue; `done` runs on `mainThread` (the Qt main thread when
// null), with nothing when the queue was cancelled first.
void buildMapGeometryAsync(QelWorldBackground& background, GeometryInputs inputs,
                           std::function<void(std::shared_ptr<const QelMapGeometry>)> done,
                           std::shared_ptr<QelExecutor> mainThread = nullptr);

}  // namespace QelMapGeometryLoading
