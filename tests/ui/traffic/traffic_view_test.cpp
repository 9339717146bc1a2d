// The Traffic panel over a live world: it follows the world's published list once a second and
// moves its clock on, selects a track as a tap on the map does and closes, shows its empty states,
// shares its filter and order through the settings, hides internet traffic through the world, and
// a picture of two hundred mixed tracks for a person to look at.

#include "ui/traffic/traffic_view.h"

#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "map/map_controller.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/find_child.h"
#include "tests/support/world_fixtures.h"
#include "ui/controls/glass_surface.h"
#include "ui/controls/panel_header.h"
#include "ui/controls/segmented_picker.h"
#include "ui/traffic/traffic_empty_state.h"
#include "ui/traffic/traffic_model.h"

namespace {

using Filter = QelTrafficList::Filter;
using Order = QelTrafficList::Order;
using Panel = QelMapController::Panel;

// The fixture owns one host widget with a controller and a view under it, over a world that the
// base fixture makes. Tests feed the world with hear(), let it publish through publishAndTick(),
// and read the result from the view's model. The host starts hidden, so a test shows it before it
// expects the panel to follow the world.
class WidgetsTrafficView : public ::testing::Test,
                           public QelWidgetsTestApplication,
                           public QelWorldFixture {
 protected:
  // The world must exist before the source configurations are handed to it and before the view,
  // which takes it by reference.
  WidgetsTrafficView() {
    makeWorld();
    roof = source(QelNetworkConfigType::adsbTcp, "Roof", 30003);
    feed = source(QelNetworkConfigType::adsbJson, "Feed", 443);
    world->setNetworkConfigs({roof, feed});
    host = std::make_unique<QWidget>();
    host->resize(380, 600);
    // The controller and the view get the host as parent, and nothing here deletes them by hand;
    // their raw pointers are good for as long as the host lives.
    controller = new QelMapController(host.get());
    auto* layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    view = new QelTrafficView(*world, *controller, host.get());
    layout->addWidget(view);
  }

  // The host goes first, and its children with it, while the world they refer to is still there:
  // base fixtures are torn down after this body.
  ~WidgetsTrafficView() override { host.reset(); }

  // The edit runs last, so it can replace any default, the position included. The time comes from
  // the test clock, so two reports made without moving the clock on have equal times.
  QelWaypoint report(const std::string& sender,
                     const std::function<void(QelWaypoint&)>& edit = {}) {
    QelWaypoint waypoint;
    waypoint.id = QelUuid::random().text();
    waypoint.created = clock->now();
    waypoint.sender = sender;
    waypoint.location = QelLocation{52.3, 4.8};
    if (edit) edit(waypoint);
    return waypoint;
  }

  // A null config means roof. It is a pointer because a default argument can't name a non-static
  // member.
  void hear(const std::string& sender, const std::function<void(QelWaypoint&)>& edit = {},
            QelWorldSourceName source = QelWorldSourceName::adsb,
            const QelNetworkConfig* config = nullptr) {
    world->reports().ingest(report(sender, edit), source, config ? *config : roof);
  }

  // The world publishes, then the panel's next tick takes the snapshot.
  void publishAndTick() {
    // Besides publishing, this moves the test clock on by two seconds, which counts in any age a
    // test checks afterwards.
    settle();
    advance(1);
    advance(1);
  }

  // Section headings are entries too, so the expected lists begin with a section key before the
  // first sender.
  std::vector<std::string> shownKeys() const {
    std::vector<std::string> keys;
    for (const auto& entry : view->model()->entries()) keys.push_back(entry.key);
    return keys;
  }

  // Sends a real press and release to the viewport, since item views take mouse events there and
  // visualRect() is in its coordinates. The assertion leaves this helper alone when the key has no
  // row; the calling test runs on and fails at its own checks.
  void clickRow(const std::string& key) {
    QListView* list = view->listView();
    const QModelIndex index = view->model()->index(view->model()->rowOf(key));
    ASSERT_TRUE(index.isValid()) << key;
    const QPointF local = QRectF(list->visualRect(index)).center();
    const QPointF global = list->viewport()->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The buttons argument is the state after the event, so a release of the one held button
    // passes NoButton where the press passed LeftButton.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &press);
    QApplication::sendEvent(list->viewport(), &release);
  }

  // Matches the exact text of an entry in the panel's sort menu, which holds the orders as well as
  // the internet switch.
  QAction* menuAction(QelTrafficView& panel, const QString& text) {
    for (QAction* action : qelChild<QMenu>(panel, "sortMenu")->actions())
      if (action->text() == text) return action;
    // A fatal assertion needs a function that returns void, so a missing entry is recorded as a
    // plain failure and the caller gets null.
    ADD_FAILURE() << text.toStdString();
    return nullptr;
  }

  // Reports come in through roof unless a test says otherwise. A track heard through feed is
  // listed under QelTrack::internetSender() of its sender, not under the bare sender.
  QelNetworkConfig roof, feed;
  std::unique_ptr<QWidget> host;
  QelMapController* controller = nullptr;
  QelTrafficView* view = nullptr;
};

// Takes the panel through its whole cycle: hidden, empty, live, inactive, hidden again and
// reshown. The later ages depend on the clock steps made earlier in the test.
TEST_F(WidgetsTrafficView, FollowsTheWorldOnceASecondWhileShown) {
  EXPECT_FALSE(view->isRefreshing());
  host->show();
  EXPECT_TRUE(view->isRefreshing());
  EXPECT_TRUE(view->showsEmptyState());
  EXPECT_EQ(qelChild<QelTrafficEmptyState>(view, "trafficEmptyState")->kind(), QelTrafficEmptyState::Kind::noTraffic);
  EXPECT_EQ(qelChild<QLabel>(qelChild<QelTrafficEmptyState>(view, "trafficEmptyState"), "titleLabel")->text(), QStringLiteral("No Traffic Yet"));
  EXPECT_EQ(qelChild<QelTrafficEmptyState>(view, "trafficEmptyState")->symbol(), "airplane");
  EXPECT_EQ(view->header()->subtitleLabel()->text(), QStringLiteral("0 live"));

  hear("484001", [](QelWaypoint& w) { w.callsign = "KLM11"; });
  // The second between the reports makes 484002 the newer one, so it is listed above 484001 below.
  clock->advance(std::chrono::seconds(1));
  hear("484002", [](QelWaypoint& w) { w.callsign = "KLM22"; });
  publishAndTick();
  EXPECT_FALSE(view->showsEmptyState());
  EXPECT_EQ(shownKeys(),
            (std::vector<std::string>{QelTrafficView::kLiveSectionKey, "484002", "484001"}));
  EXPECT_EQ(view->header()->subtitleLabel()->text(), QStringLiteral("2 live"));

  // Silent for a while: once the world expires the tracks and publishes, they move to Inactive,
  // and their ages move on with the panel's clock, one second at a time, with no report.
  clock->advance(std::chrono::seconds(70));
  // Moving the clock by itself expires nothing here; the upkeep step is called by hand, and the
  // panel sees its result after the next publication.
  world->upkeep().expireTracks();
  publishAndTick();
  EXPECT_EQ(shownKeys(),
            (std::vector<std::string>{QelTrafficView::kInactiveSectionKey, "484002", "484001"}));
  // Entry 0 is the Inactive heading, so entry 1 is the first track, 484002.
  const auto age = [&] { return view->model()->entries()[1].row->ageText(); };
  // 484002 was heard at second 1. Two seconds of publishing, 70 of silence and two more of
  // publishing bring the clock to 75, so its age is 74 seconds.
  EXPECT_EQ(age(), QStringLiteral("1m ago"));
  // 74 + 45 = 119 seconds, still one whole minute; the next single second makes it 120 and turns
  // the text to two.
  advance(45);
  EXPECT_EQ(age(), QStringLiteral("1m ago"));
  advance(1);
  EXPECT_EQ(age(), QStringLiteral("2m ago"));

  // Off screen the loop stops; shown again it takes a snapshot at once.
  host->hide();
  EXPECT_FALSE(view->isRefreshing());
  // Clearing while hidden leaves the view with its old rows. No tick follows before the check, so
  // the empty state has to come from showing the host.
  world->clearMap();
  host->show();
  EXPECT_TRUE(view->showsEmptyState());
}

// Clicks a track and then a heading, and checks selection, camera and open panel on the
// controller, which the map shares with the list.
TEST_F(WidgetsTrafficView, ChoosingARowSelectsTheTrackCentresOnItAndClosesThePanel) {
  host->show();
  // A position away from the default of report() tells this track's centre from that of 484002.
  hear("484001", [](QelWaypoint& w) { w.location = QelLocation{51.5, 3.5}; });
  hear("484002");
  publishAndTick();
  // The panel is opened first, so that the click has something to close.
  controller->setPanel(Panel::traffic);

  clickRow("484001");
  EXPECT_EQ(controller->selectedTrackId(), "484001");
  EXPECT_EQ(controller->panel(), std::nullopt);
  // The next line dereferences the optional, so an absent request has to end the test here.
  ASSERT_TRUE(controller->cameraRequest());
  EXPECT_EQ(controller->cameraRequest()->action,
            QelMapController::CameraAction::center(QelLocation{51.5, 3.5}));
  // The selected row is drawn as selected; a heading is not a row to press.
  const auto& entries = view->model()->entries();
  // No tick has passed since the click: the row's selected flag follows the controller at once,
  // without a new snapshot.
  EXPECT_TRUE(entries[size_t(view->model()->rowOf("484001"))].row->isSelected);
  EXPECT_FALSE(entries[size_t(view->model()->rowOf("484002"))].row->isSelected);
  // The first click closed the panel, so it is opened again; staying open is then the sign that
  // the heading was ignored.
  controller->setPanel(Panel::traffic);
  clickRow(QelTrafficView::kLiveSectionKey);
  EXPECT_EQ(controller->panel(), Panel::traffic);
}

// Tells the two empty states apart: with three tracks heard, an empty list means noResults, not
// noTraffic.
TEST_F(WidgetsTrafficView, FilterAndSearchWithoutResultsShowTheSearchPlaceholder) {
  host->show();
  hear("484001", [](QelWaypoint& w) { w.callsign = "KLM11"; });
  clock->advance(std::chrono::seconds(1));
  hear("484002", [](QelWaypoint& w) { w.callsign = "KLM22"; });
  hear("484003", [](QelWaypoint& w) { w.callsign = "TRA33"; });
  publishAndTick();

  // All three tracks are aircraft, so this filter leaves nothing.
  view->setFilter(Filter::drones);
  EXPECT_TRUE(view->showsEmptyState());
  EXPECT_EQ(qelChild<QelTrafficEmptyState>(view, "trafficEmptyState")->kind(), QelTrafficEmptyState::Kind::noResults);
  EXPECT_EQ(qelChild<QLabel>(qelChild<QelTrafficEmptyState>(view, "trafficEmptyState"), "titleLabel")->text(), QStringLiteral("No Results"));
  // The live count ignores the filter and the search.
  EXPECT_EQ(view->header()->subtitleLabel()->text(), QStringLiteral("3 live"));

  view->setFilter(Filter::aircraft);
  // The leading space and the lower case don't matter for the match: both KLM callsigns stay, the
  // newer first, and TRA33 drops out.
  view->setQuery(QStringLiteral(" klm"));
  EXPECT_EQ(shownKeys(),
            (std::vector<std::string>{QelTrafficView::kLiveSectionKey, "484002", "484001"}));
  // The title quotes the query as typed, with its outer spaces, although the search itself ignores
  // them.
  view->setQuery(QStringLiteral(" <b>zz</b> "));
  EXPECT_TRUE(view->showsEmptyState());
  EXPECT_EQ(qelChild<QLabel>(qelChild<QelTrafficEmptyState>(view, "trafficEmptyState"), "titleLabel")->text(),
            QStringLiteral("No Results for \u201C <b>zz</b> \u201D"));
  // With automatic format detection a label could take the tags in the query for rich text; plain
  // text shows them literally.
  EXPECT_EQ(qelChild<QLabel>(qelChild<QelTrafficEmptyState>(view, "trafficEmptyState"), "titleLabel")->textFormat(), Qt::PlainText);
  EXPECT_EQ(view->header()->subtitleLabel()->text(), QStringLiteral("3 live"));
}

// Two panels over one world and one controller show that filter, order and the internet switch
// live outside a single view.
TEST_F(WidgetsTrafficView, FilterAndOrderAreSharedSettingsAndTheMenuHidesInternetTraffic) {
  // This panel has no parent and is never shown, yet it must take over each setting. It is a
  // local, so it is gone before the fixture takes down the world.
  QelTrafficView other(*world, *controller);
  host->show();
  hear("484001", [](QelWaypoint& w) { w.altitude = 1000; });
  hear("484002", [](QelWaypoint& w) { w.altitude = 9000; });
  hear(
      "3C0001", [](QelWaypoint& w) { w.altitude = 5000; }, QelWorldSourceName::adsb, &feed);
  publishAndTick();
  const std::string internet = QelTrack::internetSender("3C0001");

  // Triggering the menu entry goes the way a user's choice does, through the settings, rather than
  // calling setOrder() on the view.
  QAction* altitude = menuAction(*view, QStringLiteral("Altitude"));
  ASSERT_NE(altitude, nullptr);
  altitude->trigger();
  EXPECT_EQ(settings->string(QStringLiteral("trafficOrder")), QStringLiteral("Altitude"));
  // Highest first: 9000, then the internet track at 5000, then 1000.
  EXPECT_EQ(shownKeys(), (std::vector<std::string>{QelTrafficView::kLiveSectionKey, "484002",
                                                   internet, "484001"}));
  EXPECT_EQ(qelChild<QToolButton>(view, "sortButton")->toolTip(), QStringLiteral("Sort by altitude"));
  EXPECT_EQ(other.order(), Order::altitude);
  EXPECT_TRUE(menuAction(other, QStringLiteral("Altitude"))->isChecked());
  EXPECT_EQ(qelChild<QToolButton>(other, "sortButton")->toolTip(), QStringLiteral("Sort by altitude"));

  // The internet track names its source.
  const auto& row = view->model()->entries()[size_t(view->model()->rowOf(internet))].row;
  EXPECT_EQ(row->sourceName, "Feed");

  // The picker shows the raw values; a choice is stored and every panel follows.
  const QStringList labels = {"All", "Aircraft", "APRS", "AIS", "Drones", "Sondes"};
  EXPECT_EQ(qelChild<QelSegmentedPicker>(view, "filterPicker")->labels(), labels);
  // Emitting the picker's signal stands in for a click on a segment. Positions count from 0, so 3
  // is AIS.
  Q_EMIT qelChild<QelSegmentedPicker>(view, "filterPicker")->chosen(3);
  EXPECT_EQ(settings->string(QStringLiteral("trafficFilter")), QStringLiteral("AIS"));
  EXPECT_EQ(qelChild<QelSegmentedPicker>(other, "filterPicker")->current(), 3);
  // Transit stays offered while chosen, even without a GTFS-Realtime source.
  view->setFilter(Filter::transit);
  // The label is appended to a copy, because the unchanged list is compared again once the filter
  // goes back to All.
  EXPECT_EQ(qelChild<QelSegmentedPicker>(view, "filterPicker")->labels(), QStringList(labels) << QStringLiteral("Transit"));
  // Transit comes after the six usual labels, at position 6.
  EXPECT_EQ(qelChild<QelSegmentedPicker>(view, "filterPicker")->current(), 6);
  view->setFilter(Filter::all);
  EXPECT_EQ(qelChild<QelSegmentedPicker>(view, "filterPicker")->labels(), labels);

  // "Hide Internet Traffic" turns the world's switch round; the list follows at the next snapshot.
  QAction* hide = menuAction(*view, QStringLiteral("Hide Internet Traffic"));
  ASSERT_NE(hide, nullptr);
  // The entry is checked when internet traffic is hidden, the inverse of the showInternet setting:
  // unchecked here means shown.
  EXPECT_FALSE(hide->isChecked());
  hide->trigger();
  EXPECT_FALSE(world->setting(QelWorldSettings::Key::showInternet));
  EXPECT_TRUE(menuAction(other, QStringLiteral("Hide Internet Traffic"))->isChecked());
  publishAndTick();
  // The altitude order still holds, so 9000 stays above 1000 once the internet track is gone.
  EXPECT_EQ(shownKeys(),
            (std::vector<std::string>{QelTrafficView::kLiveSectionKey, "484002", "484001"}));
}

// Two hundred tracks of every kind, a fifth of them silent long enough to have expired, with
// emergencies, relays, internet sources, objects and datalink marks among them.
class WidgetsTrafficScreenshot : public WidgetsTrafficView {
 protected:
  // Everything about a track follows from i, so each run gives the same picture. The last digit of
  // i picks the kind: 0 to 2 are plain aircraft, and 200 indices give 60 of those.
  void hearMixed(int i) {
    const double angle = i * 2.399963;
    // The radius grows with i % 97 from 0.02 to just under 0.62 and then starts again, while the
    // angle keeps turning, so the tracks spread around one centre instead of piling up.
    const double radius = 0.02 + 0.6 * std::sqrt((i % 97) / 97.0);
    const QelLocation at{52.31 + radius * 0.62 * std::sin(angle), 4.76 + radius * std::cos(angle)};
    // Sets what every kind has in common; the kind's own edit adds to it or overrides it
    // afterwards.
    const auto place = [&](QelWaypoint& w) {
      w.location = at;
      w.heading = (i * 47) % 360;
      w.speed = 5 + (i * 13) % 480;
    };
    // Six digits and the terminator fit in eight bytes: the largest index, 199, gives 485CC3. The
    // step of 37 keeps the addresses distinct.
    char hex[8];
    std::snprintf(hex, sizeof hex, "%06X", 0x484000 + i * 37);
    switch (i % 10) {
      case 0:
      case 1:
      case 2:
        hear(hex, [&](QelWaypoint& w) {
          place(w);
          // Even indices become TRA and odd ones KLM: 0 gives TRA1000 and 1 gives KLM1013.
          w.callsign = (i % 2 ? "KLM" : "TRA") + std::to_string(1000 + i * 13);
          w.altitude = 500 + (i * 731) % 38000;
          QelAircraft& a = w.aircraft.mutate();
          a.format = QelAircraft::Format::readsbJson;
          a.category = i % 3 ? "A3" : "A1";
          a.baroRate = i % 4 == 0 ? 1800 : i % 4 == 1 ? -1200 : 0;
          // This hits 10 and 110, one in the silent group and one in the live group. Neither is a
          // multiple of 7, so the 1200 set below doesn't overwrite it.
          if (i % 100 == 10) a.squawk = "7700";
          if (i % 100 == 21) a.emergency = QelAircraft::Emergency::lifeguard;
          if (i % 7 == 0) a.squawk = "1200";
          if (i % 11 == 0) a.datalink.emplace().flight = "KL0605";
        });
        break;
      case 3:
        hear(hex, [&](QelWaypoint& w) {
          place(w);
          w.altitude = 2000 + i * 20;
          w.relayed = i % 2 == 0;
          QelAircraft& a = w.aircraft.mutate();
          a.format = QelAircraft::Format::dump978Json;
          a.uat.emplace().addressQualifier =
              QelAircraftUat::AddressQualifier{i % 2 ? "adsb_icao" : "tisb_trackfile"};
        });
        break;
      case 4:
        // Sent through feed, so these twenty aircraft are the internet tracks of the picture.
        hear(
            hex,
            [&](QelWaypoint& w) {
              place(w);
              w.callsign = "EZY" + std::to_string(40 + i);
              w.altitude = 36000;
              w.aircraft.mutate().format = QelAircraft::Format::readsbApi;
            },
            QelWorldSourceName::adsb, &feed);
        break;
      case 5:
        hear(
            "PA" + std::to_string(i) + "ABC-9",
            [&](QelWaypoint& w) {
              place(w);
              QelStation& s = w.station.mutate();
              s.symbol = QelAprsSymbol{"/", i % 2 ? ">" : "-", QelAprsSymbol::Source::information};
              // Indices 15, 45, 75 and so on become objects, named apart from the station that
              // sent them. The tags and the ampersand in the comments show in the picture how
              // heard text is drawn.
              if (i % 3 == 0) {
                s.kind = QelStation::Kind::object;
                s.originator = "PI1UTR";
                s.comment = "Field day <b>net</b> 145.500";
              } else {
                s.comment = "Mobile & QRV on 145.500";
                s.speed = 30;
                s.course = 270;
              }
            },
            QelWorldSourceName::aprs, &aprs);
        break;
      case 6:
        hear(
            std::to_string(244000000 + i),
            [&](QelWaypoint& w) {
              place(w);
              w.callsign = "NORDIC " + std::to_string(i);
              QelVessel& v = w.vessel.mutate();
              if (i % 3 == 0)
                v.navigationStatus = 5;
              else
                v.navigationStatus = 0;
            },
            QelWorldSourceName::ais, &ais);
        break;
      case 7:
        hear(
            "1581F" + std::to_string(1000 + i),
            [&](QelWaypoint& w) {
              place(w);
              w.altitude = 120 + i;
              QelDrone& d = w.drone.mutate();
              d.speedHorizontal = 4.5;
              // 17 and 117 get the differing status, one silent and one live.
              d.status = i % 100 == 17 ? 3 : 2;
              d.operatorId = "NLD-OP-" + std::to_string(i);
            },
            QelWorldSourceName::rid, &drones);
        break;
      case 8:
        hear(
            "T" + std::to_string(1000000 + i),
            [&](QelWaypoint& w) {
              place(w);
              QelSonde& s = w.sonde.mutate();
              s.type = "RS41";
              s.frequency = 403.5;
              s.altitude = 8000 + i * 40;
            },
            QelWorldSourceName::sonde, &sondes);
        break;
      default:
        // Indices ending in 9 are shared by two kinds: 19, 39, 59 and so on are transit vehicles,
        // while 9, 29, 49 and so on fall through to the glider below.
        if (i % 20 == 19) {
          hear(
              "GVB:" + std::to_string(3000 + i),
              [&](QelWaypoint& w) {
                place(w);
                QelTransitVehicle& v = w.transit.mutate();
                v.routeShortName = std::to_string(i % 26);
                v.routeType = i % 40 == 19 ? 3 : 0;
                v.headsign = "Centraal Station";
                v.label = "Tram " + std::to_string(2000 + i);
              },
              QelWorldSourceName::transit, &transit);
          break;
        }
        hear(
            "FLR" + std::string(hex),
            [&](QelWaypoint& w) {
              place(w);
              w.altitude = 3000 + i * 3;
              QelGlider& g = w.glider.mutate();
              g.aircraftType = 1;
              g.competitionNumber = "X" + std::to_string(i % 50);
              g.registration = "D-" + std::to_string(1000 + i);
            },
            QelWorldSourceName::ogn, &ogn);
        break;
    }
  }

  // The base constructor has registered roof and feed alone; these six exist only after it has
  // run, so the test registers the full list itself.
  QelNetworkConfig aprs = source(QelNetworkConfigType::aprsTcp, "APRS", 8001);
  QelNetworkConfig ais = source(QelNetworkConfigType::aisTcp, "AIS", 10110);
  QelNetworkConfig drones = source(QelNetworkConfigType::remoteIdTcp, "Remote ID", 4000);
  QelNetworkConfig sondes = source(QelNetworkConfigType::sondeTcp, "Sondes", 4001);
  QelNetworkConfig ogn = source(QelNetworkConfigType::ognAprs, "OGN", 14580);
  QelNetworkConfig transit = source(QelNetworkConfigType::gtfsRealtime, "GVB", 443);
};

TEST_F(WidgetsTrafficScreenshot, TwoHundredMixedTracks) {
  world->setNetworkConfigs({roof, feed, aprs, ais, drones, sondes, ogn, transit});
  world->setMyLocation(QelLocation{52.31, 4.76});
  // The first forty fall silent long enough for every kind to expire; the rest are heard now.
  for (int i = 0; i < 40; ++i) hearMixed(i);
  clock->advance(std::chrono::seconds(2000));
  for (int i = 40; i < 200; ++i) hearMixed(i);
  world->upkeep().expireTracks();

  auto glass = std::make_unique<QelGlassSurface>(QelGlassSurface::Shape::roundedRectangle, 18);
  auto* layout = new QVBoxLayout(glass.get());
  layout->setContentsMargins(0, 0, 0, 0);
  // The panel belongs to the glass surface, and it shares the fixture's controller, so a selection
  // made there reaches it.
  QelTrafficView* panel = new QelTrafficView(*world, *controller, glass.get());
  layout->addWidget(panel);
  glass->resize(380, 760);
  glass->show();
  publishAndTick();
  // With every track listed there would be 202 rows: 160 live, 40 inactive and two headings, with
  // the Inactive heading at row 161. The checks are lower bounds.
  ASSERT_GE(panel->model()->rowCount(), 150);
  EXPECT_EQ(panel->model()->entries().front().key, QelTrafficView::kLiveSectionKey);
  EXPECT_GE(panel->model()->rowOf(QelTrafficView::kInactiveSectionKey), 150);
  // Row 0 is the heading, so this selects the third live track, near enough to the top to be in
  // the picture.
  controller->setSelectedTrackId(panel->model()->entries()[3].key);

  // The palette belongs to the whole application, so it is kept here and put back after the dark
  // picture; otherwise later tests would run in dark colours.
  const QPalette light = QApplication::palette();
  const QImage lightImage = qelSaveScreenshot(*glass, QStringLiteral("traffic-list-light"));
  QApplication::setPalette(qelDarkTestPalette());
  // Lets queued events from the palette change be handled before the picture is taken.
  QCoreApplication::processEvents();
  const QImage darkImage = qelSaveScreenshot(*glass, QStringLiteral("traffic-list-dark"));
  QApplication::setPalette(light);
  QCoreApplication::processEvents();
  // The list's rows were drawn below the header block.
  const QRect rows(0, 200, 380, 400);
  EXPECT_TRUE(qelHasDrawing(lightImage, rows));
  EXPECT_TRUE(qelHasDrawing(darkImage, rows));

  // The inactive section at the end of the list, and a search for a few.
  panel->setOrder(Order::name);
  // The inactive section comes after the live one, so the end of the list shows it.
  panel->listView()->scrollToBottom();
  qelSaveScreenshot(*glass, QStringLiteral("traffic-list-inactive"));
  // Eight callsigns begin this way, from KLM1013 at index 1 to KLM1923 at index 71; index 81 is
  // already KLM2053.
  panel->setQuery(QStringLiteral("klm1"));
  qelSaveScreenshot(*glass, QStringLiteral("traffic-list-search"));
  glass.reset();
}

}  // namespace
