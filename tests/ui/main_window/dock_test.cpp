// The map dock over a live world: which entries it shows, its live figures (recomputed when the
// world changes, never by the clock alone), its panels opened and closed through the window's
// controller, and the More menu.

#include <gtest/gtest.h>

#include <QtGui/QMouseEvent>

#include <cstdlib>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

#include "map/map_controller.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/find_child.h"
#include "tests/support/world_fixtures.h"
#include "ui/controls/dock_item.h"
#include "ui/controls/panel_header.h"
#include "ui/main_window/dock_empty_panel.h"
#include "ui/main_window/dock_layout.h"
#include "ui/main_window/dock_popover.h"
#include "ui/main_window/map_dock.h"
#include "ui/main_window/map_layers_panel.h"
#include "ui/messages/messages_view.h"
#include "ui/traffic/traffic_view.h"
#include "ui/weather/weather_view.h"
#include "ui/theme/theme.h"

namespace {

using Item = QelDockLayout::Item;
using Panel = QelMapController::Panel;
using Summary = QelMapDock::SourcesSummary;

// The expected vectors pin the order as well as the membership: weather and messages go between
// history and layers, weather first, and the other five entries are there whatever the flags say.
TEST(DockLayout, ItemsFollowTheConfiguredFeedsInAFixedOrder) {
  const struct {
    bool weather, messages;
    std::vector<Item> items;
  } cases[] = {
      {false, false, {Item::traffic, Item::history, Item::layers, Item::sources, Item::more}},
      {true, false, {Item::traffic, Item::history, Item::weather, Item::layers, Item::sources, Item::more}},
      {false, true, {Item::traffic, Item::history, Item::messages, Item::layers, Item::sources, Item::more}},
      {true, true,
       {Item::traffic, Item::history, Item::weather, Item::messages, Item::layers, Item::sources, Item::more}},
  };
  for (const auto& c : cases) {
    const QelDockLayout layout(c.weather, c.messages);
    // The two flags print as digits when a row fails, so "10" means the row with weather but no
    // messages.
    EXPECT_EQ(layout.items, c.items) << c.weather << c.messages;
    EXPECT_EQ(layout, QelDockLayout(c.weather, c.messages));
  }
  // Both of these layouts have six entries, so equality has to look at which entries they hold and
  // not only at how many.
  EXPECT_NE(QelDockLayout(true, false), QelDockLayout(false, true));
  // Taken from the fullest layout, so the round trip through the raw value covers the optional
  // entries too.
  for (const Item item : QelDockLayout(true, true).items)
    EXPECT_EQ(QelDockLayout::itemFromRawValue(QelDockLayout::rawValue(item)), item);
  // The lookup does not bend to a capital letter: a name that is not exactly a raw value gives
  // nullopt, not a default entry.
  EXPECT_EQ(QelDockLayout::itemFromRawValue("Traffic"), std::nullopt);
  EXPECT_EQ(QelDockLayout::itemFromRawValue(""), std::nullopt);
}

// Makes a track with its own identifier and a constant time. The edit runs on the plain value
// before it is wrapped in a reference, so a test can set up aircraft, glider, station or drone
// details in one expression.
QelTrackRef track(const std::string& source, const std::function<void(QelTrack&)>& edit = {}) {
  // Shared by the tests in this process, so no two tracks made here have the same identifier. The
  // numbers depend on which tests ran before, so don't compare against them.
  static int serial = 0;
  QelTrack made = QelTrack::make("S" + std::to_string(++serial), source, std::nullopt, std::nullopt,
                                 QelDate::fromUnixSeconds(1'750'000'000.0));
  // An empty std::function throws when called, so the default argument has to be skipped here.
  if (edit) edit(made);
  return qelMakeTrackRef(std::move(made));
}

// Own position is recognised by the source name "nmea", a receiver station by the flag in its
// glider details.
TEST(DockFigures, TrafficCountLeavesOutTheOwnPositionAndReceiverStations) {
  const auto receiverStation = [](QelTrack& t) { t.glider.mutate().isReceiver = true; };
  EXPECT_EQ(QelMapDock::liveTrafficCount({}), 0);
  EXPECT_EQ(QelMapDock::liveTrafficCount({track("nmea"), track("ogn", receiverStation), track("ogn", receiverStation)}),
            0);
  const auto glider = [](QelTrack& t) { t.glider.mutate().isReceiver = false; };
  // The plain "ogn" track has no receiver flag set by the test and still counts: only a track
  // marked as a receiver is left out, not a whole source.
  EXPECT_EQ(QelMapDock::liveTrafficCount({track("adsb"), track("ogn", glider), track("ogn"), track("aprs")}), 4);
}

// Four separate signals are covered: the squawk, the aircraft's emergency field, the Mic-E message
// text and the drone status. One of them is enough, as the rows that set a single field show.
TEST(DockFigures, EmergenciesOfEveryKindTurnTheBadgeRed) {
  const struct {
    const char* name;
    QelTrackRef track;
    bool emergency;
  } cases[] = {
      {"7700", track("adsb", [](QelTrack& t) { t.aircraft.edit([&](QelAircraft& a) { a.squawk = "7700"; }); }), true},
      {"7500", track("adsb", [](QelTrack& t) { t.aircraft.edit([&](QelAircraft& a) { a.squawk = "7500"; }); }), true},
      {"7600", track("adsb", [](QelTrack& t) { t.aircraft.edit([&](QelAircraft& a) { a.squawk = "7600"; }); }), true},
      {"1200 none", track("adsb", [](QelTrack& t) {
         // Both fields are set here, so the row shows that an ordinary squawk together with an
         // explicit "none" raises nothing.
         t.aircraft.edit([](QelAircraft& a) {
           a.squawk = "1200";
           a.emergency = QelAircraft::Emergency::none;
         });
       }), false},
      {"minfuel", track("adsb", [](QelTrack& t) { t.aircraft.edit([&](QelAircraft& a) { a.emergency = QelAircraft::Emergency::minfuel; }); }),
       true},
      {"mic-e", track("aprs", [](QelTrack& t) { t.station.mutate().micEMessage = "Emergency"; }), true},
      {"mic-e other", track("aprs", [](QelTrack& t) { t.station.mutate().micEMessage = "En Route"; }), false},
      {"drone 3", track("rid", [](QelTrack& t) { t.drone.mutate().status = 3; }), true},
      {"drone 2", track("rid", [](QelTrack& t) { t.drone.mutate().status = 2; }), false},
  };
  for (const auto& c : cases) {
    // The ordinary track stands in front, so the search must go past the first element. The rows
    // that expect false also prove that this companion raises no alarm itself.
    EXPECT_EQ(QelMapDock::hasEmergency({track("adsb"), c.track}), c.emergency) << c.name;
  }
  EXPECT_FALSE(QelMapDock::hasEmergency({}));
}

// Sources that are off drop out before the rest are judged: connected + off is "all connected",
// and off alone is "no sources on". A missing entry, a bare retry and a pause count as neither
// connected nor failed, which gives "some connected" even when there is only one source.
TEST(DockFigures, SourcesSummary) {
  using S = QelSourceStatus;
  // Type, name and port stay the same throughout, so only the enabled flag and the reported status
  // can change the result.
  const auto config = [](bool enabled) {
    return QelWorldFixture::source(QelNetworkConfigType::adsbTcp, "Box", 30047, enabled);
  };
  const struct {
    const char* name;
    std::vector<std::optional<S>> statuses;  // one enabled source each; nullopt: no entry
    Summary summary;
  } cases[] = {
      {"nothing", {}, Summary::noSourcesOn},
      {"no entry", {std::nullopt}, Summary::someConnected},
      {"connected + unavailable", {S::connected(), S::unavailable("x")}, Summary::someConnected},
      {"unavailable + connecting", {S::unavailable("x"), S::connecting()}, Summary::notConnected},
      {"retrying with text", {S::retrying("refused")}, Summary::notConnected},
      {"retrying bare", {S::retrying()}, Summary::someConnected},
      {"paused", {S::paused("limit")}, Summary::someConnected},
      {"all connected", {S::connected(), S::connected()}, Summary::allConnected},
      {"connected + off", {S::connected(), S::off()}, Summary::allConnected},
      {"all off", {S::off(), S::off()}, Summary::noSourcesOn},
  };
  for (const auto& c : cases) {
    std::vector<QelNetworkConfig> configs;
    std::unordered_map<QelUuid, S> status;
    // The configuration goes in first because its id is the key for the status. A nullopt adds the
    // configuration but no status, which is how a source that has not reported yet looks to the
    // summary.
    for (const auto& s : c.statuses) {
      configs.push_back(config(true));
      if (s) status.emplace(configs.back().id, *s);
    }
    EXPECT_EQ(QelMapDock::sourcesSummary(configs, status), c.summary) << c.name;
  }
  // A disabled source does not count, whatever its reader last said.
  const auto disabled = config(false);
  // The status map says connected, yet the result is "no sources on": the enabled flag is looked
  // at regardless of the status.
  EXPECT_EQ(QelMapDock::sourcesSummary({disabled}, {{disabled.id, S::connected()}}), Summary::noSourcesOn);

  EXPECT_EQ(QelMapDock::summaryText(Summary::noSourcesOn), QStringLiteral("No sources on"));
  EXPECT_EQ(QelMapDock::summaryText(Summary::notConnected), QStringLiteral("Not connected"));
  EXPECT_EQ(QelMapDock::summaryTint(Summary::allConnected).light, QelTheme::goodTint.light);
  EXPECT_EQ(QelMapDock::summaryTint(Summary::someConnected).dark, QelTheme::warningTint.dark);
}

// The window is 30 seconds with its end excluded: an uplink 29.999 seconds old is still green, one
// exactly 30 seconds old is neutral, and so is having had no uplink.
TEST(DockFigures, WeatherDotIsGreenOnlyWhileUplinksAreFresh) {
  const QelDate now = QelDate::fromUnixSeconds(1'750'000'000.0);
  EXPECT_EQ(QelMapDock::weatherStatus(now - 29, now).light, QelTheme::goodTint.light);
  EXPECT_EQ(QelMapDock::weatherStatus(now - 29.999, now).light, QelTheme::goodTint.light);
  EXPECT_EQ(QelMapDock::weatherStatus(now - 30, now).light, QelTheme::neutralTint.light);
  EXPECT_EQ(QelMapDock::weatherStatus(std::nullopt, now).light, QelTheme::neutralTint.light);
}

// The widgets application must exist before the world fixture makes a plain one.
class WidgetsDock : public ::testing::Test, public QelWidgetsTestApplication, public QelWorldFixture {
 protected:
  // The world comes first because the dock takes a reference to it. The controller and the dock
  // are handed the host widget, which is a member and so is destroyed before the fixture's base
  // classes.
  WidgetsDock() {
    makeWorld();
    host = std::make_unique<QWidget>();
    host->resize(900, 700);
    controller = new QelMapController(host.get());
    // onOurApps is left unset on purpose of the menu test: the More menu then has no "Our Apps"
    // entry.
    QelMapDock::Actions actions;
    // The callbacks only log a name, so a test can check both that an action ran and in which
    // order.
    actions.onSetupGuide = [this] { calls.push_back("setupGuide"); };
    actions.onClearMap = [this] { calls.push_back("clearMap"); };
    actions.openHistory = [this] { calls.push_back("history"); };
    actions.openSources = [this] { calls.push_back("sources"); };
    actions.openSettings = [this] { calls.push_back("settings"); };
    dock = new QelMapDock(*world, *controller, actions, host.get());
    dock->setPanelHost(host.get());
    host->show();
    placeDock();
  }

  // Centres the dock 14 points above the host's bottom edge: in the 900 by 700 host, a dock of 500
  // by 50 goes to x 200, y 636. Call it again after the entries change, because the size hint
  // changes with them.
  void placeDock() {
    const QSize size = dock->sizeHint();
    dock->setGeometry((host->width() - size.width()) / 2, host->height() - 14 - size.height(), size.width(),
                      size.height());
  }

  // The time comes from the test clock, so a report ages only as a test advances that clock. The
  // edit runs last and can therefore override any of the values set here.
  QelWaypoint report(const std::string& sender, const std::function<void(QelWaypoint&)>& edit = {}) {
    QelWaypoint waypoint;
    waypoint.id = QelUuid::random().text();
    waypoint.created = clock->now();
    waypoint.sender = sender;
    waypoint.location = QelLocation{52.0, 4.0};
    if (edit) edit(waypoint);
    return waypoint;
  }

  // A press and release in the middle of a widget, as a click would deliver them.
  static void click(QWidget* widget, std::optional<QPointF> at = std::nullopt) {
    // Without a position the centre of the widget is used; a given position is in the widget's own
    // coordinates.
    const QPointF local = at.value_or(QRectF(widget->rect()).center());
    const QPointF global = widget->mapToGlobal(local);
    // The two events differ in their held buttons: the left one is down during the press and
    // already up at the release, so the release says NoButton.
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers before it returns and passes through event filters, so the effects of a
    // click can be checked on the next line.
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
  }

  std::vector<std::string> calls;
  std::unique_ptr<QWidget> host;
  QelMapController* controller = nullptr;
  QelMapDock* dock = nullptr;
};

TEST_F(WidgetsDock, EntriesFollowWhatIsConfiguredAndTheWidthAddsUp) {
  // Walks the fullest layout and asks each entry's widget, so an entry that should be hidden but
  // isn't shows up in the comparison, in layout order.
  const auto shown = [&] {
    std::vector<Item> items;
    for (const Item item : QelDockLayout(true, true).items)
      if (dock->item(item)->isVisibleTo(dock)) items.push_back(item);
    return items;
  };
  // The bar: the shown entries 2 points apart, 8 points in from each end, 2 above and below.
  const auto expectedSize = [&] {
    int width = 2 * QelMapDock::kHorizontalPadding, height = 0;
    for (const Item item : dock->layout().items) {
      width += dock->item(item)->sizeHint().width();
      // The tallest entry sets the height of the bar.
      height = std::max(height, dock->item(item)->sizeHint().height());
    }
    // There is one gap fewer than there are entries: five entries have four gaps, 8 points in all.
    width += QelMapDock::kSpacing * int(dock->layout().items.size() - 1);
    return QSize(width, height + 2 * QelMapDock::kVerticalPadding);
  };
  EXPECT_EQ(shown(), QelDockLayout(false, false).items);
  EXPECT_EQ(dock->sizeHint(), expectedSize());
  const int narrow = dock->sizeHint().width();

  // Disabled FIS-B and VDL2 sources still bring their entries.
  world->setNetworkConfigs({source(QelNetworkConfigType::fisbTcp, "FIS-B", 30979, false)});
  EXPECT_EQ(shown(), QelDockLayout(true, false).items);
  EXPECT_EQ(dock->sizeHint(), expectedSize());
  // The new list replaces the old one, so the weather entry must disappear again as the messages
  // entry arrives.
  world->setNetworkConfigs({source(QelNetworkConfigType::vdl2Ble, "VDL2", 0, false)});
  EXPECT_EQ(shown(), QelDockLayout(false, true).items);
  world->setNetworkConfigs({source(QelNetworkConfigType::fisbBle, "FIS-B", 0, true),
                            source(QelNetworkConfigType::acarsTcp, "ACARS", 5555, false)});
  EXPECT_EQ(shown(), QelDockLayout(true, true).items);
  EXPECT_EQ(dock->sizeHint(), expectedSize());
  // Compared with the five-entry bar, the bar grows by the two new entries and by one gap for
  // each, 4 points.
  EXPECT_EQ(dock->sizeHint().width(), narrow + dock->item(Item::weather)->sizeHint().width() +
                                          dock->item(Item::messages)->sizeHint().width() + 2 * QelMapDock::kSpacing);
}

TEST_F(WidgetsDock, TrafficFigureFollowsPublishedTracks) {
  const auto receiver = source(QelNetworkConfigType::adsbTcp, "Box", 30047);
  world->setNetworkConfigs({receiver});
  QelDockItem* traffic = dock->item(Item::traffic);
  // With a count of zero the corner stays empty; there is no badge showing 0.
  EXPECT_EQ(traffic->corner(), QelDockItem::Corner::nothing);
  EXPECT_EQ(traffic->accessibleName(), QStringLiteral("Traffic, 0 live"));

  // Twelve different senders make twelve tracks, and only number 5 squawks 7700, so a single
  // aircraft is enough to set the emergency flag.
  for (int i = 0; i < 12; ++i)
    world->reports().ingest(report("A0000" + std::to_string(i), [&](QelWaypoint& w) {
                    w.aircraft.mutate().squawk = i == 5 ? "7700" : "1200";
                  }),
                  QelWorldSourceName::adsb, receiver);
  // Own position goes through the same intake, so the count below would be 13 if it were not left
  // out.
  world->reports().ingest(report("GPS"), QelWorldSourceName::nmea, receiver);
  // Nothing moves before the world publishes.
  EXPECT_EQ(dock->trafficCount(), 0);
  advance(2);
  EXPECT_EQ(dock->trafficCount(), 12);
  EXPECT_TRUE(dock->trafficEmergency());
  EXPECT_EQ(traffic->corner(), QelDockItem::Corner::badge);
  EXPECT_EQ(traffic->accessibleName(), QStringLiteral("Traffic, 12 live"));

  // Clearing must take the emergency flag and the badge away along with the count; they are
  // checked after the world has had time to publish.
  world->clearMap();
  advance(2);
  EXPECT_EQ(dock->trafficCount(), 0);
  EXPECT_FALSE(dock->trafficEmergency());
  EXPECT_EQ(traffic->corner(), QelDockItem::Corner::nothing);
}

TEST_F(WidgetsDock, SourcesDotFollowsTheReadersStatus) {
  setUp();
  auto box = source(QelNetworkConfigType::adsbTcp, "Box", 30047);
  world->setNetworkConfigs({box});
  world->updateConnections();
  settle();
  // An assertion that stops the test, because at() below throws if there is no reader for this
  // source.
  ASSERT_TRUE(world->sourceSupervisor().readers().count(box.id));
  // The source is enabled but has not reported a connection, which the summary counts as "some
  // connected".
  EXPECT_EQ(dock->summary(), Summary::someConnected);
  EXPECT_EQ(dock->item(Item::sources)->accessibleDescription(), QStringLiteral("Some connected"));
  // The state is reported for the reader instance that is running now, looked up at the moment of
  // the call.
  world->reports().applyTcpState(QelTcpReader::State::connected(), box, world->sourceSupervisor().readers().at(box.id).instance);
  EXPECT_EQ(dock->summary(), Summary::allConnected);
  EXPECT_EQ(dock->item(Item::sources)->accessibleDescription(), QStringLiteral("All connected"));
  // The last reported state was connected, but switching the source off takes it out of the
  // summary.
  world->sourceEdits().setSourceEnabled(box.id, false);
  settle();
  EXPECT_EQ(dock->summary(), Summary::noSourcesOn);
}

TEST_F(WidgetsDock, StoreFiguresMoveOnWithTheClockOnlyWhenTheWorldChanges) {
  world->setNetworkConfigs({source(QelNetworkConfigType::fisbTcp, "FIS-B", 30979),
                            source(QelNetworkConfigType::acarsTcp, "ACARS", 5555)});
  const QelDate heard = clock->now();
  // The first callback counts messages within a number of minutes, the second gives the time of
  // the last uplink. The count is 1 while the message is at most 10 times 60 seconds old. Setting
  // the stores evaluates them at once, as the checks below show.
  dock->setStores({[&](int minutes, QelDate now) -> int64_t { return heard >= now - minutes * 60.0 ? 1 : 0; },
                   [&]() -> std::optional<QelDate> { return heard; }});
  EXPECT_EQ(dock->messagesCount(), 1);
  EXPECT_EQ(dock->item(Item::messages)->accessibleName(), QStringLiteral("Messages, 1 in the last 10 minutes"));
  EXPECT_EQ(dock->item(Item::weather)->corner(), QelDockItem::Corner::statusDot);

  // Eleven minutes on, with nothing observed changing: the figures stay as they were.
  clock->advance(std::chrono::minutes(11));
  QCoreApplication::processEvents();
  EXPECT_EQ(dock->messagesCount(), 1);
  // Without a timer among its children the dock has no periodic refresh of its own that could move
  // the figures.
  EXPECT_TRUE(dock->findChildren<QTimer*>().empty());

  // A datalink publication re-evaluates them all.
  Q_EMIT world->datalinkChanged();
  // The message is now 660 seconds old, past the 600 second window, so the fresh evaluation gives
  // 0.
  EXPECT_EQ(dock->messagesCount(), 0);
  EXPECT_EQ(dock->item(Item::messages)->corner(), QelDockItem::Corner::nothing);
  EXPECT_EQ(dock->item(Item::messages)->accessibleName(), QStringLiteral("Messages, 0 in the last 10 minutes"));
}

TEST_F(WidgetsDock, MessagesEntryOpensTheMessagesPanel) {
  world->setNetworkConfigs({source(QelNetworkConfigType::acarsTcp, "ACARS", 5555, false)});
  // The messages entry has just widened the bar, so the dock must be placed again before it is
  // clicked.
  placeDock();
  click(dock->item(Item::messages));
  EXPECT_EQ(controller->panel(), Panel::messages);
  EXPECT_TRUE(dock->item(Item::messages)->isActive());
  ASSERT_NE(dock->popover(), nullptr);
  auto* messages = qobject_cast<QelMessagesView*>(dock->popover()->content());
  ASSERT_NE(messages, nullptr);
  EXPECT_EQ(qelChild<QLabel>(messages->header(), "titleLabel")->text(), QStringLiteral("Messages"));
}

TEST_F(WidgetsDock, PanelEntriesOpenTheirPanelAndHighlightFromTheController) {
  click(dock->item(Item::traffic));
  EXPECT_EQ(controller->panel(), Panel::traffic);
  EXPECT_TRUE(dock->item(Item::traffic)->isActive());
  ASSERT_NE(dock->popover(), nullptr);
  // The Traffic entry opens the traffic list.
  auto* traffic = qobject_cast<QelTrafficView*>(dock->popover()->content());
  ASSERT_NE(traffic, nullptr);
  EXPECT_EQ(qelChild<QLabel>(traffic->header(), "titleLabel")->text(), QStringLiteral("Traffic"));
  // Floating above its entry, inside the window.
  const QRect anchor(dock->item(Item::traffic)->mapTo(host.get(), QPoint()), dock->item(Item::traffic)->size());
  // QRect::bottom() is the last row inside the rectangle, so the popover may touch the entry's top
  // edge but not cover the entry.
  EXPECT_LE(dock->popover()->geometry().bottom(), anchor.top());
  EXPECT_TRUE(host->rect().contains(dock->popover()->geometry()));

  // Pressing the open entry again changes nothing.
  QelDockPopover* open = dock->popover();
  click(dock->item(Item::traffic));
  EXPECT_EQ(controller->panel(), Panel::traffic);
  EXPECT_EQ(dock->popover(), open);

  // Pressing another entry: the outside press dismisses Traffic, the click opens Layers.
  click(dock->item(Item::layers));
  EXPECT_EQ(controller->panel(), Panel::layers);
  EXPECT_FALSE(dock->item(Item::traffic)->isActive());
  EXPECT_TRUE(dock->item(Item::layers)->isActive());
  ASSERT_NE(dock->popover(), nullptr);
  EXPECT_NE(qobject_cast<QelMapLayersView*>(dock->popover()->content()), nullptr);

  // A late dismissal of the Traffic panel leaves Layers open; a press in the map closes it.
  controller->setPresented(Panel::traffic, false);
  EXPECT_EQ(controller->panel(), Panel::layers);
  // A point near the top left corner is outside both the popover and the dock at the bottom.
  click(host.get(), QPointF(5, 5));
  EXPECT_EQ(controller->panel(), std::nullopt);
  EXPECT_EQ(dock->popover(), nullptr);

  // A panel opened elsewhere lights its entry; Sources lights up for the sources panel.
  controller->setPanel(Panel::sources);
  EXPECT_TRUE(dock->item(Item::sources)->isActive());
  // The sources entry lights up but has no popover here: for this panel the dock only shows the
  // highlight.
  EXPECT_EQ(dock->popover(), nullptr);
  // Weather is not in the dock without a FIS-B source: no popover, nothing lit.
  controller->setPanel(Panel::weather);
  EXPECT_EQ(dock->popover(), nullptr);
  // The controller already has weather as its panel, so the popover opens as soon as the entry
  // appears, without a second setPanel().
  world->setNetworkConfigs({source(QelNetworkConfigType::fisbTcp, "FIS-B", 30979)});
  ASSERT_NE(dock->popover(), nullptr);
  EXPECT_EQ(dock->popoverPanel(), Panel::weather);

  // The panel's own close button clears the open panel.
  auto* weather = qobject_cast<QelWeatherView*>(dock->popover()->content());
  ASSERT_NE(weather, nullptr);
  // The popover goes away as a result of this signal, so its content must not be used afterwards.
  Q_EMIT weather->header()->closeRequested();
  EXPECT_EQ(controller->panel(), std::nullopt);
  EXPECT_EQ(dock->popover(), nullptr);
}

TEST_F(WidgetsDock, WindowEntriesAndTheMoreMenu) {
  // History and sources run the window's callbacks instead of opening a panel, so the controller's
  // panel stays empty.
  click(dock->item(Item::history));
  click(dock->item(Item::sources));
  EXPECT_EQ(calls, (std::vector<std::string>{"history", "sources"}));
  EXPECT_EQ(controller->panel(), std::nullopt);
  EXPECT_EQ(dock->item(Item::history)->toolTip(), QStringLiteral("Search and replay what your sources heard"));

  // Separators are written as "-", so the comparison covers the grouping of the menu as well as
  // its texts and their order.
  const auto entries = [](QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
  };
  EXPECT_EQ(entries(qelChild<QMenu>(dock, "dock.moreMenu")), (QStringList{QStringLiteral("Settings\u2026"), QStringLiteral("-"),
                                                    QStringLiteral("Setup Guide"), QStringLiteral("-"),
                                                    QStringLiteral("Clear Map\u2026")}));
  // The separators are triggered too; the log below shows that they call nothing.
  for (QAction* action : qelChild<QMenu>(dock, "dock.moreMenu")->actions()) action->trigger();
  EXPECT_EQ(calls, (std::vector<std::string>{"history", "sources", "settings", "setupGuide", "clearMap"}));

  QelMapDock::Actions withApps;
  withApps.onOurApps = [this] { calls.push_back("ourApps"); };
  QelMapDock other(*world, *controller, withApps);
  EXPECT_EQ(entries(qelChild<QMenu>(other, "dock.moreMenu")),
            (QStringList{QStringLiteral("Settings\u2026"), QStringLiteral("-"), QStringLiteral("Setup Guide"),
                         QStringLiteral("Our Apps"), QStringLiteral("-"), QStringLiteral("Clear Map\u2026")}));
  // Separators count towards the index: Settings is 0, the separator 1, Setup Guide 2 and Our Apps
  // 3.
  qelChild<QMenu>(other, "dock.moreMenu")->actions().at(3)->trigger();
  EXPECT_EQ(calls.back(), "ourApps");
}

// Whether any pixel of `image` is close to `colour` (a few units of rounding allowed).
bool dockHasColour(const QImage& image, const QColor& colour) {
  // An image without pixels falls through both loops and gives false.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // The differences of the three channels are added up: 8, 8 and 7 make 23 and match, 8, 8 and
      // 8 make 24 and do not. Mostly transparent pixels, such as soft edges, are passed over.
      if (c.alpha() > 200 && std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                                     std::abs(c.blue() - colour.blue()) < 24)
        return true;
    }
  return false;
}

TEST_F(WidgetsDock, MoreMenuItemsCarryTheirSymbolsAndClearMapIsMarkedDestructiveInRed) {
  QelMapDock::Actions withApps;
  withApps.onOurApps = [] {};
  // This local dock hides the fixture's member of the same name. It has a menu with the optional
  // entry too, and its palette can be changed without touching the host.
  QelMapDock dock(*world, *controller, withApps);
  const QColor red = QelTheme::badTint.resolved(dock.palette());
  for (QAction* action : qelChild<QMenu>(dock, "dock.moreMenu")->actions()) {
    if (action->isSeparator()) continue;
    SCOPED_TRACE(action->text().toStdString());
    ASSERT_FALSE(action->icon().isNull());
    const QImage symbol = action->icon().pixmap(QSize(24, 24)).toImage();
    EXPECT_TRUE(qelHasDrawing(symbol, symbol.rect()));
    const bool destructive = action->text() == QStringLiteral("Clear Map\u2026");
    // A property that was never set reads as false, so ordinary items need not carry it.
    EXPECT_EQ(action->property(QelMapDock::kDestructiveProperty).toBool(), destructive);
    // Checks both directions: the destructive symbol must have the red and no other symbol may.
    EXPECT_EQ(dockHasColour(symbol, red), destructive);
  }
  // The menu draws the destructive item's text in red too: more red than its icon alone.
  QMenu* menu = qelChild<QMenu>(dock, "dock.moreMenu");
  // The menu is never popped up, so it has to be polished and given its size by hand before it is
  // drawn and its rows are measured.
  menu->ensurePolished();
  menu->resize(menu->sizeHint());
  const QImage picture = menu->grab().toImage();
  QAction* clear = menu->actions().back();
  const QRect row = menu->actionGeometry(clear);
  // Skips a square as wide as the row is high, plus 8 points, so that the icon's own red cannot
  // pass for red text: a row 24 high that starts at 0 is searched from 32.
  const int iconRight = row.left() + row.height() + 8;
  const QRect textArea(iconRight, row.top(), row.right() - iconRight, row.height());
  EXPECT_TRUE(dockHasColour(picture.copy(textArea), red));
  // The counter-check takes the whole row, icon included, so red elsewhere in the menu would be
  // noticed.
  const QRect settingsRow = menu->actionGeometry(menu->actions().front());
  EXPECT_FALSE(dockHasColour(picture.copy(settingsRow), red));

  // A change of appearance paints the symbols again in the new ink.
  dock.setPalette(qelDarkTestPalette());
  const QColor ink = qelDarkTestPalette().color(QPalette::WindowText);
  // The icon is asked for again, because a copy taken before the palette change would still show
  // the old ink.
  const QImage settings = menu->actions().front()->icon().pixmap(QSize(24, 24)).toImage();
  EXPECT_TRUE(dockHasColour(settings, ink));
}

TEST_F(WidgetsDock, Screenshots) {
  auto box = source(QelNetworkConfigType::adsbTcp, "Box", 30047);
  world->setNetworkConfigs({box, source(QelNetworkConfigType::fisbTcp, "FIS-B", 30979),
                            source(QelNetworkConfigType::vdl2Tcp, "VDL2", 5555)});
  for (int i = 0; i < 3; ++i) world->reports().ingest(report("B0000" + std::to_string(i)), QelWorldSourceName::adsb, box);
  advance(2);
  controller->setPanel(Panel::layers);
  // Weather and messages have joined the bar, so its earlier geometry is too narrow.
  placeDock();
  for (const bool dark : {false, true}) {
    const QPalette palette = dark ? qelDarkTestPalette() : QApplication::palette();
    // Set on the host, the palette is inherited by the dock and the open panel, so both pictures
    // get the same appearance.
    host->setPalette(palette);
    const QImage picture =
        qelSaveScreenshot(*dock, dark ? QStringLiteral("map_dock_dark") : QStringLiteral("map_dock_light"));
    // Only the dock's own picture is checked for content; the one of the whole window is just
    // saved.
    EXPECT_TRUE(qelHasDrawing(picture, picture.rect()));
    qelSaveScreenshot(*host, dark ? QStringLiteral("map_dock_window_dark") : QStringLiteral("map_dock_window_light"));
  }
}

}  // namespace
