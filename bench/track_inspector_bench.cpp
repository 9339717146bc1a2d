// The track inspector's update when a new report of the selected aircraft arrives: a fully
// populated aircraft (every detail row, a datalink summary, UAT part) alternating between two
// reports that differ in altitude, rates, speed and reception time, with the layout pass that
// follows. The aircraft has four ACARS messages in the world's store, so three message rows are
// shown. Folded details (the default) and unfolded ones (every row on screen), and once with the
// repaint of the whole panel as well.
#include <benchmark/benchmark.h>

#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <cstdlib>
#include <memory>

#include "common/clock.h"
#include "common/qt/settings.h"
#include "history/qt/history.h"
#include "map/map_controller.h"
#include "model/records/datalink_message.h"
#include "model/track_snapshot.h"
#include "tests/support/full_records.h"
#include "ui/controls/track_details.h"
#include "ui/inspector/inspector_message_rows.h"
#include "ui/inspector/track_inspector.h"
#include "world/world.h"
#include "world/world_reports.h"
#include "tests/support/history_finish.h"

namespace {

// The world and the history get raw pointers to the settings, and the world one to the history.
// The members therefore stand in order of dependence: destroyed in reverse, the folder that holds
// their files goes last.
struct Panel {
  QTemporaryDir folder;
  std::shared_ptr<QelManualClock> clock = std::make_shared<QelManualClock>(QelDate::fromUnixSeconds(1'750'000'000.0));
  std::unique_ptr<QelSettings> settings;
  std::unique_ptr<QelHistory> history;
  std::unique_ptr<QelWorld> world;
  QelMapController controller;
  std::unique_ptr<QelTrackInspector> inspector;
  // Two snapshots built once and shown by turns, so the timed loops pay for no building of
  // records.
  QelTrackRef reports[2];

  explicit Panel(bool unfolded) {
    // Set before the settings and the history are made, so that paths taken from these variables
    // lie in the temporary folder.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
      qputenv(name, folder.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    settings = std::make_unique<QelSettings>(folder.filePath(QStringLiteral("Tolvane.conf")));
    settings->setBool(QStringLiteral("aircraftDetailsExpanded"), unfolded);
    QelHistory::Environment historyEnvironment;
    historyEnvironment.directory = folder.filePath(QStringLiteral("History")).toStdString();
    historyEnvironment.settings = settings.get();
    historyEnvironment.clock = clock;
    history = std::make_unique<QelHistory>(std::move(historyEnvironment));
    QelWorld::Environment environment;
    environment.settings = settings.get();
    environment.history = history.get();
    environment.clock = clock;
    environment.conditions = std::make_shared<QelInternetConditions>();
    environment.delaysWakeWithTimer = false;
    environment.loadsBaseMap = false;
    world = std::make_unique<QelWorld>(std::move(environment));
    world->setMyLocation(QelLocation{52.16, 4.49});
    // Filed before the inspector exists, so that its first layout already has the messages to
    // show.
    addMessages();

    for (int i = 0; i < 2; ++i) {
      QelTrack track = QelTrack::make("3C6444", "adsb", std::nullopt, std::nullopt, clock->now());
      // The clock stands still in this loop; the added i alone sets the two reception times apart.
      QelAircraft aircraft = qelFullAircraft(clock->now() + i);
      // Report 0 has 36150, -1216 and 451.3, report 1 has 36175, -1152 and 452.3, so each switch
      // changes all three values.
      aircraft.baroAltitude = 36150 + 25 * i;
      aircraft.baroRate = -1216 + 64 * i;
      aircraft.groundSpeed = 451.3 + i;
      QelDatalinkSummary summary;
      summary.messageCount = 42 + i;
      summary.lastMessage = clock->now();
      summary.links = std::vector<std::string>{"ACARS", "VDL2"};
      summary.departure = "EDDF";
      summary.destination = "KJFK";
      summary.wheelsOff = "0830";
      aircraft.datalink = summary;
      // The aircraft is copied here, so its datalink summary must be filled in before.
      track.aircraft = aircraft;
      track.callsign = aircraft.callsign;
      track.altitude = aircraft.baroAltitude;
      track.speed = 451 + i;
      track.heading = 44;
      QelWaypoint waypoint;
      waypoint.location = QelLocation{52.3 + 0.01 * i, 4.76};
      track.waypoints.push_back(waypoint);
      track.revision = uint64_t(i + 1);
      reports[i] = qelMakeTrackRef(std::move(track));
    }
    inspector = std::make_unique<QelTrackInspector>(reports[0], *world, controller, QelTrackInspector::Inputs{});
    inspector->resize(308, 900);
    inspector->show();
    // Handles the events of showing the panel now, so that the first timed update does not pay for
    // them.
    QCoreApplication::processEvents();
  }

  // The inspector was given a reference to the world, and the world a pointer to the history, so
  // they go in that order, and the history is finished while its settings and folder still exist.
  ~Panel() {
    inspector.reset();
    world.reset();
    qelFinishHistory(*history);
  }

  // Four downlinked text messages of the aircraft, filed under its address.
  void addMessages() {
    QelNetworkConfig datalink;
    datalink.id = QelUuid::random();
    datalink.type = QelNetworkConfigType::vdl2Tcp;
    datalink.name = "VDL2";
    for (int i = 0; i < 4; ++i) {
      QelDatalinkMessage message;
      // Oldest first: 80, 60, 40 and 20 seconds before the clock's time.
      message.received = clock->now() - (4 - i) * 20;
      message.link = QelDatalinkMessage::Link::vdl2;
      message.isDownlink = true;
      // The same address as the sender of both reports.
      message.source = QelDatalinkMessage::AvlcAddress{"3C6444", "Aircraft", std::nullopt};
      message.frameAddress = "3C6444";
      message.label = "H1";
      message.flight = "DLH400";
      message.text = "REQUEST GATE ASSIGNMENT AND CONNECTIONS FOR 12 PAX " + std::to_string(i);
      world->reports().handleDatalinkMessage(message, datalink);
    }
    // Runs what is due at once, then, two seconds on, what has come due since. The reports are
    // made after this, so the newest message is 22 seconds old by then.
    world->runDelays();
    clock->advance(std::chrono::seconds(2));
    world->runDelays();
  }

  // One new report shown and laid out, as the event loop would lay it out.
  void update(size_t i) {
    inspector->setTrack(reports[i % 2]);
    // Delivers the pending layout requests of all widgets and leaves other posted events queued,
    // so the time covers the update and its layout.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
};

void BM_InspectorUpdate(benchmark::State& state) {
  Panel panel(state.range(0) != 0);
  // The panel was built with report 0, so starting at 1 makes even the first update a real change.
  size_t i = 1;
  for (auto _ : state) panel.update(i++);
  state.counters["detailRows"] = panel.inspector->details()->rowTotal();
  state.counters["messageRows"] = double(panel.inspector->datalinkRows()->count());
}
BENCHMARK(BM_InspectorUpdate)->Arg(0)->Arg(1)->ArgName("unfolded")->Unit(benchmark::kMicrosecond);

void BM_InspectorUpdateAndRepaint(benchmark::State& state) {
  Panel panel(true);
  // Allocated once outside the loop, at the panel's own size.
  QImage image(panel.inspector->size(), QImage::Format_ARGB32_Premultiplied);
  size_t i = 1;
  for (auto _ : state) {
    panel.update(i++);
    // Draws the panel and its children straight away, without waiting for a paint event.
    panel.inspector->render(&image);
  }
}
BENCHMARK(BM_InspectorUpdateAndRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Widgets need an application object, and it picks its platform when made, so the variable is
  // set first; the 0 keeps a value the caller has set. Qt also takes its own options out of the
  // arguments before the benchmark library reads them.
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
