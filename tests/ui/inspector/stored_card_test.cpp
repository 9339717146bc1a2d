// The inspector of a stored sighting's card: everything comes from the card's context (its saved
// messages, counterparts, source and seen record), its revisions stay 0, every counterpart can be
// opened, times are clock times instead of ages, there is no age line, the badge is never quiet,
// and the history is never asked how often the track was seen.

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtWidgets/QLabel>

#include "model/records/datalink_message.h"
#include "texts/datalink_texts.h"
#include "tests/support/find_child.h"
#include "ui/controls/capsule_button.h"
#include "ui/controls/kind_badge.h"
#include "ui/controls/track_details.h"
#include "ui/inspector/history_card_context.h"
#include "ui/inspector/inspector_action_row.h"
#include "ui/inspector/inspector_facts.h"
#include "ui/inspector/inspector_message_rows.h"
#include "ui/controls/wrap_anywhere_label.h"
#include "ui/messages/message_row.h"
#include "tests/ui/inspector/inspector_test_fixtures.h"

namespace {

const QTimeZone kZone(QByteArrayLiteral("Europe/Amsterdam"));

int64_t timeAt(int year, int month, int day, int hour, int minute) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute), kZone).toMSecsSinceEpoch();
}

class WidgetsStoredCard : public ::testing::Test, public QelInspectorFixture {
 protected:
  QelHistoryCardData aircraftCard() {
    QelHistoryCardData data;
    data.sighting.sender = "3C6444";
    data.sighting.kind = QelTrackKind::aircraft;
    data.sighting.tFirst = timeAt(2025, 3, 3, 14, 5);
    data.sighting.tLast = timeAt(2025, 3, 3, 15, 10);
    data.track = aircraft();
    data.track.expired = true;
    QelAircraft record = *data.track.aircraft;
    record.squawk = "7700";
    data.track.aircraft = record;
    data.source = QelHistorySourceRow{1, receiver.id.text(), "adsbTcp", "adsb", "Roof", false, timeAt(2025, 4, 1, 9, 0)};
    data.seen = QelHistorySeen{5, timeAt(2024, 3, 3, 9, 0), timeAt(2025, 3, 3, 14, 5)};
    for (int i = 0; i < 60; ++i) {
      auto message = std::make_shared<QelDatalinkMessage>();
      message->received = QelDate::fromUnixMillis(timeAt(2025, 3, 3, 15, 9) - i * 1000);
      message->label = "Q" + std::to_string(i);
      message->text = "LDG PERF RWY 27 " + std::to_string(i);
      data.datalink.push_back(message);
    }
    QelHistoryCounterpart counterpart;
    counterpart.track = QelTrack::make("3C6444@net", "adsb", internet.id, QelTrackOrigin::internet, clock->now());
    counterpart.track.expired = true;
    counterpart.sighting.sender = "3C6444@net";
    counterpart.sighting.tFirst = timeAt(2025, 3, 3, 14, 5);
    counterpart.sighting.tLast = timeAt(2025, 3, 3, 15, 10);
    counterpart.sourceName = "Aircraft API";
    data.counterparts.push_back(counterpart);
    return data;
  }

  std::unique_ptr<QelHistoryCardContext> card(QelHistoryCardData data, std::vector<QelNetworkConfig> configs = {}) {
    return std::make_unique<QelHistoryCardContext>(std::move(data), QelLocation{52.16, 4.49}, std::move(configs),
                                                   kZone, timeAt(2025, 6, 20, 12, 0));
  }
};

TEST_F(WidgetsStoredCard, TheCardContextAnswersFromItsOwnData) {
  auto context = card(aircraftCard());
  const QelTrack& own = context->data().track;
  EXPECT_FALSE(context->isLive());
  EXPECT_EQ(context->datalinkRevision() + context->aprsMessagesRevision() + context->currentTracksRevision(), 0u);
  EXPECT_EQ(context->datalinkMessages("3C6444").size(), 60u);
  EXPECT_TRUE(context->datalinkMessages("3c6444").empty());  // exact, unlike the world
  ASSERT_EQ(context->relatedTracks(own).size(), 1u);
  EXPECT_TRUE(context->relatedTracks(context->data().counterparts[0].track).empty());
  EXPECT_TRUE(context->hasPublishedTrack(QelTrack::make("ANY", "adsb", std::nullopt, std::nullopt, clock->now())));
  EXPECT_EQ(context->internetServer(own), std::nullopt);
  EXPECT_EQ(context->sourceName(own), "Roof (removed)");
  EXPECT_EQ(context->sourceName(context->data().counterparts[0].track), "Aircraft API");
  EXPECT_EQ(context->heardLine(), "Heard 14:05 to 15:10 on Monday 3 March by Roof (removed)");
  EXPECT_EQ(context->seenLine(), "Seen 5 times since 3 March 2024");
  EXPECT_EQ(context->counterpartLine(context->data().counterparts[0].track),
            "Also on the internet (Aircraft API), 14:05–15:10");

  // An OGN counterpart is named by its sender in display form.
  QelTrack ogn = QelTrack::make("a%40b%2540c@net", "ogn", std::nullopt, QelTrackOrigin::internet, clock->now());
  EXPECT_EQ(context->counterpartLine(ogn), "Also on OGN as a@b%40c");
  QelTrack radio = QelTrack::make("3C6444", "adsb", std::nullopt, std::nullopt, clock->now());
  EXPECT_EQ(context->counterpartLine(radio), "Also heard by your receiver");

  // The credit of an internet source removed since: from the recorded source row's type.
  QelHistoryCardData internetCard = aircraftCard();
  internetCard.source->type = "adsbJson";
  internetCard.track.configId.reset();
  auto fromRow = card(internetCard);
  EXPECT_NE(fromRow->attribution(fromRow->data().track), std::nullopt);
  // ... and from the configuration kept with the card while it exists.
  EXPECT_EQ(card(aircraftCard(), {receiver})->attribution(aircraftCard().track), std::nullopt);

  // The location follows, and only a real change is announced.
  int changes = 0;
  QObject::connect(context.get(), &QelHistoryCardContext::myLocationChanged, [&] { ++changes; });
  context->setMyLocation(QelLocation{52.16, 4.49});
  context->setMyLocation(QelLocation{52.0, 4.0});
  EXPECT_EQ(changes, 1);
}

TEST_F(WidgetsStoredCard, AnAircraftCardShowsClockTimesItsHistoryLinesAndItsOwnLists) {
  auto context = card(aircraftCard());
  int wholePath = 0, sightings = 0, historyOpened = 0;
  QelTrackInspector::Inputs inputs;
  inputs.stored = context.get();
  inputs.onShowWholePath = [&] { ++wholePath; };
  inputs.onShowSightings = [&] { ++sightings; };
  inputs.showHistory = QelHistoryOpener{[&](const QelTrack&) { ++historyOpened; }};
  QelTrackInspector& shown = inspect(context->data().track, inputs);

  // Never aged, never quiet, the emergency still marked.
  EXPECT_FALSE(shown.header()->ageLine());
  EXPECT_FALSE(shown.header()->badge()->options().isQuiet);
  EXPECT_TRUE(shown.header()->badge()->options().isEmergency);
  EXPECT_EQ(shown.emergencyBannerText(), QStringLiteral("7700 · Emergency"));
  EXPECT_FALSE(shown.isLiveFlag());

  // The history lines of the card; the seen line finds every sighting.
  ASSERT_EQ(texts(*qelChild<QelInspectorLines>(shown, "historyActions")),
            (std::vector<std::string>{"Heard 14:05 to 15:10 on Monday 3 March by Roof (removed)",
                                      "Seen 5 times since 3 March 2024"}));
  qelClick(qelChild<QelInspectorLines>(shown, "historyActions")->lineWidget(1));
  EXPECT_EQ(sightings, 1);

  // Its counterpart can always be opened.
  ASSERT_EQ(texts(*qelChild<QelInspectorLines>(shown, "originBlock")), std::vector<std::string>{"Also on the internet (Aircraft API), 14:05–15:10"});
  EXPECT_TRUE(qelChild<QelInspectorLines>(shown, "originBlock")->lineWidget(0)->isClickable());
  qelClick(qelChild<QelInspectorLines>(shown, "originBlock")->lineWidget(0));
  EXPECT_EQ(controller->selectedTrackId(), std::optional<std::string>("3C6444@net"));

  // Datalink rows with clock times, three of sixty, and the toggle in place of the panel button.
  QelInspectorMessageRows& rows = *shown.datalinkRows();
  ASSERT_EQ(rows.count(), 3u);
  const QString clockTime =
      QDateTime::fromMSecsSinceEpoch(timeAt(2025, 3, 3, 15, 9)).toLocalTime().toString(QStringLiteral("HH:mm"));
  EXPECT_EQ(rows.row(0)->message().label, "Q0");
  EXPECT_EQ(rows.row(0)->headerButton()->header().time, clockTime);
  EXPECT_EQ(rows.row(0)->summaryText().toStdString(), qelDatalinkSummaryText(*context->data().datalink[0]));
  // A recorded message opens to its text and its decoded sections.
  rows.row(0)->headerButton()->click();
  ASSERT_NE(rows.row(0)->textLabel(), nullptr);
  EXPECT_EQ(rows.row(0)->textLabel()->text(), QStringLiteral("LDG PERF RWY 27 0"));
  ASSERT_NE(rows.row(0)->details(), nullptr);
  EXPECT_EQ(rows.row(0)->details()->sections().front().title, "Message");
  EXPECT_FALSE(qelChild<QelCapsuleButton>(shown, "messagesButton")->isVisibleTo(&shown));
  ASSERT_EQ(texts(*qelChild<QelInspectorLines>(shown, "datalinkToggle")), std::vector<std::string>{"Show all 60"});
  qelClick(qelChild<QelInspectorLines>(shown, "datalinkToggle")->lineWidget(0));
  ASSERT_EQ(rows.count(), 50u);
  // The rows shown before stay as they were (the first still open); the others fade in.
  EXPECT_TRUE(rows.row(0)->isExpanded());
  EXPECT_EQ(rows.opacity(0), 1.0);
  EXPECT_LT(rows.opacity(49), 1.0);
  EXPECT_EQ(texts(*qelChild<QelInspectorLines>(shown, "datalinkToggle")), std::vector<std::string>{"Show fewer"});
  EXPECT_EQ(qelChild<QelInspectorFacts>(shown, "datalinkSummary")->rows().at(0).at(0).value, "60");

  // Show Whole Path in place of Follow.
  ASSERT_NE(qelChild<QelInspectorActionRow>(shown, "actionRow")->primaryButton(), nullptr);
  EXPECT_EQ(qelChild<QelInspectorActionRow>(shown, "actionRow")->primaryButton()->text(), QStringLiteral("Show Whole Path"));
  qelClick(qelChild<QelInspectorActionRow>(shown, "actionRow")->primaryButton());
  EXPECT_EQ(wholePath, 1);
  EXPECT_FALSE(controller->isFollowing());

  // Distances are measured from the card's location, and follow it.
  const QString before = qelChild<QelSymbolLabel>(shown, "positionLine")->text();
  context->setMyLocation(QelLocation{48.0, 2.0});
  EXPECT_NE(qelChild<QelSymbolLabel>(shown, "positionLine")->text(), before);

  // The card carries its seen record: the history is never asked.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(shown.seen());
  EXPECT_EQ(historyOpened, 0);
}

TEST_F(WidgetsStoredCard, AStationCardListsItsSavedMessagesUnderItsDisplaySender) {
  QelHistoryCardData data;
  data.sighting.sender = "PA3XYZ@net";
  data.sighting.kind = QelTrackKind::station;
  data.sighting.tFirst = data.sighting.tLast = timeAt(2025, 3, 3, 14, 5);
  data.track = weatherStation("PA3XYZ@net");
  data.track.origin = QelTrackOrigin::internet;
  for (int i = 0; i < 6; ++i) {
    QelAprsMessage message = aprsMessage(i == 0 ? "PA3XYZ" : "PD0ABC", i == 0 ? "PD0ABC" : "PA3XYZ",
                                         "note " + std::to_string(i), 0);
    message.received = QelDate::fromUnixMillis(timeAt(2025, 3, 3, 14, 5));
    data.aprsMessages.push_back(message);
  }
  auto context = card(data);
  EXPECT_TRUE(context->aprsMessages("PA3XYZ@net").empty());
  EXPECT_EQ(context->aprsMessages("PA3XYZ").size(), 6u);

  QelTrackInspector::Inputs inputs;
  inputs.stored = context.get();
  QelTrackInspector& shown = inspect(context->data().track, inputs);
  const auto rows = texts(*qelChild<QelInspectorLines>(shown, "aprsMessageList"));
  ASSERT_EQ(rows.size(), 6u);  // five rows and the toggle, on a card as live
  const std::string clockTime =
      QDateTime::fromMSecsSinceEpoch(timeAt(2025, 3, 3, 14, 5)).toLocalTime().toString(QStringLiteral("HH:mm")).toStdString();
  EXPECT_EQ(rows[0], "to PD0ABC: note 0 · " + clockTime);
  EXPECT_EQ(rows[1], "from PD0ABC: note 1 · " + clockTime);
  EXPECT_EQ(rows[5], "Show all 6");
  // Without a whole-path action the row holds only its links.
  EXPECT_EQ(qelChild<QelInspectorActionRow>(shown, "actionRow")->primaryButton(), nullptr);
  // The heard line alone: the card has no seen record.
  EXPECT_EQ(texts(*qelChild<QelInspectorLines>(shown, "historyActions")), std::vector<std::string>{"Heard at 14:05 on Monday 3 March"});
}

}  // namespace
