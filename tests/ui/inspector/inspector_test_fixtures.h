/*
 * Test classes inherit the fixture next to the gtest base, take a track from one of its builders
 * and pass it to inspect(), which shows it in an inspector tied to the shared world and
 * controller. The builders only return values, stamped with the fixture's clock. A message reaches
 * the world when a test adds it to the reports, so a test that wants it there from the start adds
 * it before inspect().
 */
#pragma once
// A live world for the track inspector's tests (settings and History in a temporary folder, a
// manual clock), a map controller, and tracks of each kind built the way the world merges them:
// a fully populated aircraft, an APRS weather station, a ship, a drone and a radiosonde.

#include <gtest/gtest.h>

#include <QtWidgets/QLabel>

#include <memory>
#include <string>
#include <vector>

#include "map/map_controller.h"
#include "model/records/datalink_message.h"
#include "model/track_snapshot.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/full_records.h"
#include "tests/support/world_fixtures.h"
#include "ui/inspector/inspector_header.h"
#include "ui/inspector/inspector_lines.h"
#include "ui/inspector/track_inspector.h"

// Bases are constructed in the listed order, so QelWidgetsTestApplication is set up before the
// world and torn down after it.
class QelInspectorFixture : public QelWidgetsTestApplication, public QelWorldFixture {
 public:
  // The configurations have default member initializers, so they are complete before this body
  // hands them to the world. The builders stamp tracks with the ids of these same objects.
  QelInspectorFixture() {
    makeWorld();
    world->setNetworkConfigs({receiver, internet, aprs, ais});
    controller = std::make_unique<QelMapController>();
  }
  // The inspector holds references to the world and the controller, so it goes first, whatever the
  // order of the members.
  ~QelInspectorFixture() { inspector.reset(); }

  // Replaces the inspector of an earlier call, so a reference returned before is dangling
  // afterwards. Events are processed once, so that work queued by showing the widget is done
  // before the test looks at it.
  QelTrackInspector& inspect(const QelTrack& track, QelTrackInspector::Inputs inputs = {}) {
    inspector = std::make_unique<QelTrackInspector>(qelMakeTrackRef(track), *world, *controller, std::move(inputs));
    inspector->resize(308, 600);
    inspector->show();
    QCoreApplication::processEvents();
    return *inspector;
  }

  QelWaypoint at(double latitude, double longitude) const {
    QelWaypoint waypoint;
    waypoint.id = QelUuid::random().text();
    waypoint.created = clock->now();
    waypoint.location = QelLocation{latitude, longitude};
    return waypoint;
  }

  // The base of the other track builders: one waypoint at a fixed position, with the track's
  // sender on it and the id of the given configuration on the track.
  QelTrack track(const std::string& sender, const std::string& source, const QelNetworkConfig& config) const {
    QelTrack track = QelTrack::make(sender, source, config.id, std::nullopt, clock->now());
    QelWaypoint waypoint = at(52.3, 4.76);
    waypoint.sender = sender;
    track.waypoints.push_back(waypoint);
    return track;
  }

  // A different sender changes only the track; the aircraft record stays the same. Altitude and
  // call sign are copied from the record, while speed and heading are set here.
  QelTrack aircraft(const std::string& sender = "3C6444") const {
    QelTrack t = track(sender, "adsb", receiver);
    QelAircraft record = qelFullAircraft(clock->now());
    t.aircraft = record;
    t.callsign = record.callsign;
    t.altitude = record.baroAltitude;
    t.speed = 451;
    t.heading = 44;
    return t;
  }

  // The sender doubles as the call sign, so a test that needs them to differ overwrites the call
  // sign afterwards.
  QelTrack weatherStation(const std::string& sender = "PA3WX-13") const {
    QelTrack t = track(sender, "aprs", aprs);
    QelStation station;
    station.kind = QelStation::Kind::station;
    station.symbol = QelAprsSymbol{"/", "_", QelAprsSymbol::Source::information};
    station.comment = "Weather in Leiden";
    QelStationWeather weather;
    weather.temperature = 54.6;
    weather.humidity = 65;
    weather.pressure = 1013.4;
    weather.windSpeed = 11.2;
    weather.windDirection = 225;
    weather.windGust = 17.5;
    weather.rainLastHour = 0.02;
    weather.rainLast24Hours = 0.31;
    station.weather = weather;
    QelAprsPath path;
    path.hops = {{"WIDE1-1", false}};
    station.path = path;
    t.station = station;
    t.callsign = sender;
    return t;
  }

  // The track carries whole numbers cut down from the vessel's: 12.4 becomes 12 and 359.6 becomes
  // 359, not 360. Its call sign is the ship's name, not the vessel's own PDAB. The four distances
  // add up to 120 from bow to stern and 18 across.
  QelTrack ship(const std::string& sender = "244660000") const {
    QelTrack t = track(sender, "ais", ais);
    QelVessel vessel;
    vessel.name = "NORDIC STAR";
    vessel.shipType = 70;
    vessel.station = QelVessel::Station::classA;
    vessel.speedOverGround = 12.4;
    vessel.courseOverGround = 359.6;
    vessel.navigationStatus = 0;
    vessel.destination = "ROTTERDAM";
    vessel.callsign = "PDAB";
    vessel.imo = 9321483;
    vessel.toBow = 90;
    vessel.toStern = 30;
    vessel.toPort = 9;
    vessel.toStarboard = 9;
    vessel.draught = 7.4;
    t.vessel = vessel;
    t.callsign = "NORDIC STAR";
    t.speed = 12;
    t.heading = 359;
    return t;
  }

  QelAprsMessage aprsMessage(const std::string& from, const std::string& to, const std::string& text,
                             double secondsAgo) const {
    QelAprsMessage message;
    message.kind = QelAprsMessage::Kind::message;
    message.sender = from;
    message.addressee = to;
    message.text = text;
    message.received = clock->now() - secondsAgo;
    // Computed last, when the fields it is made from are filled in.
    message.id = message.idFromFields();
    return message;
  }

  // A downlinked message of an aircraft, sent at the frame's source address.
  QelDatalinkMessage datalinkMessage(const std::string& label, const std::string& text,
                                     const std::string& aircraft = "3C6444") const {
    QelDatalinkMessage message;
    // Stamped with the clock's present time, so a test that wants messages of different ages
    // advances the clock between them.
    message.received = clock->now();
    message.link = QelDatalinkMessage::Link::vdl2;
    message.isDownlink = true;
    message.source = QelDatalinkMessage::AvlcAddress{aircraft, "Aircraft", std::nullopt};
    message.frameAddress = aircraft;
    message.layers = {"avlc", "acars"};
    message.label = label;
    message.text = text;
    return message;
  }

  void addDatalinkMessage(const QelDatalinkMessage& message) {
    // The source goes along with each message; it is not among the configurations given to the
    // world in the constructor.
    world->reports().handleDatalinkMessage(message, datalinkSource);
  }
  void addDatalinkMessage(const std::string& label, const std::string& text) {
    addDatalinkMessage(datalinkMessage(label, text));
  }

  // The texts of the visible lines of a lines piece.
  static std::vector<std::string> texts(const QelInspectorLines& lines) {
    std::vector<std::string> out;
    // Lines without a widget and hidden lines are skipped, so an index into the result can differ
    // from the index lineWidget() takes. Visibility is judged relative to the piece itself, so a
    // hidden parent further up does not empty the result.
    for (size_t i = 0; i < lines.lines().size(); ++i)
      if (QelSymbolLabel* line = lines.lineWidget(i); line && line->isVisibleTo(&lines))
        out.push_back(line->text().toStdString());
    return out;
  }

  QelNetworkConfig receiver = source(QelNetworkConfigType::adsbTcp, "Roof", 30047);
  QelNetworkConfig internet = source(QelNetworkConfigType::adsbJson, "Aircraft API", 443);
  QelNetworkConfig aprs = source(QelNetworkConfigType::aprsTcp, "APRS box", 8001);
  QelNetworkConfig ais = source(QelNetworkConfigType::aisTcp, "AIS box", 5631);
  QelNetworkConfig datalinkSource = source(QelNetworkConfigType::vdl2Tcp, "VDL2", 5555);
  std::unique_ptr<QelMapController> controller;
  // Declared after the controller it refers to.
  std::unique_ptr<QelTrackInspector> inspector;
};

#include <QtGui/QMouseEvent>

// A left click in the middle of a widget (press and release), as the user's would be.
inline void qelClick(QWidget* widget) {
  // A failed ASSERT returns from this helper only, so the test that called it goes on.
  ASSERT_NE(widget, nullptr);
  const QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
  const QPointF global = widget->mapToGlobal(centre);
  QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // Sent straight to the widget and handled before the call returns: no hit test is made, and the
  // effect can be checked on the next line.
  QCoreApplication::sendEvent(widget, &press);
  // The button that changed is the left one, but none is held any more, hence NoButton for the
  // state.
  QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &release);
}
