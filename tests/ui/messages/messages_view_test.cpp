// The Messages panel over a live world: sections and the header count, the switches and their
// symbol, the link picker, the search, the aircraft filter and its end, the three empty states,
// and open rows that survive the reloads.

#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QToolButton>

#include <string>
#include <vector>

#include "map/map_controller.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/find_child.h"
#include "tests/support/world_fixtures.h"
#include "ui/controls/capsule_button.h"
#include "ui/controls/panel_header.h"
#include "ui/controls/search_field.h"
#include "ui/controls/segmented_picker.h"
#include "ui/controls/wrap_anywhere_label.h"
#include "ui/controls/wrapped_lines.h"
#include "ui/messages/message_row.h"
#include "ui/messages/message_row_header.h"
#include "ui/messages/messages_model.h"
#include "ui/controls/segmented_picker.h"
#include "ui/messages/messages_view.h"

namespace messages_view_test {

using Switch = QelMessagesView::Switch;
using Panel = QelMapController::Panel;

// Drives the Messages panel over a simulated world with a clock the tests move by hand. Messages
// go in through file(), and the panel works on a copy it loads in reload(), so a test files first,
// reloads and then reads the result through visibleIds(), rowTitles() or the widgets. Changes to
// the settings, the search text or the controller's filter are expected to show without a further
// reload. The panel is built on the first call of view(), so settings written before that are
// already in place when it starts.
class MessagesView : public ::testing::Test, public QelWidgetsTestApplication, public QelWorldFixture {
 protected:
  // The world must exist before its network configuration is set. The controller starts with the
  // Messages panel chosen, so a test can tell that the panel was closed when the choice becomes
  // empty.
  MessagesView() {
    makeWorld();
    vdl2 = source(QelNetworkConfigType::vdl2Tcp, "VDL2", 5555);
    world->setNetworkConfigs({vdl2});
    controller = new QelMapController(&host);
    controller->setPanel(Panel::messages);
  }

  // A message heard `age` seconds ago, filed through the world as a reader hands it over.
  QelDatalinkMessage file(double age, const std::function<void(QelDatalinkMessage&)>& edit = {}) {
    QelDatalinkMessage m;
    // The age counts back from the test clock, so it grows only when a test advances that clock.
    m.received = clock->now() - age;
    m.label = "H1";
    m.isDownlink = true;
    m.text = "ENG1 EGT 640";
    if (edit) edit(m);
    world->reports().handleDatalinkMessage(m, vdl2);
    // The returned copy has the same id as the filed message, and tests compare it with the ids on
    // show.
    return m;
  }

  // Builds the panel once and then returns the same one. A test that needs a fresh panel deletes
  // it and sets the pointer to null, and the next call makes another.
  QelMessagesView& view() {
    if (!panel) {
      panel = new QelMessagesView(*world, *controller, &host);
      panel->resize(400, 600);
    }
    return *panel;
  }

  // The ids in the order the panel shows them, without section headers, so comparing them checks
  // both filtering and sorting.
  std::vector<QelUuid> visibleIds() {
    std::vector<QelUuid> ids;
    for (const auto& entry : view().visibleMessages()) ids.push_back(entry.message->id);
    return ids;
  }

  std::vector<QString> rowTitles() {
    std::vector<QString> titles;
    for (int i = 0; i < view().model()->rowCount(); ++i) {
      const auto& row = view().model()->row(i);
      // A row without a message is a section header. The text is read without a check, so this
      // helper suits only lists in which every message has one.
      titles.push_back(row.entry.message ? QString::fromStdString(*row.entry.message->text) : row.header);
    }
    return titles;
  }

  // Parent of the panel, which is deleted along with it. As a member of this class it is destroyed
  // before the base classes and the world they hold, so the panel doesn't outlast what it refers
  // to.
  QWidget host;
  QelNetworkConfig vdl2;
  QelMapController* controller = nullptr;
  QelMessagesView* panel = nullptr;
};

TEST_F(MessagesView, EmptyStoreSaysSo) {
  EXPECT_TRUE(view().showsEmptyState());
  EXPECT_EQ(view().emptyStateTitle(), "No Messages Yet");
  EXPECT_EQ(view().emptyStateDescription(),
            "ACARS and VDL2 messages appear here as your receiver hears them. They need a dongle with an airband "
            "antenna for each, and the feeds switched on in Edit Receiver.");
  EXPECT_EQ(view().header()->subtitleLabel()->text(), "0 in the last 10 min");
  EXPECT_EQ(qelChild<QLabel>(view().header(), "titleLabel")->text(), "Messages");
}

TEST_F(MessagesView, LiveAndEarlierSectionsAndAHeaderCountThatIgnoresTheFilters) {
  file(0, [](auto& m) { m.text = "a"; });
  // Exactly ten minutes old still belongs to Live and to the header count; the message at 601
  // seconds is the first to fall under Earlier.
  file(600, [](auto& m) { m.text = "b"; });
  file(30, [](auto& m) { m.label = "_d"; m.text = "ping"; });  // hidden, still counted
  file(601, [](auto& m) { m.text = "c"; });
  view().reload();
  EXPECT_EQ(rowTitles(), (std::vector<QString>{"Live", "a", "b", "Earlier", "c"}));
  // Counts "a", "b" and the hidden ping, though the ping has no row. "c" is too old.
  EXPECT_EQ(view().subtitle(), "3 in the last 10 min");
  world->reports().countUnreadableLine(vdl2);
  world->reports().countUnreadableLine(vdl2);
  world->reports().countUnreadableLine(vdl2);
  view().reload();
  EXPECT_EQ(view().header()->subtitleLabel()->text(), "3 in the last 10 min \u00b7 3 unreadable");

  // Only the loaded copy counts: the panel knows nothing of what came since until it reloads.
  file(0);
  // Four were loaded: a, b, the ping and c. The message just filed joins them at the next reload.
  EXPECT_EQ(view().list().messages().size(), 4u);
  clock->advance(std::chrono::seconds(1));
  view().reload();
  EXPECT_EQ(view().list().messages().size(), 5u);
}

TEST_F(MessagesView, OneRecentMessageIsCountedInTheSingular) {
  file(10);
  view().reload();
  EXPECT_EQ(view().subtitle(), "1 in the last 10 min");
}

TEST_F(MessagesView, SwitchesFilterAndChangeTheSymbol) {
  // The ages rise from 5 to 9 seconds, so the newest-first order is ping, frame, uplink, ground,
  // free text whenever all five are shown.
  const auto ping = file(5, [](auto& m) { m.label = "Q0"; m.text.reset(); });
  const auto frame = file(6, [](auto& m) {
    m.link = QelDatalinkMessage::Link::vdl2;
    m.layers = {"avlc", "x25", "clnp"};
    m.label.reset();
  });
  const auto uplink = file(7, [](auto& m) { m.isDownlink = false; });
  const auto ground = file(8, [](auto& m) { m.isDownlink.reset(); });
  const auto freeText = file(9, [](auto& m) { m.text = "please call ops when on the ground"; });
  view().reload();
  // With the settings untouched, the ping and the link frame are already hidden, and the symbol
  // below is still the plain one.
  EXPECT_EQ(visibleIds(), (std::vector<QelUuid>{uplink.id, ground.id, freeText.id}));
  EXPECT_EQ(view().filterSymbol(), "line.3.horizontal.decrease.circle");
  EXPECT_EQ(qelChild<QToolButton>(view(), "filterButton")->toolTip(), "Filter messages");
  EXPECT_EQ(qelChild<QToolButton>(view(), "filterButton")->accessibleName(), "Filters");

  // This turns a filter off, yet the symbol becomes filled: it marks a departure from the usual
  // switches, not the fact that something is hidden.
  view().switchAction(Switch::hidePings)->trigger();
  EXPECT_FALSE(settings->boolValue(QelMessagesView::kHidePingsKey, true));
  EXPECT_EQ(view().filterSymbol(), "line.3.horizontal.decrease.circle.fill");
  EXPECT_EQ(visibleIds(), (std::vector<QelUuid>{ping.id, uplink.id, ground.id, freeText.id}));
  view().switchAction(Switch::hideLinkFrames)->trigger();
  EXPECT_EQ(visibleIds().size(), 5u);
  // The frame takes its place by time, between the ping at 5 seconds and the uplink at 7.
  EXPECT_EQ(visibleIds()[1], frame.id);

  // "Aircraft Only" hides uplinks and messages without a direction.
  view().switchAction(Switch::aircraftOnly)->trigger();
  // Of the five, the uplink and the message without a direction drop out. The next switch narrows
  // these three further, so the filters add up.
  EXPECT_EQ(visibleIds(), (std::vector<QelUuid>{ping.id, frame.id, freeText.id}));
  view().switchAction(Switch::freeTextOnly)->trigger();
  EXPECT_EQ(visibleIds(), std::vector<QelUuid>{freeText.id});
  // A setting changed elsewhere (another window) checks the switch here too.
  settings->setBool(QelMessagesView::kFreeTextOnlyKey, false);
  EXPECT_FALSE(view().switchAction(Switch::freeTextOnly)->isChecked());
  // Back to the three that "Aircraft Only" leaves, as the other switches kept their state.
  EXPECT_EQ(visibleIds().size(), 3u);
}

TEST_F(MessagesView, LinkPickerKeepsItsChoiceAndReadsAnUnknownOneAsAll) {
  const auto acars = file(1);
  // It keeps its label and has acars among its layers, so unlike a bare link frame it is shown
  // with the default switches.
  const auto vdl = file(2, [](auto& m) {
    m.link = QelDatalinkMessage::Link::vdl2;
    m.layers = {"avlc", "acars"};
  });
  view().reload();
  EXPECT_EQ(qelChild<QelSegmentedPicker>(view(), "linkPicker")->current(), int(QelMessagesList::LinkFilter::all));
  // The picker's signal is sent directly in place of a click. The panel must store the choice,
  // filter by it and move the picker to it.
  Q_EMIT qelChild<QelSegmentedPicker>(view(), "linkPicker")->chosen(int(QelMessagesList::LinkFilter::vdl2));
  EXPECT_EQ(settings->string(QelMessagesView::kLinkKey), "VDL2");
  EXPECT_EQ(visibleIds(), std::vector<QelUuid>{vdl.id});
  EXPECT_EQ(qelChild<QelSegmentedPicker>(view(), "linkPicker")->current(), int(QelMessagesList::LinkFilter::vdl2));
  // The stored name is compared exactly: "vdl2" in small letters is not a known choice, so both
  // links are shown again.
  settings->setString(QelMessagesView::kLinkKey, "vdl2");
  EXPECT_EQ(visibleIds(), (std::vector<QelUuid>{acars.id, vdl.id}));
  // The filter's enum value is used as the index of the segment, so the enum and the labels must
  // keep the same order.
  EXPECT_EQ(qelChild<QelSegmentedPicker>(view(), "linkPicker")->labels().at(int(QelMessagesList::LinkFilter::acars)), "ACARS");
}

TEST_F(MessagesView, SearchFindsFlightsCallsignsLabelMeaningsAndTextInAnyCase) {
  const auto british = file(1, [](auto& m) { m.flight = "BA0012"; m.text = "GATE B24"; });
  // The text has "POS" but not "position rep", so that search can only succeed through the meaning
  // of label 15.
  const auto position = file(2, [](auto& m) { m.label = "15"; m.text = "POS N51W020"; });
  view().reload();
  struct Case {
    const char* query;
    std::vector<QelUuid> found;
  };
  // "baw12" finds flight BA0012, so the airline code is translated and the leading zeros are
  // dropped before comparing. A query of spaces and a line break counts as no search and finds
  // both.
  for (const Case& c : {Case{"baw12", {british.id}}, Case{"gate b", {british.id}}, Case{"position rep", {position.id}},
                        Case{"15", {position.id}}, Case{"  \n", {british.id, position.id}}}) {
    qelChild<QelSearchField>(view(), "searchField")->setText(QString::fromUtf8(c.query));
    EXPECT_EQ(visibleIds(), c.found) << c.query;
  }
  qelChild<QelSearchField>(view(), "searchField")->setText("  ");
  EXPECT_FALSE(view().showsEmptyState());
  // Nothing found: the search-without-results view, which names the search as typed.
  qelChild<QelSearchField>(view(), "searchField")->setText("zulu");
  EXPECT_TRUE(view().showsEmptyState());
  EXPECT_TRUE(view().emptyStateTitle().contains("zulu"));
}

TEST_F(MessagesView, AnAircraftFilterItsBarAndItsEnd) {
  QelWaypoint waypoint;
  waypoint.id = QelUuid::random().text();
  waypoint.created = clock->now();
  // Gives the world a track with this address and the callsign BAW12. The message with flight BA12
  // has no address of its own and is matched to the track by that callsign.
  waypoint.sender = "400ABC";
  waypoint.callsign = "BAW12";
  waypoint.location = QelLocation{51.5, -0.1};
  world->reports().ingest(waypoint, QelWorldSourceName::adsb, source(QelNetworkConfigType::adsbTcp, "Box", 30047));
  const auto matched = file(1, [](auto& m) { m.flight = "BA12"; });
  const auto unmatched = file(2, [](auto& m) { m.flight = "ZZ99"; });
  view().reload();
  ASSERT_EQ(view().visibleMessages().size(), 2u);
  // The closed rows read out the matched mark of the one with a track.
  const auto accessibleText = [this](const QelUuid& id) {
    const auto row = view().model()->rowOf(id);
    return row ? view().model()->index(*row).data(Qt::AccessibleTextRole).toString() : QString();
  };
  EXPECT_TRUE(accessibleText(matched.id).startsWith("From aircraft, ")) << accessibleText(matched.id).toStdString();
  EXPECT_TRUE(accessibleText(matched.id).endsWith(", Matched to an aircraft on the map"));
  EXPECT_FALSE(accessibleText(unmatched.id).contains("Matched"));
  // The panel isn't shown in this test, so isVisible() would be false for the bar in any case.
  // isVisibleTo() asks whether it would appear once the panel does.
  EXPECT_FALSE(qelChild<QWidget>(view(), "aircraftFilterBar")->isVisibleTo(&view()));

  controller->setMessagesFilter(QelMessagesFilter::aircraft("400ABC"));
  EXPECT_EQ(visibleIds(), std::vector<QelUuid>{matched.id});
  EXPECT_TRUE(qelChild<QWidget>(view(), "aircraftFilterBar")->isVisibleTo(&view()));
  // The filter holds an address, but the bar prefers the callsign of the track that has it.
  EXPECT_EQ(qelChild<QLabel>(view(), "aircraftFilterLabel")->text(), "BAW12's messages");
  EXPECT_EQ(qelChild<QLabel>(view(), "aircraftFilterLabel")->textFormat(), Qt::PlainText);
  // With "Unmatched Only" nothing is left: the filters are to blame.
  settings->setBool(QelMessagesView::kUnmatchedOnlyKey, true);
  EXPECT_TRUE(view().showsEmptyState());
  EXPECT_EQ(view().emptyStateTitle(), "None to Show");
  EXPECT_EQ(view().emptyStateDescription(), "The filters hide every message heard in the last hour.");
  settings->setBool(QelMessagesView::kUnmatchedOnlyKey, false);

  // A filter for an aircraft without a track names the id.
  controller->setMessagesFilter(QelMessagesFilter::aircraft("3C6444"));
  EXPECT_EQ(qelChild<QLabel>(view(), "aircraftFilterLabel")->text(), "3C6444's messages");

  // Clears the filter but leaves the panel open, whereas closing from the header below does both.
  qelChild<QelCapsuleButton>(view(), "showAllButton")->click();
  EXPECT_TRUE(controller->messagesFilter().isAll());
  EXPECT_EQ(controller->panel(), Panel::messages);
  controller->setMessagesFilter(QelMessagesFilter::aircraft("400ABC"));
  view().header()->closeRequested();
  EXPECT_EQ(controller->panel(), std::nullopt);
  EXPECT_TRUE(controller->messagesFilter().isAll());
}

TEST_F(MessagesView, OpenRowsStayOpenAcrossReloadsAndActionsLeaveThePanel) {
  // Set before the panel is first built, so the open row starts with its text held back.
  settings->setBool(QelMessageRow::kShowFreeTextKey, false);
  const auto freeText = file(1, [](auto& m) { m.text = "please call ops when on the ground"; });
  file(2);
  // A child widget becomes visible only when its parent is shown, so the host has to be shown as
  // well.
  host.show();
  view().show();
  view().reload();
  view().toggleExpanded(freeText.id);
  QelMessageRow* row = view().openRow(freeText.id);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->summaryText(), "Free text");
  ASSERT_TRUE(row->showTextButton());
  row->showTextButton()->click();
  EXPECT_TRUE(row->revealsText());
  clock->advance(std::chrono::seconds(5));
  view().reload();
  // The same widget, not an equal one: a reload that rebuilt open rows would change this pointer.
  EXPECT_EQ(view().openRow(freeText.id), row);
  EXPECT_TRUE(row->textLabel());
  EXPECT_FALSE(row->textLabel()->acceptRichText());
  // The open row lies over its item in the list.
  const auto index = view().model()->rowOf(freeText.id);
  ASSERT_TRUE(index);
  // visualRect() is in the coordinates of the list's viewport and geometry() in those of the row's
  // parent, so the comparison needs the two to be the same.
  EXPECT_TRUE(view().listView()->visualRect(view().model()->index(*index)).contains(row->geometry()));

  // Closed and opened again, the row still shows the text the user asked for.
  view().toggleExpanded(freeText.id);
  // After closing, no open row is found for the id, so the wish to see the text has to be
  // remembered past the row's closing.
  EXPECT_FALSE(view().openRow(freeText.id));
  view().toggleExpanded(freeText.id);
  EXPECT_TRUE(view().openRow(freeText.id)->revealsText());

  // The panel opens nothing itself: it hands the link to the controller and the panel choice is
  // cleared.
  view().openLink(QUrl("https://example.org/labels"));
  EXPECT_EQ(controller->panel(), std::nullopt);
  EXPECT_EQ(controller->linkToOpen(), QUrl("https://example.org/labels"));
}

// A raw packet of one long token, opened in the shown panel at small, ordinary and large desktop
// fonts: its text runs down the row inside the row's width, the row is as tall as the text, and all
// of it can be selected and copied. Closed, its summary lines stay within the row and end in "…".
TEST_F(MessagesView, ALongTokenWrapsInTheOpenRowAndElidesWhenClosed) {
  std::string token;
  while (token.size() < 245) token += "A1B2C3D4E5/";
  // The piece is 11 characters long, so 22 pieces give 242 and the loop adds one more, 253, which
  // is cut to exactly 245.
  token.resize(245);
  // The application font is shared by the whole process, so it is kept here and put back after the
  // loop.
  const QFont desktop = QApplication::font();
  for (double points : {9.0, 13.0, 16.0}) {
    SCOPED_TRACE(points);
    QFont font = desktop;
    font.setPointSizeF(points);
    // Set before view() builds the panel, so the panel and its rows start out with this font.
    QApplication::setFont(font);
    const auto raw = file(1, [&](auto& m) { m.text = token; });
    host.resize(400, 700);
    host.show();
    view().show();
    view().reload();
    view().toggleExpanded(raw.id);
    QelMessageRow* row = view().openRow(raw.id);
    ASSERT_TRUE(row);
    QelWrapAnywhereLabel* text = row->textLabel();
    ASSERT_TRUE(text);
    // Lets pending layout work finish, so that the sizes read next are final.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();

    // The label may lie several widgets deep, so its corner is converted to the row's coordinates
    // before the two are compared.
    const QRect inRow(text->mapTo(row, QPoint(0, 0)), text->size());
    EXPECT_TRUE(row->rect().contains(inRow)) << "the text at " << inRow.x() << "," << inRow.y() << " "
                                             << inRow.width() << "x" << inRow.height() << " in a row of "
                                             << row->width() << "x" << row->height();
    const QFontMetrics metrics(text->font());
    const int advance = metrics.horizontalAdvance(QString::fromStdString(token));
    ASSERT_GT(text->width(), 0);
    // Without this, a token that fitted on one line would pass the height check below and prove
    // nothing about wrapping.
    EXPECT_GT(advance, text->width()) << "the token is wider than the row at this font";
    // A token of 2000 px in a label 350 px wide gives 5 by integer division, so at least five line
    // spacings are needed; the partly filled sixth line isn't counted.
    EXPECT_GE(text->height(), (advance / text->width()) * metrics.lineSpacing())
        << "a line of " << advance << " px in " << text->width() << " px";
    const auto index = view().model()->rowOf(raw.id);
    ASSERT_TRUE(index);
    EXPECT_TRUE(view().listView()->visualRect(view().model()->index(*index)).contains(row->geometry()));

    if (points == 13.0) qelSaveScreenshot(view(), QStringLiteral("messages_long_token"));
    text->selectAll();
    text->copy();
    // The clipboard must hold the token unchanged, so wrapping may not add breaks or spaces to it.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), token);

    const QelMessageRowHeader header = row->headerButton()->header();
    const QFont summary = QelMessageRowHeader::summaryFont();
    // Half the row's width is a tight limit, chosen so that the token needs more than the two
    // lines allowed and the second must be cut.
    const double width = row->width() / 2.0;
    const QStringList lines = QelWrappedLines::lay(header.summary, summary, width, 2);
    ASSERT_EQ(lines.size(), 2);
    for (const QString& line : lines) EXPECT_LE(QFontMetricsF(summary).horizontalAdvance(line), width) << line.toStdString();
    // Character 0x2026 is the single "…" sign, not three dots.
    EXPECT_TRUE(lines.back().endsWith(QChar(0x2026)));
    view().toggleExpanded(raw.id);
    // Deleting the panel also takes it out of its host, and the null pointer makes view() build a
    // new one under the next font.
    delete panel;
    panel = nullptr;
  }
  QApplication::setFont(desktop);
}

TEST_F(MessagesView, EqualTimesKeepTheStoresOrder) {
  // All three messages have the same time, so sorting by time can't separate them. They differ in
  // what identifies an aircraft: this one has nothing, the next a flight of an unknown airline,
  // and the last a sender's address.
  const auto ground = file(3, [](auto& m) { m.text = "ground"; });
  const auto waiting = file(3, [](auto& m) { m.text = "waiting"; m.flight = "ZZ99"; });
  const auto filed = file(3, [](auto& m) {
    m.text = "filed";
    m.link = QelDatalinkMessage::Link::vdl2;
    m.layers = {"avlc", "acars"};
    m.source = QelDatalinkMessage::AvlcAddress{"4CA7B5", "Aircraft", std::nullopt};
  });
  view().reload();
  // The order expected is the reverse of the filing order above. A sort that shuffled equal times
  // would break it, and rows could then change places between reloads.
  EXPECT_EQ(visibleIds(), (std::vector<QelUuid>{filed.id, waiting.id, ground.id}));
}

}  // namespace messages_view_test
