// The inspector of a live track: which pieces each kind of track gets, the clocks that age its
// texts without a new report, the view state that stays while other tracks are shown, the seen
// count (asked only with a history opener, stale answers dropped), following, the report switch
// between the radio and the internet report of one aircraft, the datalink piece, the action row
// that wraps its links in a narrow card, and links.

#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QContextMenuEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <set>

#include <sqlite3.h>

#include "tests/support/find_child.h"
#include "texts/datalink_texts.h"
#include "ui/controls/capsule_button.h"
#include "ui/controls/close_button.h"
#include "ui/controls/metric.h"
#include "ui/controls/spring.h"
#include "ui/inspector/inspector_action_row.h"
#include "ui/inspector/inspector_actions.h"
#include "ui/inspector/inspector_facts.h"
#include "ui/inspector/inspector_lines.h"
#include "ui/inspector/inspector_message_rows.h"
#include "ui/controls/track_details.h"
#include "ui/controls/wrap_anywhere_label.h"
#include "ui/messages/message_row.h"
#include "tests/ui/inspector/inspector_test_fixtures.h"

namespace {

class WidgetsTrackInspector : public ::testing::Test, public QelInspectorFixture {
 protected:
  // Records `count` sightings of a vehicle straight into the history file.
  void recordSightings(const std::string& sender, QelTrackKind kind, int count) {
    const std::string path = folder.filePath(QStringLiteral("History/History.sqlite")).toStdString();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string kindId = std::to_string(qelHistoryKindId(kind));
    std::string sql = "INSERT INTO vehicle(kind, sender, first_seen, last_seen) VALUES(" + kindId + ", '" + sender +
                      "', 1709424000000, 1709424000000);";
    for (int i = 0; i < count; ++i)
      sql += "INSERT INTO sighting(vehicle_id, kind, source_id, feed, t_first, t_last) VALUES((SELECT id FROM vehicle "
             "WHERE sender = '" + sender + "'), " + kindId + ", 1, 'adsb', " + std::to_string(1709424000000 + i * 1000) +
             ", " + std::to_string(1709424000000 + i * 1000) + ");";
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }

  static std::string metricValue(const QelInspectorFacts& facts, size_t row, size_t column) {
    const auto& cell = facts.rows().at(row).at(column);
    return cell.value.value_or("—");
  }
};

TEST_F(WidgetsTrackInspector, EachKindGetsItsFactsAndTheBlockOfItsFirstRecord) {
  struct Case {
    const char* name;
    QelTrack track;
    const char* firstFactTitle;
    bool datalinkPossible;
    const char* detailsKey;  // empty: no details block
  };
  QelTrack stationAndVessel = weatherStation();
  stationAndVessel.vessel = QelVessel{};
  QelTrack droneAircraft = aircraft();
  droneAircraft.drone = QelDrone{};
  QelTrack sondeStation = weatherStation("PA3SON");
  sondeStation.sonde = QelSonde{};
  QelTrack sonde = track("S1234567", "sonde", receiver);
  sonde.sonde = QelSonde{};
  QelTrack bareAircraft = track("ABC123", "adsb", receiver);
  QelTrack gps = track("GPS", "nmea", receiver);
  Case cases[] = {
      {"aircraft", aircraft(), "Altitude", true, "aircraftDetailsExpanded"},
      {"station and vessel", stationAndVessel, "Temperature", false, "stationDetailsExpanded"},
      {"drone heard as aircraft", droneAircraft, "Height", true, "droneDetailsExpanded"},
      {"sonde with a station record", sondeStation, "Temperature", false, "stationDetailsExpanded"},
      {"sonde", sonde, "Altitude", false, "sondeDetailsExpanded"},
      {"ship", ship(), "Speed", false, "vesselDetailsExpanded"},
      {"aircraft without a record", bareAircraft, "Altitude", true, "aircraftDetailsExpanded"},
      {"gps", gps, "Altitude", false, ""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    QelTrackInspector& shown = inspect(c.track);
    EXPECT_EQ(qelChild<QelInspectorFacts>(shown, "facts")->rows().at(0).at(0).title, c.firstFactTitle);
    EXPECT_EQ(shown.details()->isVisibleTo(&shown), std::string(c.detailsKey) != "");
    if (shown.details()->isVisibleTo(&shown)) {
      EXPECT_EQ(shown.details()->storageKey().toStdString(), c.detailsKey);
    }
    // No datalink messages anywhere here: the datalink piece stays away.
    EXPECT_FALSE(qelChild<QWidget>(shown, "datalinkPiece")->isVisibleTo(&shown));
    EXPECT_TRUE(qelChild<QelSymbolLabel>(shown, "positionLine")->isVisibleTo(&shown));
  }
  // A drone heard as an aircraft also gets the drone lines when it has something to say.
  QelDrone drone;
  drone.selfDescription = "Survey flight";
  drone.descriptionType = 1;
  droneAircraft.drone = drone;
  QelTrackInspector& shown = inspect(droneAircraft);
  ASSERT_EQ(texts(*qelChild<QelInspectorLines>(shown, "droneLines")), std::vector<std::string>{"Survey flight"});
  EXPECT_EQ(qelChild<QelInspectorLines>(shown, "droneLines")->lineWidget(0)->ink(), QelInk::emergency);
  // Without any waypoint there is no position line.
  QelTrack nowhere = aircraft();
  nowhere.waypoints.clear();
  EXPECT_FALSE(qelChild<QelSymbolLabel>(inspect(nowhere), "positionLine")->isVisibleTo(inspector.get()));
}

TEST_F(WidgetsTrackInspector, ClocksAgeTheTextsWithoutANewReport) {
  QelTrack station = weatherStation();
  world->reports().addAprsMessage(aprsMessage("PD0ABC", "PA3WX-13", "hello", 5));
  QelTrackInspector& shown = inspect(station);
  EXPECT_EQ(shown.ageTimer()->interval(), 1000);
  EXPECT_EQ(shown.summaryTimer()->interval(), 5000);
  EXPECT_EQ(shown.rowsTimer()->interval(), 30000);
  EXPECT_TRUE(shown.ageTimer()->isActive() && shown.summaryTimer()->isActive() && shown.rowsTimer()->isActive());
  ASSERT_TRUE(shown.header()->ageLine());
  EXPECT_EQ(shown.header()->ageLine()->text, "Live");
  EXPECT_EQ(texts(*qelChild<QelInspectorLines>(shown, "aprsMessageList")), std::vector<std::string>{"from PD0ABC: hello · 5s"});

  clock->advance(std::chrono::seconds(42));
  // Nothing moves before its clock ticks.
  EXPECT_EQ(shown.header()->ageLine()->text, "Live");
  shown.tickAges();
  EXPECT_EQ(shown.header()->ageLine()->text, "Live · 42s");
  EXPECT_EQ(texts(*qelChild<QelInspectorLines>(shown, "aprsMessageList")), std::vector<std::string>{"from PD0ABC: hello · 5s"});
  shown.tickMessageRows();
  EXPECT_EQ(texts(*qelChild<QelInspectorLines>(shown, "aprsMessageList")), std::vector<std::string>{"from PD0ABC: hello · 47s"});

  // The summary's "Last" on its own 5 s clock.
  QelTrack plane = aircraft();
  QelAircraft record = *plane.aircraft;
  QelDatalinkSummary summary;
  summary.messageCount = 12;
  summary.lastMessage = clock->now();
  record.datalink = summary;
  plane.aircraft = record;
  QelTrackInspector& planeShown = inspect(plane);
  EXPECT_EQ(qelChild<QelInspectorFacts>(planeShown, "datalinkSummary")->rows().at(0).at(1).value, "now");
  clock->advance(std::chrono::seconds(125));
  planeShown.tickDatalinkSummary();
  EXPECT_EQ(qelChild<QelInspectorFacts>(planeShown, "datalinkSummary")->rows().at(0).at(1).value, "2m");

  // Off the screen the clocks stop.
  planeShown.hide();
  EXPECT_FALSE(planeShown.ageTimer()->isActive() || planeShown.summaryTimer()->isActive() ||
               planeShown.rowsTimer()->isActive());
}

TEST_F(WidgetsTrackInspector, ExpiredTracksAgeWithTheQuietDotAndLoseTheLiveFlag) {
  QelTrack plane = aircraft();
  plane.expired = true;
  plane.updated = (clock->now() - 720).sinceReference;
  QelTrackInspector& shown = inspect(plane);
  EXPECT_EQ(shown.header()->ageLine(), (QelAgeLine{"12m ago", false}));
  EXPECT_FALSE(shown.isLiveFlag());
  EXPECT_TRUE(shown.header()->badge()->options().isQuiet);
}

TEST_F(WidgetsTrackInspector, ListsShownInFullStaySoForTheNextTrack) {
  for (int i = 0; i < 7; ++i) {
    world->reports().addAprsMessage(aprsMessage("PD0ABC", "PA3WX-13", "to one " + std::to_string(i), 100 - i));
    world->reports().addAprsMessage(aprsMessage("PD0ABC", "PA3WX-14", "to two " + std::to_string(i), 100 - i));
  }
  QelTrackInspector& shown = inspect(weatherStation("PA3WX-13"));
  EXPECT_EQ(texts(*qelChild<QelInspectorLines>(shown, "aprsMessageList")).size(), 6u);  // five rows and the toggle
  EXPECT_EQ(texts(*qelChild<QelInspectorLines>(shown, "aprsMessageList")).back(), "Show all 7");
  QelInspectorLines& list = *qelChild<QelInspectorLines>(shown, "aprsMessageList");
  const int width = list.width();
  const int folded = list.heightForWidth(width);
  qelClick(list.lineWidget(5));
  EXPECT_TRUE(shown.showsAllMessages());
  EXPECT_EQ(texts(list).size(), 8u);
  EXPECT_EQ(texts(list).back(), "Show fewer");
  // The list grows on the fold spring: a quarter of the way in it is as tall as the spring has
  // come, and its rows are laid out whole (shown from the top as it grows, not squeezed).
  QVariantAnimation* spring = list.heightAnimation();
  ASSERT_NE(spring, nullptr);
  ASSERT_EQ(spring->state(), QAbstractAnimation::Running);
  EXPECT_EQ(list.heightForWidth(width), folded);
  spring->setCurrentTime(spring->duration() / 4);
  QCoreApplication::sendPostedEvents();
  const int quarter = list.heightForWidth(width);
  EXPECT_GT(quarter, folded);
  for (int i = 0; i < 8; ++i)
    EXPECT_GE(list.lineWidget(size_t(i))->height(), list.lineWidget(size_t(i))->minimumSizeHint().height()) << i;
  spring->setCurrentTime(spring->duration());
  const int unfolded = list.heightForWidth(width);
  EXPECT_NEAR(quarter, folded + (unfolded - folded) * kQelFoldSpring.at(0.25), 1);
  // Folding back plays the same spring the other way.
  qelClick(list.lineWidget(7));
  spring->setCurrentTime(spring->duration() / 2);
  EXPECT_NEAR(list.heightForWidth(width), unfolded - (unfolded - folded) * kQelFoldSpring.at(0.5), 1);
  spring->setCurrentTime(spring->duration());
  EXPECT_NEAR(list.heightForWidth(width), folded, 1);
  qelClick(list.lineWidget(5));
  spring->setCurrentTime(spring->duration());

  shown.setTrack(qelMakeTrackRef(weatherStation("PA3WX-14")));
  EXPECT_TRUE(shown.showsAllMessages());
  const auto rows = texts(*qelChild<QelInspectorLines>(shown, "aprsMessageList"));
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows.front().rfind("from PD0ABC: to two", 0), 0u);
  // Folded, the rows are single lines; in full they wrap.
  EXPECT_FALSE(qelChild<QelInspectorLines>(shown, "aprsMessageList")->lines().front().singleLine);
}

TEST_F(WidgetsTrackInspector, SeenCountNeedsAnOpenerAndDropsAnswersForAnEarlierTrack) {
  setUp();
  recordSightings("3C6444", QelTrackKind::aircraft, 3);
  recordSightings("3C6445", QelTrackKind::aircraft, 2);
  recordSightings("3C6446", QelTrackKind::aircraft, 1);
  std::vector<std::string> opened;
  QelTrackInspector::Inputs inputs;
  inputs.showHistory =
      QelHistoryOpener{[&](const QelTrack& track) { opened.push_back(track.sender); }};

  // The first answer is asked for and then overtaken by the second track's.
  QelTrackInspector& shown = inspect(aircraft("3C6444"), inputs);
  shown.setTrack(qelMakeTrackRef(aircraft("3C6445")));
  EXPECT_FALSE(shown.seen());
  ASSERT_TRUE(qelProcessEventsUntil([&] { return shown.seen().has_value(); }));
  EXPECT_EQ(shown.seen()->count, 2);
  ASSERT_EQ(texts(*qelChild<QelInspectorLines>(shown, "historyActions")), std::vector<std::string>{"Seen 2 times since 3 March 2024"});
  EXPECT_EQ(qelChild<QelInspectorLines>(shown, "historyActions")->lineWidget(0)->ink(), QelInk::amber);
  qelClick(qelChild<QelInspectorLines>(shown, "historyActions")->lineWidget(0));
  EXPECT_EQ(opened, std::vector<std::string>{"3C6445"});

  // Another track: the count is forgotten at once; one sighting shows nothing.
  shown.setTrack(qelMakeTrackRef(aircraft("3C6446")));
  EXPECT_FALSE(shown.seen());
  EXPECT_FALSE(qelChild<QelInspectorLines>(shown, "historyActions")->isVisibleTo(&shown));
  ASSERT_TRUE(qelProcessEventsUntil([&] { return shown.seen().has_value(); }));
  EXPECT_FALSE(qelChild<QelInspectorLines>(shown, "historyActions")->isVisibleTo(&shown));

  // Without an opener the history is not asked at all.
  QelTrackInspector& plain = inspect(aircraft("3C6444"));
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(plain.seen());
  EXPECT_FALSE(qelChild<QelInspectorLines>(plain, "historyActions")->isVisibleTo(&plain));
}

TEST_F(WidgetsTrackInspector, FollowGoesThroughTheControllerAndEndsWithAnotherSelection) {
  QelTrackInspector& shown = inspect(aircraft());
  QelCapsuleButton* follow = qelChild<QelInspectorActionRow>(shown, "actionRow")->primaryButton();
  ASSERT_NE(follow, nullptr);
  EXPECT_EQ(follow->text(), QStringLiteral("Follow"));
  qelClick(follow);
  EXPECT_TRUE(controller->isFollowing());
  EXPECT_EQ(controller->selectedTrackId(), std::optional<std::string>("3C6444"));
  ASSERT_TRUE(controller->cameraRequest());
  QelCapsuleButton* following = qelChild<QelInspectorActionRow>(shown, "actionRow")->primaryButton();
  EXPECT_EQ(following->text(), QStringLiteral("Following"));
  EXPECT_EQ(following->prominence(), QelCapsuleButtonStyle::Prominence::primary);
  // Pressed again: following ends, the selection and the camera stay.
  const auto request = controller->cameraRequest();
  qelClick(following);
  EXPECT_FALSE(controller->isFollowing());
  EXPECT_EQ(controller->cameraRequest(), request);
  EXPECT_EQ(controller->selectedTrackId(), std::optional<std::string>("3C6444"));

  qelClick(qelChild<QelInspectorActionRow>(shown, "actionRow")->primaryButton());
  controller->setSelectedTrackId(std::string("OTHER"));
  EXPECT_FALSE(controller->isFollowing());
  EXPECT_EQ(qelChild<QelInspectorActionRow>(shown, "actionRow")->primaryButton()->text(), QStringLiteral("Follow"));

  // The GPS is only shown, never followed; it has no links.
  QelTrackInspector& gps = inspect(track("GPS", "nmea", receiver));
  EXPECT_EQ(qelChild<QelInspectorActionRow>(gps, "actionRow")->primaryButton()->text(), QStringLiteral("Show"));
  qelClick(qelChild<QelInspectorActionRow>(gps, "actionRow")->primaryButton());
  EXPECT_EQ(controller->selectedTrackId(), std::optional<std::string>("GPS"));
  EXPECT_FALSE(controller->isFollowing());
  EXPECT_EQ(qelChild<QelInspectorActionRow>(gps, "actionRow")->linkButton(), nullptr);
}

TEST_F(WidgetsTrackInspector, TheReportSwitchLinksTheRadioAndTheInternetReportOfOneAircraft) {
  QelWaypoint report = at(52.1, 4.3);
  report.id = QelUuid::random().text();
  report.sender = "A1B2C3";
  world->reports().ingest(report, QelWorldSourceName::adsb, receiver);
  world->reports().ingest(report, QelWorldSourceName::adsb, internet);
  advance(2);
  QelTrackInspector& shown = inspect(*world->trackStore().tracks().at("A1B2C3"));
  ASSERT_EQ(texts(*qelChild<QelInspectorLines>(shown, "originBlock")), std::vector<std::string>{"Also on the internet (Aircraft API) · now"});
  QelSymbolLabel* link = qelChild<QelInspectorLines>(shown, "originBlock")->lineWidget(0);
  EXPECT_TRUE(link->isClickable());
  EXPECT_EQ(link->ink(), QelInk::amber);
  EXPECT_EQ(link->symbol(), "globe");
  EXPECT_TRUE(link->toolTip().contains(QStringLiteral("Show the internet&#x27;s report of it")) ||
              link->toolTip().contains(QStringLiteral("Show the internet's report of it")));
  qelClick(link);
  EXPECT_EQ(controller->selectedTrackId(), std::optional<std::string>("A1B2C3@net"));

  // The internet report links back; its age moves on with the clock.
  shown.setTrack(world->trackStore().tracks().at("A1B2C3@net"));
  ASSERT_EQ(texts(*qelChild<QelInspectorLines>(shown, "originBlock")).size(), 2u);  // the other report and the data credit
  EXPECT_EQ(texts(*qelChild<QelInspectorLines>(shown, "originBlock"))[0], "Also heard by your receiver · now");
  EXPECT_EQ(texts(*qelChild<QelInspectorLines>(shown, "originBlock"))[1].rfind("Data: ", 0), 0u);
  EXPECT_EQ(qelChild<QelInspectorLines>(shown, "originBlock")->lineWidget(1)->ink(), QelInk::tertiary);
  EXPECT_EQ(qelChild<QelInspectorLines>(shown, "originBlock")->lineWidget(0)->symbol(), "antenna.radiowaves.left.and.right");
  clock->advance(std::chrono::seconds(30));
  shown.tickAges();
  EXPECT_EQ(texts(*qelChild<QelInspectorLines>(shown, "originBlock"))[0], "Also heard by your receiver · 32s");  // 2 s of publication before

  // Internet reports hidden from the map: the radio track's row is plain text.
  world->setShowInternet(false);
  advance(2);
  shown.setTrack(world->trackStore().tracks().at("A1B2C3"));
  EXPECT_FALSE(qelChild<QelInspectorLines>(shown, "originBlock")->lineWidget(0)->isClickable());
  EXPECT_EQ(qelChild<QelInspectorLines>(shown, "originBlock")->lineWidget(0)->ink(), QelInk::secondary);
  qelClick(qelChild<QelInspectorLines>(shown, "originBlock")->lineWidget(0));
  EXPECT_EQ(controller->selectedTrackId(), std::optional<std::string>("A1B2C3@net"));
}

TEST_F(WidgetsTrackInspector, DatalinkPieceCountsTheSummaryAndOpensTheMessagesPanel) {
  QelTrack plane = aircraft();
  QelAircraft record = *plane.aircraft;
  QelDatalinkSummary summary;
  summary.messageCount = 12;
  record.datalink = summary;
  plane.aircraft = record;
  const size_t sectionsWithoutSummary = inspect(aircraft()).details()->sections().size();
  // A count without messages: the three metrics and nothing else.
  QelTrackInspector& shown = inspect(plane);
  ASSERT_TRUE(qelChild<QWidget>(shown, "datalinkPiece")->isVisibleTo(&shown));
  EXPECT_EQ(metricValue(*qelChild<QelInspectorFacts>(shown, "datalinkSummary"), 0, 0), "12");
  EXPECT_FALSE(shown.datalinkRows()->isVisibleTo(&shown));
  EXPECT_FALSE(qelChild<QelCapsuleButton>(shown, "messagesButton")->isVisibleTo(&shown));
  // The aircraft's details end with the summary's "Datalink" section.
  ASSERT_TRUE(shown.details()->isVisibleTo(&shown));
  ASSERT_FALSE(shown.details()->sections().empty());
  const QelDetailSection& last = shown.details()->sections().back();
  EXPECT_EQ(last.title, "Datalink");
  ASSERT_FALSE(last.rows.empty());
  EXPECT_EQ(last.rows.front().label, "Messages");
  EXPECT_EQ(last.rows.front().value, "12");
  EXPECT_EQ(shown.details()->sections().size(), sectionsWithoutSummary + 1);

  // Messages in the world's store: three rows, and a button that names all of them.
  for (int i = 0; i < 4; ++i) addDatalinkMessage("H" + std::to_string(i), "REQUEST GATE " + std::to_string(i));
  advance(2);
  QelInspectorMessageRows& rows = *shown.datalinkRows();
  ASSERT_EQ(rows.count(), 3u);
  EXPECT_EQ(rows.row(0)->message().label, "H3");  // newest first
  ASSERT_TRUE(qelChild<QelCapsuleButton>(shown, "messagesButton")->isVisibleTo(&shown));
  EXPECT_EQ(qelChild<QelCapsuleButton>(shown, "messagesButton")->text(), QStringLiteral("All 4 Messages"));
  // A row opens in place; the others stay.
  rows.row(1)->headerButton()->click();
  EXPECT_EQ(shown.expandedDatalink().size(), 1u);
  EXPECT_TRUE(rows.row(1)->isExpanded());
  EXPECT_FALSE(rows.row(0)->isExpanded() || rows.row(2)->isExpanded());
  rows.row(1)->headerButton()->click();
  EXPECT_TRUE(shown.expandedDatalink().empty());
  EXPECT_FALSE(rows.row(1)->isExpanded());
  qelClick(qelChild<QelCapsuleButton>(shown, "messagesButton"));
  EXPECT_EQ(controller->panel(), QelMapController::Panel::messages);
  EXPECT_EQ(controller->messagesFilter(), QelMessagesFilter::aircraft("3C6444"));
}

TEST_F(WidgetsTrackInspector, DatalinkRowsShowTheTextDecodedDataAndLinksOfEachMessage) {
  std::vector<QString> opened;
  QelTrackInspector::Inputs inputs;
  inputs.onOpenLink = [&](const QUrl& url) { opened.push_back(url.toString()); };
  QelDatalinkMessage position = datalinkMessage("H1", "POS REPORT N52 E004");
  QelAdscReport report;
  report.latitude = 52.3;
  report.longitude = 4.76;
  position.adsc = report;
  addDatalinkMessage(position);
  addDatalinkMessage(datalinkMessage("H1", "please call ops when on the ground"));
  advance(42);
  QelTrackInspector& shown = inspect(aircraft(), inputs);
  QelInspectorMessageRows& rows = *shown.datalinkRows();
  ASSERT_EQ(rows.count(), 2u);
  QelMessageRow& freeText = *rows.row(0);
  QelMessageRow& decoded = *rows.row(1);
  // Compact and on a live track: no sender title, an age.
  EXPECT_TRUE(decoded.headerButton()->header().title.isEmpty());
  EXPECT_EQ(decoded.headerButton()->header().time, QStringLiteral("42s"));
  EXPECT_EQ(decoded.summaryText().toStdString(), qelDatalinkSummaryText(position));

  // Opened: the whole text as plain text, the decoded sections, and no action line.
  decoded.headerButton()->click();
  ASSERT_NE(decoded.textLabel(), nullptr);
  EXPECT_EQ(decoded.textLabel()->text(), QStringLiteral("POS REPORT N52 E004"));
  EXPECT_FALSE(decoded.textLabel()->acceptRichText());
  ASSERT_NE(decoded.details(), nullptr);
  const auto& sections = decoded.details()->sections();
  EXPECT_TRUE(std::any_of(sections.begin(), sections.end(), [](const auto& s) { return s.title == "ADS-C"; }));
  EXPECT_FALSE(decoded.showAircraftButton() || decoded.explanationLabel());

  // The kind tag's menu opens the label research page through the inspector's link handler.
  QTimer::singleShot(0, [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    menu->actions().at(1)->trigger();
    menu->close();
  });
  QelMessageRowHeaderButton& header = *decoded.headerButton();
  const QPoint tag = header.header().kindTagRect(header.rect()).center();
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, tag, header.mapToGlobal(tag));
  QCoreApplication::sendEvent(&header, &menuEvent);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].startsWith(QStringLiteral("https://")));

  // The free-text setting: off, the text waits behind "Show Text" in that row alone.
  EXPECT_EQ(freeText.summaryText(), QStringLiteral("please call ops when on the ground"));
  settings->setBool(QelMessageRow::kShowFreeTextKey, false);
  EXPECT_EQ(freeText.summaryText(), QStringLiteral("Free text"));
  EXPECT_EQ(decoded.summaryText().toStdString(), qelDatalinkSummaryText(position));
  freeText.headerButton()->click();
  ASSERT_NE(freeText.showTextButton(), nullptr);
  EXPECT_EQ(freeText.textLabel(), nullptr);
  freeText.showTextButton()->click();
  ASSERT_NE(freeText.textLabel(), nullptr);
  EXPECT_EQ(freeText.textLabel()->text(), QStringLiteral("please call ops when on the ground"));
  // The row keeps what it revealed while its message stays listed, through new reports and messages.
  shown.setTrack(qelMakeTrackRef(aircraft()));
  addDatalinkMessage(datalinkMessage("H2", "REQUEST GATE"));
  advance(2);
  ASSERT_EQ(rows.count(), 3u);
  EXPECT_EQ(rows.row(1), &freeText);
  EXPECT_TRUE(freeText.revealsText());
  EXPECT_NE(freeText.textLabel(), nullptr);
}

TEST_F(WidgetsTrackInspector, NewDatalinkRowsFadeInOnTheSpring) {
  addDatalinkMessage(datalinkMessage("H1", "REQUEST GATE"));
  advance(2);
  QelTrackInspector& shown = inspect(aircraft());
  QelInspectorMessageRows& rows = *shown.datalinkRows();
  ASSERT_EQ(rows.count(), 1u);
  // The rows of a track just shown are there at once.
  EXPECT_EQ(rows.opacity(0), 1.0);
  EXPECT_FALSE(rows.isSpringing());
  const int width = rows.width();
  const int one = rows.heightForWidth(width);

  addDatalinkMessage(datalinkMessage("H2", "REQUEST WEATHER"));
  advance(2);
  ASSERT_EQ(rows.count(), 2u);
  QVariantAnimation* spring = rows.heightAnimation();
  ASSERT_NE(spring, nullptr);
  ASSERT_TRUE(rows.isSpringing());
  EXPECT_EQ(rows.row(0)->message().label, "H2");
  EXPECT_EQ(rows.opacity(0), 0.0);
  EXPECT_EQ(rows.opacity(1), 1.0);  // the row already shown stays as it is
  EXPECT_EQ(rows.heightForWidth(width), one);
  spring->setCurrentTime(spring->duration() / 4);
  EXPECT_NEAR(rows.opacity(0), std::clamp(kQelFoldSpring.at(0.25), 0.0, 1.0), 0.01);
  EXPECT_GT(rows.heightForWidth(width), one);
  spring->setCurrentTime(spring->duration());
  EXPECT_EQ(rows.opacity(0), 1.0);
  EXPECT_EQ(rows.row(0)->graphicsEffect(), nullptr);

  // Opening a row plays the same spring; another aircraft's rows come without one.
  rows.row(1)->headerButton()->click();
  EXPECT_TRUE(rows.isSpringing());
  spring->setCurrentTime(spring->duration());
  addDatalinkMessage(datalinkMessage("H3", "REQUEST GATE", "3C6445"));
  advance(2);
  shown.setTrack(qelMakeTrackRef(aircraft("3C6445")));
  ASSERT_EQ(rows.count(), 1u);
  EXPECT_FALSE(rows.isSpringing());
  EXPECT_EQ(rows.opacity(0), 1.0);

  // The first message of an aircraft shown without any fades in with the piece.
  QelTrackInspector& quiet = inspect(aircraft("3C6446"));
  EXPECT_FALSE(qelChild<QWidget>(quiet, "datalinkPiece")->isVisibleTo(&quiet));
  addDatalinkMessage(datalinkMessage("H1", "REQUEST GATE", "3C6446"));
  advance(2);
  ASSERT_EQ(quiet.datalinkRows()->count(), 1u);
  EXPECT_TRUE(quiet.datalinkRows()->isSpringing());
  EXPECT_EQ(quiet.datalinkRows()->opacity(0), 0.0);
}

TEST_F(WidgetsTrackInspector, TheActionRowKeepsToOneLineWhileItFitsAndThenWrapsItsLinksTogether) {
  QelInspectorActionRow row;
  row.setPrimaryAction(QelInspectorActions::primaryAction(aircraft(), false, false, false));
  row.setLinks({{"FlightAware", "https://example.com/a"}, {"ADS-B Exchange", "https://example.com/b"}});
  const auto top = [&row](QWidget* widget) { return widget->mapTo(&row, QPoint(0, 0)).y(); };
  const auto layOut = [&row](int width) {
    row.resize(width, row.heightForWidth(width));
    row.show();
    QCoreApplication::processEvents();
  };
  QWidget* primary = row.primaryButton();
  QWidget* face = row.linkButton();
  QWidget* chevron = qelChild<QelCapsuleButton>(row, "linkMenuButton");
  // As wide as a card: one line.
  layOut(308);
  EXPECT_EQ(top(face), top(primary));
  EXPECT_EQ(top(chevron), top(primary));
  EXPECT_EQ(row.height(), primary->height());
  // Too narrow for all: the split button goes to a second line, whole.
  const int narrow = primary->width() + 8 + face->width();
  layOut(narrow);
  EXPECT_GT(top(face), top(primary));
  EXPECT_EQ(top(chevron), top(face));
  for (QWidget* button : {primary, face, chevron})
    EXPECT_TRUE(row.rect().contains(QRect(button->mapTo(&row, QPoint(0, 0)), button->size())));
}

// The metric row asks for its cells whole side by side; narrower, a value shrinks first and then
// the cells wrap onto more lines in equal columns, with no title or value cut.
TEST_F(WidgetsTrackInspector, TheMetricRowWrapsOntoMoreLinesRatherThanCuttingATitleOrAValue) {
  QelInspectorFacts facts;
  facts.setRows({{{"Altitude", "20,420 ft ▲", {}, false}, {"Speed", "451 kt", {}, false},
                  {"Track", "090° E", {}, false}, {"Squawk", "7401", {}, true}}});
  const auto layOut = [&facts](int width) {
    facts.resize(width, facts.heightForWidth(width));
    facts.show();
    QCoreApplication::processEvents();
  };
  const auto lines = [&facts] {
    std::set<int> tops;
    for (QWidget* cell : facts.findChildren<QWidget*>(Qt::FindChildrenRecursively))
      if (qobject_cast<QelMetric*>(cell) || cell->accessibleName() == QStringLiteral("Squawk"))
        tops.insert(cell->mapTo(&facts, QPoint(0, 0)).y());
    return tops.size();
  };
  const auto nothingCut = [&facts](int width) {
    for (const QLabel* label : facts.findChildren<QLabel*>())
      EXPECT_FALSE(label->text().contains(QChar(0x2026))) << width << " px: " << label->text().toStdString();
    for (const QelMetric* metric : facts.findChildren<QelMetric*>())
      EXPECT_GE(metric->width(), metric->minimumSizeHint().width()) << width << " px: " << metric->title().toStdString();
  };
  layOut(facts.sizeHint().width());
  EXPECT_EQ(lines(), 1u);
  nothingCut(facts.width());
  // Too narrow for four, then for two: two lines, then four.
  const int cell = facts.sizeHint().width() / 4;
  layOut(3 * cell);
  EXPECT_EQ(lines(), 2u);
  nothingCut(facts.width());
  layOut(cell + 4);
  EXPECT_EQ(lines(), 4u);
  nothingCut(facts.width());
  EXPECT_GT(facts.heightForWidth(cell + 4), facts.heightForWidth(3 * cell));
}

TEST_F(WidgetsTrackInspector, LinksAreHttpsOnlyAndCloseClearsTheSelection) {
  std::vector<QString> opened;
  QelTrackInspector::Inputs inputs;
  inputs.onOpenLink = [&](const QUrl& url) { opened.push_back(url.toString()); };
  QelTrackInspector& shown = inspect(aircraft(), inputs);
  for (const char* refused : {"http://example.com/", "javascript:alert(1)", "file:///etc/passwd", "https://"})
    shown.openLink(refused);
  EXPECT_TRUE(opened.empty());
  // Two or more links: the face opens the first, the menu lists them all.
  const auto& links = qelChild<QelInspectorActionRow>(shown, "actionRow")->links();
  ASSERT_GE(links.size(), 2u);
  qelClick(qelChild<QelInspectorActionRow>(shown, "actionRow")->linkButton());
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].toStdString(), links[0].url);
  ASSERT_NE(qelChild<QelInspectorActionRow>(shown, "actionRow")->linkMenu(), nullptr);
  EXPECT_EQ(size_t(qelChild<QelInspectorActionRow>(shown, "actionRow")->linkMenu()->actions().size()), links.size());
  qelChild<QelInspectorActionRow>(shown, "actionRow")->linkMenu()->actions().at(1)->trigger();
  EXPECT_EQ(opened.back().toStdString(), links[1].url);

  controller->setSelectedTrackId(std::string("3C6444"));
  qelClick(qelChild<QelCloseButton>(shown.header(), "closeButton"));
  EXPECT_EQ(controller->selectedTrackId(), std::nullopt);
}

}  // namespace
