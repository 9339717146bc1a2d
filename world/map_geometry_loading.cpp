/*
 * Turns shipped resources into the base map in two stages: loaders return plain lists of outlines,
 * roadways and aeroways, then buildMapGeometry turns those lists and a fitted projection into one
 * immutable geometry object. The projection has to be fitted before the build, because all three
 * layers are made with it. Most loaders log a failure and return nullopt, which callers can tell
 * from an empty list. The two background entry points do their work in a job on the
 * QelWorldBackground and post the outcome to an executor, also when the job was cancelled, so
 * whoever waits for `done` still gets an answer.
 */
#include "world/map_geometry_loading.h"

#include <algorithm>
#include <exception>
#include <future>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "common/bundled_resource.h"
#include "common/json_value.h"
#include "common/qt/main_queue.h"
#include "world/base_map_features.h"

Q_LOGGING_CATEGORY(qelWorldMapLog, "Tolvane.QelWorld", QtWarningMsg)

namespace map_geometry_loading_detail {

// Both background entry points call this while building the job, so the default queue is picked on
// the calling thread and the job itself can post without a null check.
std::shared_ptr<QelExecutor> orMain(std::shared_ptr<QelExecutor> executor) {
  if (executor) return executor;
  return QelMainQueue::shared();
}

// A shipped JSON resource parsed whole; throws when it is missing, unreadable or not JSON.
QelJsonValue readJsonResource(std::string_view name) {
  const std::optional<std::string> path = QelBundledResource::path(name);
  if (!path) throw QelBundledResource::Error::fileNotFound(std::string(name));
  const std::vector<uint8_t> bytes = QelBundledResource::readResolved(*path);
  auto document = QelJsonValue::parse(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // The resource name goes into the message because callers log only what(), and loadAeroways
  // reads three files through this path.
  if (!document) throw QelBaseMapFeatures::Error("The data isn't valid JSON: " + std::string(name));
  // Returning *document directly would copy the whole parsed tree, since it is not a plain local;
  // the explicit move avoids that.
  return std::move(*document);
}

// The features of a shipped FeatureCollection; throws when the file is unusable.
std::vector<QelJsonValue> readFeatures(std::string_view name) {
  const QelJsonValue document = readJsonResource(name);
  const std::vector<QelJsonValue>* list = QelBaseMapFeatures::features(document);
  if (!list) throw QelBaseMapFeatures::Error("No features in " + std::string(name));
  // The list is reached through a pointer obtained from a document that dies with this call, so it
  // is copied out here rather than returned by pointer or reference.
  return *list;
}

}  // namespace map_geometry_loading_detail

namespace QelMapGeometryLoading {

namespace detail = map_geometry_loading_detail;

// Has two different empty outcomes: a missing folder gives an engaged optional holding an empty
// list and logs nothing, while a file that throws gives nullopt and one warning. A caller that
// keeps its old list on failure must test the optional, not the list's size.
std::optional<std::vector<QelBoundary>> loadCountries() {
  const std::optional<std::string> folder = QelBundledResource::folderPath("Countries");
  if (!folder) return std::vector<QelBoundary>{};
  try {
    // Declared inside the try block, so an exception from the third file also discards the
    // outlines gathered from the first two.
    std::vector<QelBoundary> countries;
    for (const std::string& name : QelBundledResource::loadDirectory(*folder)) {
      std::vector<QelBoundary> outlines = QelBaseMapFeatures::readCountryFile(*folder + "/" + name, name);
      // Moves each outline with its locations instead of copying them; `outlines` is not read
      // again before it goes out of scope.
      countries.insert(countries.end(), std::make_move_iterator(outlines.begin()),
                       std::make_move_iterator(outlines.end()));
    }
    return countries;
  } catch (const std::exception& error) {
    qCWarning(qelWorldMapLog).noquote().nospace() << "Failed to loadCountries() because, " << error.what();
    return std::nullopt;
  }
}

std::vector<QelBoundary> loadBoundaryOutlines() { return QelBoundary::loadBoundaries(); }

void loadMapBoundaries(QelWorldBackground& background, std::function<void(BoundaryOutlines)> done,
                       std::shared_ptr<QelExecutor> mainThread) {
  // The job is mutable because it moves `done` and the outlines onward into the posted closure, so
  // it is good for one run only.
  background.run([done = std::move(done),
                  mainThread = detail::orMain(std::move(mainThread))](bool cancelled) mutable {
    BoundaryOutlines outlines;
    // Three results are possible: cancelled is true with no boundaries and no error; error is set
    // with no boundaries; or boundaries holds what was read, which may be empty. The receiver
    // should look at the first two before trusting an empty list.
    outlines.cancelled = cancelled;
    if (!cancelled) {
      try {
        outlines.boundaries = loadBoundaryOutlines();
      } catch (const std::exception& error) {
        qCWarning(qelWorldMapLog).noquote().nospace() << "Failed to load boundaries because, " << error.what();
        // The text is copied into the result because the exception object is gone by the time the
        // posted closure runs on the other thread.
        outlines.error = error.what();
      }
    }
    mainThread->post([done = std::move(done), outlines = std::move(outlines)]() mutable {
      if (done) done(std::move(outlines));
    });
  });
}

// Only ever extends: what `map` already covers stays in, and an empty list, or lines without
// locations, leaves it as it was. Calling it again with more lines adds to the earlier fit.
void fitProjection(QelMercatorProjection& map, const std::vector<QelBoundary>& lines) {
  for (const QelBoundary& line : lines)
    for (const QelLocation& location : line.locations) map.extend(location);
}

std::optional<std::vector<QelRoadway>> loadRoadways() {
  try {
    const std::optional<std::vector<uint8_t>> bytes = QelBundledResource::readResource("Roadways.json");
    // An absent resource ends quietly here, while an exception from reading or decoding is logged
    // below; the caller sees nullopt for both.
    if (!bytes) return std::nullopt;
    // The view borrows the bytes without copying them, which holds because `bytes` outlives the
    // call.
    return QelRoadway::listFromJsonText(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  } catch (const std::exception& error) {
    qCWarning(qelWorldMapLog).noquote().nospace() << "Failed to load roadways because, " << error.what();
    return std::nullopt;
  }
}

std::vector<QelAeroway> aerowaysFrom(const std::vector<QelJsonValue>& runways,
                                     const std::vector<QelJsonValue>& airports,
                                     const std::vector<QelJsonValue>& taxiways) {
  // The runway file is walked whole before its outlines are taken, and the airports before the
  // taxiways: the later steps test membership in the sets the earlier ones fill.
  std::unordered_set<std::string> pavedAirportIds;
  // Links the files: runways are matched by AIRPORT_ID but taxiways by ICAO_ID, so the airports
  // translate one set into the other. If a runway qualifies airport "17" and the airport file
  // pairs "17" with "KABC", a taxiway with ICAO_ID "KABC" is tested against a set that contains
  // it.
  std::unordered_set<std::string> pavedAirportIcaoIds;
  std::vector<QelAeroway> aeroways;
  // A separate pass over the runways, because a qualifying runway may stand after another runway
  // of the same airport. Joining this loop with the next would test the earlier one against a set
  // that does not yet hold its airport.
  for (const QelJsonValue& runway : runways) QelBaseMapFeatures::collectPavedAirport(runway, pavedAirportIds);
  for (const QelJsonValue& runway : runways)
    QelBaseMapFeatures::appendAeroway(runway, "AIRPORT_ID", pavedAirportIds, aeroways);
  for (const QelJsonValue& airport : airports)
    QelBaseMapFeatures::collectPavedAirportIcao(airport, pavedAirportIds, pavedAirportIcaoIds);
  for (const QelJsonValue& taxiway : taxiways)
    QelBaseMapFeatures::appendAeroway(taxiway, "ICAO_ID", pavedAirportIcaoIds, aeroways);
  return aeroways;
}

std::optional<std::vector<QelAeroway>> loadAeroways() {
  std::vector<QelJsonValue> runways;
  try {
    // Read on its own so that a failure is logged as a runway failure and the other two files are
    // not opened at all.
    runways = detail::readFeatures("Runways.json");
  } catch (const std::exception& error) {
    qCWarning(qelWorldMapLog).noquote().nospace() << "Failed to load runways because, " << error.what();
    return std::nullopt;
  }
  // One block covers the airports, the taxiways and the joining of all three. A failure here also
  // gives up the runways already read, so the caller gets the full set or nothing.
  try {
    const std::vector<QelJsonValue> airports = detail::readFeatures("Airports.json");
    const std::vector<QelJsonValue> taxiways = detail::readFeatures("Taxiways.json");
    return aerowaysFrom(runways, airports, taxiways);
  } catch (const std::exception& error) {
    qCWarning(qelWorldMapLog).noquote().nospace() << "Failed to load taxiways because, " << error.what();
    return std::nullopt;
  }
}

std::shared_ptr<const QelMapGeometry> buildMapGeometry(const GeometryInputs& inputs) {
  // With 5 boundaries and a countryCount of 2, the first 2 are countries and the other 3 borders.
  // With a countryCount of 9 the split is clamped to 5, which leaves the borders empty and keeps
  // the iterators below within the list.
  const size_t split = std::min(inputs.countryCount, inputs.boundaries.size());
  const std::vector<QelBoundary> countries(inputs.boundaries.begin(),
                                           inputs.boundaries.begin() + static_cast<ptrdiff_t>(split));
  const std::vector<QelBoundary> borders(inputs.boundaries.begin() + static_cast<ptrdiff_t>(split),
                                         inputs.boundaries.end());
  // Captures by reference, so `countries`, `borders` and `inputs` must outlive the task. They do
  // even if a later statement throws: a future from std::async waits in its destructor, and the
  // futures are declared after the vectors and so destroyed before them.
  auto boundaries = std::async(std::launch::async, [&] {
    return QelMapGeometry::makeBoundariesLayer(countries, inputs.map, borders);
  });
  auto roadways = std::async(std::launch::async, [&] {
    return QelMapGeometry::makeRoadwaysLayer(inputs.roadways, inputs.map);
  });
  // The third layer is built on the calling thread while the two tasks run, so only two extra
  // threads are started.
  QelMapLayer aeroways = QelMapGeometry::makeAerowaysLayer(inputs.aeroways, inputs.map);
  // get() waits for each task and rethrows here whatever it threw, so a failed layer means no
  // geometry instead of a partial one.
  return std::make_shared<const QelMapGeometry>(boundaries.get(), roadways.get(), std::move(aeroways));
}

void buildMapGeometryAsync(QelWorldBackground& background, GeometryInputs inputs,
                           std::function<void(std::shared_ptr<const QelMapGeometry>)> done,
                           std::shared_ptr<QelExecutor> mainThread) {
  // The inputs are moved into the job, so the caller may change or drop its own lists while the
  // layers are built.
  background.run([inputs = std::move(inputs), done = std::move(done),
                  mainThread = detail::orMain(std::move(mainThread))](bool cancelled) mutable {
    std::shared_ptr<const QelMapGeometry> geometry;
    if (!cancelled) geometry = buildMapGeometry(inputs);
    mainThread->post([done = std::move(done), geometry = std::move(geometry)]() mutable {
      if (done) done(std::move(geometry));
    });
  });
}

}  // namespace QelMapGeometryLoading
