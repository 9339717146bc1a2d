// The editor sheets: what they open on, how their controls change the draft, the one-at-a-time
// feeds, the receivers found on the network, the ports they refuse, the wheel over their menus
// and sliders, and what Cancel and Save hand back.

#include <gtest/gtest.h>

#include <QtCore/QLocale>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>

#include "app/sources_window/internet_source_editor.h"
#include "app/sources_window/receiver_editor.h"
#include "sources/decoders/source_config_json.h"
#include "tests/app/sources_window/sources_fixtures.h"
#include "tests/support/display_locale_scope.h"
#include "tests/support/find_child.h"
#include "tests/support/wheel_turn.h"
#include "ui/controls/group_box.h"
#include "ui/controls/page_column.h"
#include "ui/controls/row_button_style.h"
#include "ui/controls/settings_text.h"
#include "ui/controls/switch_toggle.h"

namespace source_editors_test {

// Drives the two editor sheets through their real widgets: a test opens a sheet, finds controls by
// object name, types or clicks, then compares the draft, the problem texts and the state of the
// confirm button. Sheets opened by the fixture's helpers append what they save to savedConfigs and
// savedDrafts, which is how a save is told from a cancel. A change of the draft can rebuild the
// form, so a control is usually looked up again after one instead of reusing the old pointer.
// Tests about number formats set the display locale before opening a sheet, and those about real
// keys or the wheel wait for focus first.
class SourceEditors : public ::testing::Test, public QelSourcesWindowFixture {
 protected:
  // Without a config the sheet adds a source; with one it edits that source. The unavailable set
  // names the feeds that may not be added again, and it is empty unless a test is about that rule.
  std::unique_ptr<QelInternetSourceEditor> internetEditor(std::optional<QelNetworkConfig> config,
                                                          std::set<QelInternetFeed> unavailable = {}) {
    // The save callback captures the fixture, so an editor must not outlive it; the tests hold
    // their editors in locals, which go before the fixture does.
    auto editor = std::make_unique<QelInternetSourceEditor>(
        std::move(config), std::move(unavailable), [this](const QelNetworkConfig& saved) { savedConfigs.push_back(saved); },
        context().internetEditor);
    // Shown at once because QWidget::isVisible() is false for every child of a window that is not
    // shown, which would let the checks that something is hidden pass for the wrong reason.
    editor->show();
    return editor;
  }
  std::unique_ptr<QelReceiverEditor> receiverEditor(std::optional<QelReceiver> receiver) {
    // The environment points at the fixture's own bridges and takes its browsers from the shared
    // context, so a test can reach the browser a sheet started through browsers[0] and feed it
    // results.
    QelReceiverEditor::Environment environment{&bridges, context().browsers};
    auto editor = std::make_unique<QelReceiverEditor>(
        std::move(receiver), [this](const QelReceiverDraft& draft) { savedDrafts.push_back(draft); }, environment);
    editor->show();
    return editor;
  }
  // Gives an empty string both when the row is not there and when it has no "value" text, so
  // comparing with a non-empty text also proves that the row exists.
  static QString valueOf(QWidget* root, const QString& row) {
    QWidget* found = find<QWidget>(root, row);
    auto* value = found ? found->findChild<QelSettingsText*>(QStringLiteral("value")) : nullptr;
    return value ? value->text() : QString();
  }

  // One entry for each save, in order, from all the internet sheets of a test. Nothing clears it
  // within a test, so its size counts the saves so far; googletest builds a new fixture for each
  // test.
  std::vector<QelNetworkConfig> savedConfigs;
  std::vector<QelReceiverDraft> savedDrafts;
};

}  // namespace source_editors_test

using source_editors_test::SourceEditors;

// Goes through the choice of the first feed: APRS-IS when it may be added, AIS when APRS-IS is
// taken, and APRS-IS again when every feed is taken, this time with a problem that keeps Add off.
TEST_F(SourceEditors, TheInternetEditorOpensOnAFeedItMayAddAndSaysWhyItCannotSave) {
  auto editor = internetEditor(std::nullopt, {QelInternetFeed::aprsIs});
  EXPECT_EQ(editor->draft().feed, QelInternetFeed::aisStream);
  EXPECT_EQ(editor->windowTitle(), QStringLiteral("Add Internet Source"));
  EXPECT_EQ(qelChild<QPushButton>(editor, "confirmButton")->text(), QStringLiteral("Add"));
  EXPECT_EQ(find<QWidget>(editor.get(), QStringLiteral("centreSection")), nullptr);  // AIS has no range
  EXPECT_FALSE(find<QWidget>(editor.get(), QStringLiteral("problems"))->isVisible());
  // Taking ADS-B away does not move the choice, since APRS-IS is still free. This editor is a
  // temporary and is gone at the end of the statement.
  EXPECT_EQ(internetEditor(std::nullopt, {QelInternetFeed::adsbJson})->draft().feed, QelInternetFeed::aprsIs);

  std::set<QelInternetFeed> all;
  for (const QelInternetFeed feed : kQelInternetFeedAllCases) all.insert(feed);
  // With every feed taken there is nothing to fall back on, so the sheet still opens but has to
  // explain itself: the reason comes first in the list, and the feed rows are disabled along with
  // the button.
  editor = internetEditor(std::nullopt, all);
  EXPECT_EQ(editor->draft().feed, QelInternetFeed::aprsIs);
  ASSERT_FALSE(editor->problems().empty());
  EXPECT_EQ(editor->problems().front(), "There's an APRS-IS source already; Tolvane takes one at a time.");
  EXPECT_FALSE(qelChild<QPushButton>(editor, "confirmButton")->isEnabled());
  for (auto* row : editor->findChildren<QelRowButton*>()) EXPECT_FALSE(row->isEnabled());

  // Editing: one fixed row, "Save", no one-at-a-time message; the id and flags go back unchanged.
  auto stored = source(QelNetworkConfigType::adsbJson, "Planes", 443, false);
  // Both flags go in as false, so a sheet that built the saved source from its fields alone, with
  // the flags at true, would fail the checks after the click.
  stored.visible = false;
  // The feed being edited is in the unavailable set on purpose: the one-at-a-time rule is about
  // adding, and must not stop a source from being saved again over itself.
  editor = internetEditor(stored, {QelInternetFeed::adsbJson});
  EXPECT_EQ(qelChild<QPushButton>(editor, "confirmButton")->text(), QStringLiteral("Save"));
  EXPECT_EQ(editor->findChildren<QelRowButton*>().size(), 0);
  EXPECT_TRUE(editor->problems().empty());
  // click() does nothing on a disabled button, so the one saved config also proves that Save was
  // enabled.
  qelChild<QPushButton>(editor, "confirmButton")->click();
  ASSERT_EQ(savedConfigs.size(), 1u);
  EXPECT_EQ(savedConfigs[0].id, stored.id);
  EXPECT_FALSE(savedConfigs[0].enabled);
  EXPECT_EQ(savedConfigs[0].visible, false);

  editor = internetEditor(std::nullopt);
  // Typed first so that there is a change to lose; the count then stays at the 1 left by the save
  // above.
  find<QLineEdit>(editor.get(), QStringLiteral("Name"))->setText(QStringLiteral("Typed"));
  editor->reject();
  EXPECT_EQ(savedConfigs.size(), 1u);  // Cancel hands back nothing
}

// One sheet goes through all the feeds in turn, so each part starts from what the one before left
// in the draft. The order matters: moving a part changes the state the next one expects.
TEST_F(SourceEditors, FeedControlsWriteTheDraftAndRowsFollowIt) {
  auto editor = internetEditor(std::nullopt);
  // APRS-IS: a host of none of the pool's addresses is one more server entry, chosen.
  auto* server = find<QComboBox>(editor.get(), QStringLiteral("Server"));
  // Six entries is the list without a host of one's own, and index 0 is the host a new APRS-IS
  // draft starts with, rotate.aprs2.net.
  EXPECT_EQ(server->count(), 6);
  EXPECT_EQ(server->currentIndex(), 0);
  // This differs from the first entry's host only in upper case and still becomes a seventh entry:
  // the match is by exact text, so what was typed is never swapped for the list's spelling.
  find<QLineEdit>(editor.get(), QStringLiteral("Host"))->setText(QStringLiteral("ROTATE.aprs2.net"));
  server = find<QComboBox>(editor.get(), QStringLiteral("Server"));
  ASSERT_EQ(server->count(), 7);
  EXPECT_EQ(server->currentText(), QStringLiteral("ROTATE.aprs2.net"));
  // activated is the signal QComboBox sends when the user picks an entry, even the current one,
  // while setCurrentIndex alone would not send it. Index 6 is the added entry and keeps the host
  // as typed.
  Q_EMIT server->activated(6);
  EXPECT_EQ(editor->draft().host, "ROTATE.aprs2.net");
  // Index 2 is a host of the pool. Once the draft holds it, the extra entry has no reason to stay,
  // so the menu is back from 7 entries to 6.
  Q_EMIT server->activated(2);
  EXPECT_EQ(editor->draft().host, "euro.aprs2.net");
  EXPECT_EQ(find<QComboBox>(editor.get(), QStringLiteral("Server"))->count(), 6);

  // A range shows clamped and is stored only when the slider moves.
  QelInternetDraft draft = editor->draft();
  auto* slider = find<QSlider>(editor.get(), QStringLiteral("Range"));
  auto* rangeValue = slider->parentWidget()->findChild<QLabel*>();
  EXPECT_EQ(rangeValue->text(), QStringLiteral("100 km"));
  // The slider does not count in kilometres: position 25 stores a radius of 250 and shows "250
  // km".
  slider->setValue(25);
  EXPECT_EQ(editor->draft().options.radiusKm, 250);
  EXPECT_EQ(rangeValue->text(), QStringLiteral("250 km"));

  // Choosing the selected kind again resets its fields, not the centre texts or the record switch.
  Q_EMIT find<QComboBox>(editor.get(), QStringLiteral("Centre"))->activated(1);
  find<QLineEdit>(editor.get(), QStringLiteral("Latitude"))->setText(QStringLiteral("33.7"));
  find<QelSwitchToggle>(editor.get(), QStringLiteral("Record in History"))->click();
  // At this point the host is euro.aprs2.net, the radius 250 and the centre a typed one. The click
  // takes these back to rotate.aprs2.net, 100 and followsMe, while the latitude text "33.7" and
  // the switched-off recording stay.
  find<QelRowButton>(editor.get(), QStringLiteral("feed:aprsIs"))->click();
  EXPECT_EQ(editor->draft().host, "rotate.aprs2.net");
  EXPECT_EQ(editor->draft().options.radiusKm, 100);
  EXPECT_TRUE(editor->draft().followsMe);
  EXPECT_EQ(editor->draft().latitude, "33.7");
  EXPECT_FALSE(editor->draft().recordsHistory);
  EXPECT_NE(find<QWidget>(editor.get(), QStringLiteral("centreSection")), nullptr);

  // AIS: typing a server of one's own leaves the preset; choosing the preset puts it back.
  find<QelRowButton>(editor.get(), QStringLiteral("feed:aisStream"))->click();
  EXPECT_EQ(find<QComboBox>(editor.get(), QStringLiteral("Stream"))->currentIndex(), 0);
  // A port other than the preset's is enough to make the service "custom", and the menu follows to
  // entry 1 without being touched.
  find<QLineEdit>(editor.get(), QStringLiteral("Port"))->setText(QStringLiteral("563"));
  EXPECT_EQ(editor->draft().options.service, "custom");
  EXPECT_EQ(find<QComboBox>(editor.get(), QStringLiteral("Stream"))->currentIndex(), 1);
  // Choosing the feed again resets its fields, so the preset is back before the next step.
  editor->chooseFeed(QelInternetFeed::aisStream);
  find<QLineEdit>(editor.get(), QStringLiteral("Name"))->setText(QStringLiteral("Mine"));
  // Picking the preset writes its name too, over a name the user typed. The signal matters here
  // even if entry 0 is already the current one.
  Q_EMIT find<QComboBox>(editor.get(), QStringLiteral("Stream"))->activated(0);
  EXPECT_EQ(editor->draft().name, "Norwegian Coastal Administration");

  // ADS-B: the URL row comes with the custom service and stays in the draft when it goes.
  editor->chooseFeed(QelInternetFeed::adsbJson);
  EXPECT_EQ(find<QLineEdit>(editor.get(), QStringLiteral("URL")), nullptr);
  EXPECT_EQ(valueOf(editor.get(), QStringLiteral("Asks")), QStringLiteral("Every 20 s in view, every minute after 30 min"));
  Q_EMIT find<QComboBox>(editor.get(), QStringLiteral("Service"))->activated(1);
  find<QLineEdit>(editor.get(), QStringLiteral("URL"))->setText(QStringLiteral("https://x.org/{lat}"));
  EXPECT_EQ(editor->problems(), std::vector<std::string>{"The URL needs {lat} and {lon} where the centre goes, and "
                                                         "{radius} for the range in nautical miles."});
  EXPECT_FALSE(qelChild<QPushButton>(editor, "confirmButton")->isEnabled());
  EXPECT_TRUE(find<QWidget>(editor.get(), QStringLiteral("problems"))->isVisible());
  // Back on the built-in service the incomplete URL is still in the draft but plays no part, so it
  // must not count as a problem: Add is enabled again although the text is unchanged.
  Q_EMIT find<QComboBox>(editor.get(), QStringLiteral("Service"))->activated(0);
  EXPECT_EQ(find<QLineEdit>(editor.get(), QStringLiteral("URL")), nullptr);
  EXPECT_EQ(editor->draft().options.url, "https://x.org/{lat}");
  EXPECT_TRUE(qelChild<QPushButton>(editor, "confirmButton")->isEnabled());
  qelSaveScreenshot(*editor, QStringLiteral("internet_source_editor"));

  // OGN: showing the section makes this install's login name.
  EXPECT_FALSE(settings->contains(QStringLiteral("ognCallsign")));
  // The setting was checked to be absent just before, so finding it afterwards shows that opening
  // this section is what created it. The row must then show the stored name and not another one
  // made for display.
  editor->chooseFeed(QelInternetFeed::ogn);
  const auto name = settings->utf8String(QStringLiteral("ognCallsign"));
  ASSERT_TRUE(name);
  EXPECT_EQ(valueOf(editor.get(), QStringLiteral("Logs In As")), QString::fromStdString(*name));
  EXPECT_EQ(valueOf(editor.get(), QStringLiteral("Device Database")), QStringLiteral("Downloads when the source starts"));
}

// Stands in for both sides of the route names: a lookup that knows only the address in cachedFor,
// and a download that ends when the test calls finish. That makes each state of the row, from not
// downloaded to failed to done, something the test can stop at and read.
TEST_F(SourceEditors, TheTransitFeedPickerFollowsTheUrlAndTheRouteNamesDownload) {
  // The address whose names count as downloaded. While it is empty, no address compares equal to
  // it, so the lookup finds nothing for any of them.
  std::optional<std::string> cachedFor;
  std::function<void(std::optional<std::string>)> finish;
  // Works on a copy of the context, so the two replaced functions apply to this editor alone.
  QelSourcesContext shared = context();
  shared.internetEditor.routeNames = [&](const std::string& url) -> std::optional<QelInternetSourceEditor::RouteNames> {
    if (url != cachedFor) return std::nullopt;
    // The 120 and 4500 come back at the end of the test as the routes and trips in the status
    // text.
    return QelInternetSourceEditor::RouteNames{QelDate::fromUnixSeconds(1'750'000'000), 120, 4500};
  };
  shared.internetEditor.downloadRouteNames = [&](const std::string& url, bool allowsExpensive,
                                                 std::function<void(std::optional<std::string>)> done) {
    // The field holds this address with a space at each end, so the comparison also shows that the
    // download is asked for the trimmed text.
    EXPECT_EQ(url, "https://x.org/static.zip");
    EXPECT_TRUE(allowsExpensive);
    // The url and done arguments are copied because this closure runs after the download call has
    // returned; capturing them by reference would leave it with dead references. On success
    // cachedFor is set before done is called, so a row that refreshes inside done already finds
    // the names.
    finish = [&, url, done](std::optional<std::string> error) {
      if (!error) cachedFor = url;
      done(error);
    };
  };
  // Declared after cachedFor and finish, so it is destroyed before the variables its functions
  // refer to. The save callback is empty, which is fine because this test never confirms the
  // sheet.
  QelInternetSourceEditor editor(std::nullopt, {}, {}, shared.internetEditor);
  editor.show();
  editor.chooseFeed(QelInternetFeed::gtfsRealtime);
  Q_EMIT find<QComboBox>(&editor, QStringLiteral("Feed"))->activated(0);
  EXPECT_EQ(editor.draft().name, "Atlanta transit (itsmarta.com)");
  Q_EMIT find<QComboBox>(&editor, QStringLiteral("Feed"))->activated(1);
  EXPECT_EQ(editor.draft().options.service, "custom");
  EXPECT_EQ(find<QComboBox>(&editor, QStringLiteral("Feed"))->currentIndex(), 0);  // the URL is still the preset's
  // With another URL in the field the menu moves to entry 1: the entry shown is worked out from
  // the address, not from the service value, which was "custom" already.
  find<QLineEdit>(&editor, QStringLiteral("Vehicle Positions"))->setText(QStringLiteral("https://x.org/vehicles.pb"));
  EXPECT_EQ(find<QComboBox>(&editor, QStringLiteral("Feed"))->currentIndex(), 1);

  find<QLineEdit>(&editor, QStringLiteral("Static GTFS"))->setText(QStringLiteral("http://x.org/static.zip"));
  EXPECT_EQ(find<QWidget>(&editor, QStringLiteral("Route Names")), nullptr);
  // Typing the address that brings the Route Names row rebuilds the form under the cursor: the
  // field of the new form takes the focus, its cursor where it was.
  editor.activateWindow();
  auto* typed = find<QLineEdit>(&editor, QStringLiteral("Static GTFS"));
  // A single space is left in the field so that there is text after the cursor. It makes the
  // cursor check below meaningful: a cursor simply put at the end would land on 26, not 25.
  typed->setText(QStringLiteral(" "));
  typed->setFocus();
  ASSERT_TRUE(qelProcessEventsUntil([&] { return QApplication::focusWidget() == typed; }, 5));
  typed->setCursorPosition(0);
  // Inserts 25 characters, a space and the 24 of the address, in front of the space that is
  // already there. This one call both changes the text and brings the row, so the form is rebuilt
  // while the old field has the focus.
  typed->insert(QStringLiteral(" https://x.org/static.zip"));
  auto* retyped = find<QLineEdit>(&editor, QStringLiteral("Static GTFS"));
  ASSERT_NE(retyped, typed);
  EXPECT_EQ(QApplication::focusWidget(), retyped);
  EXPECT_EQ(retyped->text(), QStringLiteral(" https://x.org/static.zip "));
  EXPECT_EQ(retyped->cursorPosition(), 25);
  QWidget* row = find<QWidget>(&editor, QStringLiteral("Route Names"));
  ASSERT_NE(row, nullptr);
  // The label and the button are looked up once and read through all the states that follow, so
  // the row has to update them in place; replacing them would leave these pointers stale.
  auto* status = row->findChild<QLabel*>(QStringLiteral("status"));
  auto* button = row->findChild<QPushButton*>(QStringLiteral("download"));
  EXPECT_EQ(status->text(), QStringLiteral("Not downloaded yet"));
  EXPECT_EQ(button->text(), QStringLiteral("Download"));
  button->click();
  EXPECT_EQ(status->text(), QStringLiteral("Downloading\u2026"));
  EXPECT_FALSE(button->isEnabled());
  // A failure leaves cachedFor empty and must give the button back, otherwise the user could not
  // try again.
  finish(std::string("The server said 404."));
  EXPECT_EQ(status->text(), QStringLiteral("Couldn't download: The server said 404."));
  EXPECT_TRUE(button->isEnabled());
  // The second click starts a new download and replaces finish, so the call after it ends this
  // attempt and not the failed one.
  button->click();
  finish(std::nullopt);
  // Only the end of the text is compared, because what stands before it is not fixed here; the
  // counts are.
  EXPECT_TRUE(status->text().endsWith(QStringLiteral(" \u00B7 120 routes, 4500 trips")));
  EXPECT_EQ(button->text(), QStringLiteral("Update"));
}

TEST_F(SourceEditors, TheReceiverEditorOpensOnANewNetworkReceiverAndBrowsesOnlyWhileAdding) {
  auto editor = receiverEditor(std::nullopt);
  // Asserted because the lines after it index browsers[0]. The sheet starts its browser by itself
  // on opening, and only once.
  ASSERT_EQ(browsers.size(), 1u);
  EXPECT_EQ(browsers[0]->begins, 1);
  EXPECT_EQ(editor->windowTitle(), QStringLiteral("Add Receiver"));
  EXPECT_TRUE(find<QPushButton>(editor.get(), QStringLiteral("Network"))->isChecked());
  EXPECT_EQ(editor->portsSummary(editor->draft()), QStringLiteral("Standard"));
  // Add is off because a network receiver needs a host, and a new draft has none.
  EXPECT_FALSE(qelChild<QPushButton>(editor, "confirmButton")->isEnabled());
  for (const char* title : {"ADS-B", "Remote ID", "APRS", "GPS"})
    EXPECT_TRUE(find<QelSwitchToggle>(editor.get(), QString::fromLatin1(title))->isChecked()) << title;
  EXPECT_NE(find<QWidget>(editor.get(), QStringLiteral("looking")), nullptr);

  // A receiver found on the network fills host, name, ports and administration port.
  QelReceiverBrowser::Receiver found{"Roof", "Roof", "roof.local", {{QelFeed::ais, 5011}, {QelFeed::adsb, 30005}}, 30100};
  // Delivers the result as if it had just been found. With something to list, the "looking" row
  // has to go.
  browsers[0]->setReceivers({found});
  EXPECT_EQ(find<QWidget>(editor.get(), QStringLiteral("looking")), nullptr);
  find<QLineEdit>(editor.get(), QStringLiteral("Name"))->setText(QStringLiteral("Mine"));
  // The name was typed before the row was chosen, so "Mine" stays while the host and the ports are
  // taken over. The found receiver's AIS port is stored as well, but finding a port does not
  // switch its feed on.
  find<QelRowButton>(editor.get(), QStringLiteral("found:Roof"))->click();
  EXPECT_EQ(editor->draft().host, "roof.local");
  EXPECT_EQ(editor->draft().name, "Mine");
  EXPECT_EQ(editor->draft().feeds.at(QelFeed::adsb), (QelReceiverDraft::Entry{true, 30005}));
  EXPECT_EQ(editor->draft().feeds.at(QelFeed::ais), (QelReceiverDraft::Entry{false, 5011}));  // still off
  EXPECT_FALSE(editor->draft().adminPort);  // the standard one is none
  // isVisibleTo asks whether the widget would show if the sheet did, so the answer does not depend
  // on the state of the window itself.
  EXPECT_TRUE(find<QWidget>(editor.get(), QStringLiteral("checkmark"))->isVisibleTo(editor.get()));
  // The ADS-B port went from its standard 30047 to 30005, which is the one change counted; the AIS
  // entry, still off, adds none.
  EXPECT_EQ(QelReceiverEditor::portsSummary(editor->draft()), QStringLiteral("1 changed"));
  found.adminPort = 30200;
  browsers[0]->setReceivers({found});
  // 30100 was the standard port and was stored as none; 30200 is not, so this time the draft keeps
  // the number.
  find<QelRowButton>(editor.get(), QStringLiteral("found:Roof"))->click();
  EXPECT_EQ(editor->draft().adminPort, 30200);
  // The mark goes as soon as the host is no longer exactly the found one, and a difference in
  // upper case is enough for that.
  find<QLineEdit>(editor.get(), QStringLiteral("Host"))->setText(QStringLiteral("ROOF.local"));
  EXPECT_FALSE(find<QWidget>(editor.get(), QStringLiteral("checkmark"))->isVisibleTo(editor.get()));

  // Bluetooth: no device yet reads "Choose…"; the host plays no part then.
  find<QPushButton>(editor.get(), QStringLiteral("Bluetooth"))->click();
  EXPECT_EQ(find<QLabel>(editor.get(), QStringLiteral("value"))->text(), QStringLiteral("Choose\u2026"));
  // The host is still filled in, but a Bluetooth receiver is complete only with a device, so Add
  // has to go off here and come back with the switch to Network.
  EXPECT_FALSE(qelChild<QPushButton>(editor, "confirmButton")->isEnabled());
  find<QPushButton>(editor.get(), QStringLiteral("Network"))->click();
  EXPECT_EQ(editor->draft().host, "ROOF.local");  // kept across the switch
  EXPECT_TRUE(qelChild<QPushButton>(editor, "confirmButton")->isEnabled());
  qelSaveScreenshot(*editor, QStringLiteral("receiver_editor"));

  // Cancelling has to stop the search at once: the editor object still exists when ends is read,
  // so leaving it to the destructor would fail the check.
  editor->reject();
  EXPECT_EQ(browsers[0]->ends, 1);
  EXPECT_TRUE(savedDrafts.empty());
}

TEST_F(SourceEditors, TheReceiverEditorSaysWhenReceiversCannotBeLookedFor) {
  auto editor = receiverEditor(std::nullopt);
  ASSERT_EQ(browsers.size(), 1u);
  // The reason takes the place of the "looking" row, so the sheet never claims to search when it
  // cannot.
  browsers[0]->setUnavailable("No discovery here.");
  EXPECT_EQ(find<QWidget>(editor.get(), QStringLiteral("looking")), nullptr);
  EXPECT_EQ(find<QLabel>(editor.get(), QStringLiteral("browserUnavailable"))->text(), QStringLiteral("No discovery here."));
  // Plain text keeps QLabel from guessing the format: a message that happened to contain markup
  // would otherwise be rendered instead of shown as it is.
  EXPECT_EQ(find<QLabel>(editor.get(), QStringLiteral("browserUnavailable"))->textFormat(), Qt::PlainText);
}

// Follows one port field through a value that is too low, one that is too high, one that is no
// number and a good one, with the Ports section open and closed, since that decides where the
// problem is shown.
TEST_F(SourceEditors, AReceiverPortOutsideOneTo65535KeepsSaveOffAndSaysWhy) {
  auto editor = receiverEditor(std::nullopt);
  find<QLineEdit>(editor.get(), QStringLiteral("Host"))->setText(QStringLiteral(" pi.local "));
  EXPECT_TRUE(qelChild<QPushButton>(editor, "confirmButton")->isEnabled());
  find<QelRowButton>(editor.get(), QStringLiteral("Ports"))->click();
  ASSERT_TRUE(editor->showsPorts());
  auto* port = find<QLineEdit>(editor.get(), QStringLiteral("port:adsb"));
  ASSERT_NE(port, nullptr);
  // Zero is a whole number, so it is taken into the draft and refused there by its range. That
  // differs from text which is no number at all, which never reaches the draft.
  port->setText(QStringLiteral("0"));
  EXPECT_FALSE(qelChild<QPushButton>(editor, "confirmButton")->isEnabled());
  EXPECT_EQ(editor->problems(), std::vector<std::string>{"The ADS-B port must be from 1 to 65535."});
  // Said and marked at the field, not at the bottom of the sheet.
  QWidget* atField = find<QWidget>(editor.get(), QStringLiteral("portProblem:adsb"));
  ASSERT_NE(atField, nullptr);
  EXPECT_TRUE(atField->isVisibleTo(editor.get()));
  EXPECT_EQ(atField->findChild<QLabel*>()->text(), QStringLiteral("The ADS-B port must be from 1 to 65535."));
  // The field is looked up by name again, as the change of text may have replaced it. The
  // "invalid" property is the mark on the field.
  EXPECT_TRUE(find<QLineEdit>(editor.get(), QStringLiteral("port:adsb"))->property("invalid").toBool());
  EXPECT_FALSE(find<QWidget>(editor.get(), QStringLiteral("problems"))->isVisibleTo(editor.get()));
  find<QLineEdit>(editor.get(), QStringLiteral("port:adsb"))->setText(QStringLiteral("70000"));
  EXPECT_FALSE(qelChild<QPushButton>(editor, "confirmButton")->isEnabled());
  // Folded away, the ports say it at the bottom instead.
  find<QelRowButton>(editor.get(), QStringLiteral("Ports"))->click();
  EXPECT_TRUE(find<QWidget>(editor.get(), QStringLiteral("problems"))->isVisibleTo(editor.get()));
  find<QelRowButton>(editor.get(), QStringLiteral("Ports"))->click();
  find<QLineEdit>(editor.get(), QStringLiteral("port:adsb"))->setText(QStringLiteral("3o"));  // no number: unchanged
  // The draft holds on to 70000, the last whole number typed, although it could not be saved: an
  // out-of-range number is stored and reported, not dropped.
  EXPECT_EQ(editor->draft().feeds.at(QelFeed::adsb).port, 70000);
  find<QLineEdit>(editor.get(), QStringLiteral("port:adsb"))->setText(QStringLiteral("30005"));
  EXPECT_TRUE(qelChild<QPushButton>(editor, "confirmButton")->isEnabled());
  EXPECT_FALSE(find<QWidget>(editor.get(), QStringLiteral("problems"))->isVisible());
  EXPECT_FALSE(find<QWidget>(editor.get(), QStringLiteral("portProblem:adsb"))->isVisible());
  EXPECT_FALSE(find<QLineEdit>(editor.get(), QStringLiteral("port:adsb"))->property("invalid").toBool());

  // With a blank name the host, as typed, becomes it.
  qelChild<QPushButton>(editor, "confirmButton")->click();
  // The spaces typed around the host end up in the name too, which shows that it is copied and not
  // trimmed.
  ASSERT_EQ(savedDrafts.size(), 1u);
  EXPECT_EQ(savedDrafts[0].name, " pi.local ");
  EXPECT_EQ(savedDrafts[0].feeds.at(QelFeed::adsb).port, 30005);

  // A Bluetooth draft with a blank name and no device name is a "Bluetooth Receiver".
  auto ble = receiverEditor(std::nullopt);
  ble->setBluetooth(true);
  ble->chooseDevice({QelUuid::random(), "", true});
  qelChild<QPushButton>(ble, "confirmButton")->click();
  // Both sheets of this test save into the same vector, so the Bluetooth draft is the second
  // entry.
  ASSERT_EQ(savedDrafts.size(), 2u);
  EXPECT_EQ(savedDrafts[1].name, "Bluetooth Receiver");
}

TEST_F(SourceEditors, AnInternetSourcePortThatCannotBeUsedIsMarkedAndSaidAtItsField) {
  const QString range = QStringLiteral("The port must be from 1 to 65535.");
  const QString ognFullFeed =
      QStringLiteral("Port 10152 is OGN's unfiltered full feed, which isn't for apps. Use the filtered port, 14580.");
  // Covers both sides of the range with 0 and 65536, text that is no number, and a port that is in
  // range but refused for OGN alone. The last row has spaces around a good port and must pass.
  const struct {
    QelInternetFeed feed;
    const char* typed;
    std::optional<QString> said;  // nothing: the port is fine
  } cases[] = {
      {QelInternetFeed::aprsIs, "0", range},
      {QelInternetFeed::aprsIs, "65536", range},
      {QelInternetFeed::aisStream, "30x", QStringLiteral("Enter the port as a number.")},
      {QelInternetFeed::ogn, "10152", ognFullFeed},
      {QelInternetFeed::ogn, " 14580 ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    auto editor = internetEditor(std::nullopt);
    editor->chooseFeed(c.feed);
    // The problem row is named after its feed, such as "portProblem:aprsIs", so the name has to be
    // built anew for each case.
    const QString name = QStringLiteral("portProblem:") + QString::fromStdString(std::string(qelToString(c.feed)));
    ASSERT_NE(find<QWidget>(editor.get(), name), nullptr);
    EXPECT_FALSE(find<QWidget>(editor.get(), name)->isVisibleTo(editor.get()));  // the feed's own port is fine
    find<QLineEdit>(editor.get(), QStringLiteral("Port"))->setText(QString::fromLatin1(c.typed));
    QWidget* atField = find<QWidget>(editor.get(), name);
    auto* port = find<QLineEdit>(editor.get(), QStringLiteral("Port"));
    // The button, the row and the mark all hang on the same condition: with a reason, Add is off
    // and both are shown; without one, Add is on and neither is.
    EXPECT_EQ(qelChild<QPushButton>(editor, "confirmButton")->isEnabled(), !c.said);
    EXPECT_EQ(atField->isVisibleTo(editor.get()), c.said.has_value());
    EXPECT_EQ(port->property("invalid").toBool(), c.said.has_value());
    if (c.said) {
      EXPECT_EQ(atField->findChild<QLabel*>()->text(), *c.said);
    }
    // Said once, at the field: the bottom of the sheet keeps to what no row says.
    EXPECT_FALSE(find<QWidget>(editor.get(), QStringLiteral("problems"))->isVisibleTo(editor.get()));
  }

  // Put right, the mark and the reason go; a problem of another field is still said at the bottom.
  auto editor = internetEditor(std::nullopt);
  // Makes two problems at once: the port's is shown at its field, so the list at the bottom is
  // visible only because of the empty host.
  find<QLineEdit>(editor.get(), QStringLiteral("Port"))->setText(QStringLiteral("0"));
  find<QLineEdit>(editor.get(), QStringLiteral("Host"))->setText(QString());
  EXPECT_TRUE(find<QWidget>(editor.get(), QStringLiteral("problems"))->isVisibleTo(editor.get()));
  // The picture shows the marked field with its reason, in both appearances.
  const QPalette light = QApplication::palette();
  for (const bool dark : {false, true}) {
    if (dark) QApplication::setPalette(qelDarkTestPalette());
    // A few passes of the event loop let the change of palette and the layout take effect before
    // the scrolling and the picture.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    if (auto* scroll = editor->findChild<QScrollArea*>())
      scroll->ensureWidgetVisible(find<QWidget>(editor.get(), QStringLiteral("portProblem:aprsIs")));
    qelSaveScreenshot(*editor, dark ? QStringLiteral("internet_source_editor_port_dark")
                                    : QStringLiteral("internet_source_editor_port"));
  }
  QApplication::setPalette(light);
  find<QLineEdit>(editor.get(), QStringLiteral("Port"))->setText(QStringLiteral("14580"));
  EXPECT_FALSE(find<QWidget>(editor.get(), QStringLiteral("portProblem:aprsIs"))->isVisibleTo(editor.get()));
  EXPECT_FALSE(find<QLineEdit>(editor.get(), QStringLiteral("Port"))->property("invalid").toBool());
  // With the port right again, the host's problem is the only one left, which shows that
  // correcting one field does not clear another's.
  EXPECT_EQ(editor->problems(), std::vector<std::string>{"Enter the server's name or address."});
}

TEST_F(SourceEditors, NumbersTypedWithTheUsersSeparatorOrAPointAreTakenAndABadOneIsSaidAtItsField) {
  const QLocale german(QLocale::German, QLocale::Germany);
  // Each text has one expected value for each locale. "51,16" is 51.16 in German and refused in C,
  // while "51.16" is read in both. "1.234,5" is refused even in German: a grouping mark is not
  // accepted in a coordinate.
  const struct {
    const char* typed;
    std::optional<double> inGerman;  // nothing: marked at the field
    std::optional<double> inC;
  } coordinates[] = {
      {"51,16", 51.16, std::nullopt}, {"51.16", 51.16, 51.16},         {"-0,5", -0.5, std::nullopt},
      {" -0.5 ", -0.5, -0.5},         {"1.234,5", std::nullopt, std::nullopt}, {"51,1,6", std::nullopt, std::nullopt},
      {"abc", std::nullopt, std::nullopt}, {"95", std::nullopt, std::nullopt},  // beyond ±90 only for the latitude
  };
  for (const bool inGerman : {true, false}) {
    // Made before any sheet of this pass is opened, so the fields, the messages and the parsing
    // all see the same locale.
    const QelDisplayLocaleScope scope(inGerman ? german : QLocale::c());
    for (const QString& field : {QStringLiteral("Latitude"), QStringLiteral("Longitude")}) {
      for (const auto& c : coordinates) {
        SCOPED_TRACE((inGerman ? "de_DE " : "C ") + field.toStdString() + " \"" + c.typed + "\"");
        auto editor = internetEditor(std::nullopt);
        Q_EMIT find<QComboBox>(editor.get(), QStringLiteral("Centre"))->activated(1);
        const bool latitude = field == QStringLiteral("Latitude");
        // The other coordinate always gets a good value. fixedCentre() gives a centre only when
        // both can be read, so without this it would be empty in every case and say nothing about
        // the field under test.
        find<QLineEdit>(editor.get(), latitude ? QStringLiteral("Longitude") : QStringLiteral("Latitude"))
            ->setText(QStringLiteral("10"));
        auto* edit = find<QLineEdit>(editor.get(), field);
        edit->setText(QString::fromLatin1(c.typed));
        std::optional<double> expected = inGerman ? c.inGerman : c.inC;
        // The table marks 95 as refused, which holds for a latitude, limited to 90. A longitude
        // may go to 180, so there the same text is a good 95.
        if (std::string_view(c.typed) == "95" && !latitude) expected = 95;
        const auto centre = editor->draft().fixedCentre();
        // The pair is latitude first, longitude second. Both sides are optional, so a refused text
        // is checked as well: no centre has to match no expected value.
        EXPECT_EQ(centre ? std::optional(latitude ? centre->first : centre->second) : std::nullopt, expected);
        QWidget* atField = find<QWidget>(editor.get(), QStringLiteral("problem:") + field);
        ASSERT_NE(atField, nullptr);
        EXPECT_EQ(atField->isVisibleTo(editor.get()), !expected);
        EXPECT_EQ(edit->property("invalid").toBool(), !expected);
        // The reason names the range and shows the user's own separator beside the point.
        if (!expected) {
          EXPECT_EQ(atField->findChild<QLabel*>()->text(),
                    latitude ? (inGerman ? QStringLiteral("Enter the latitude as a number from -90 to 90, such as "
                                                          "33,749 or 33.749.")
                                         : QStringLiteral("Enter the latitude as a number from -90 to 90, such as "
                                                          "33.749."))
                             : (inGerman ? QStringLiteral("Enter the longitude as a number from -180 to 180, such "
                                                          "as -84,388 or -84.388.")
                                         : QStringLiteral("Enter the longitude as a number from -180 to 180, such "
                                                          "as -84.388.")));
        }
        // Said at the field only; Add waits for it.
        EXPECT_FALSE(find<QWidget>(editor.get(), QStringLiteral("problems"))->isVisibleTo(editor.get()));
        // As the other field is good, this one alone decides whether Add is enabled.
        EXPECT_EQ(qelChild<QPushButton>(editor, "confirmButton")->isEnabled(), expected.has_value());
      }
    }
  }

  // Stored as a number, never in the locale's form; shown again with the point, which every
  // locale reads. A field not typed yet is not marked: the sentence at the foot says what is missing.
  const QelDisplayLocaleScope scope(german);
  auto editor = internetEditor(std::nullopt);
  Q_EMIT find<QComboBox>(editor.get(), QStringLiteral("Centre"))->activated(1);
  EXPECT_EQ(find<QLineEdit>(editor.get(), QStringLiteral("Latitude"))->placeholderText(), QStringLiteral("33,749"));
  EXPECT_FALSE(find<QLineEdit>(editor.get(), QStringLiteral("Latitude"))->property("invalid").toBool());
  EXPECT_EQ(editor->problems(), std::vector<std::string>{std::string(QelInternetDraft::centreProblem())});
  EXPECT_TRUE(find<QWidget>(editor.get(), QStringLiteral("problems"))->isVisibleTo(editor.get()));
  find<QLineEdit>(editor.get(), QStringLiteral("Latitude"))->setText(QStringLiteral("51,16"));
  find<QLineEdit>(editor.get(), QStringLiteral("Longitude"))->setText(QStringLiteral("-0,5"));
  // A semicolon is a separator in neither form, so the longitude turns from good to marked; the
  // picture then shows one good field beside one bad one. The text is put right again before the
  // save.
  find<QLineEdit>(editor.get(), QStringLiteral("Longitude"))->setText(QStringLiteral("-0;5"));
  if (auto* scroll = editor->findChild<QScrollArea*>())
    scroll->ensureWidgetVisible(find<QWidget>(editor.get(), QStringLiteral("centreSection")));
  qelSaveScreenshot(*editor, QStringLiteral("internet_source_editor_comma_centre"));
  find<QLineEdit>(editor.get(), QStringLiteral("Longitude"))->setText(QStringLiteral("-0,5"));
  qelChild<QPushButton>(editor, "confirmButton")->click();
  ASSERT_EQ(savedConfigs.size(), 1u);
  // The check is on the written text and not on the parsed value, because a comma in the JSON
  // would be the fault to catch and only the text shows it.
  const std::string json = qelNetworkConfigToJson(savedConfigs[0]).jsonText();
  EXPECT_NE(json.find(R"("latitude":51.16)"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("longitude":-0.5)"), std::string::npos) << json;
  // Opened while the German locale is still set: the field must show "51.16" with a point and read
  // it back without a problem.
  auto again = internetEditor(savedConfigs[0]);
  EXPECT_EQ(find<QLineEdit>(again.get(), QStringLiteral("Latitude"))->text(), QStringLiteral("51.16"));
  EXPECT_TRUE(again->problems().empty());
}

// A port is stricter than a coordinate: "14.580" is how German groups 14580, and "14,580" is the
// same with a comma, yet both are refused under both locales instead of being read as 14580 or as
// a fraction.
TEST_F(SourceEditors, PortsTypedInEitherLocaleAreWholeNumbersWithoutGrouping) {
  const struct {
    const char* typed;
    std::optional<int64_t> port;  // nothing: not taken, said at the field
  } cases[] = {{"14580", 14580}, {" 14580 ", 14580}, {"14.580", std::nullopt}, {"14,580", std::nullopt},
               {"145,8", std::nullopt}, {"abc", std::nullopt}};
  for (const QLocale& locale : {QLocale(QLocale::German, QLocale::Germany), QLocale::c()}) {
    const QelDisplayLocaleScope scope(locale);
    for (const auto& c : cases) {
      SCOPED_TRACE(locale.name().toStdString() + " \"" + c.typed + "\"");
      auto internet = internetEditor(std::nullopt);
      find<QLineEdit>(internet.get(), QStringLiteral("Port"))->setText(QString::fromLatin1(c.typed));
      // The two drafts differ here: the internet draft keeps the port as typed and wholeNumber
      // reads it, while the receiver draft holds a number and so has to keep an earlier one when
      // the text cannot be read.
      EXPECT_EQ(QelInternetDraft::wholeNumber(internet->draft().port), c.port);
      EXPECT_EQ(find<QLineEdit>(internet.get(), QStringLiteral("Port"))->property("invalid").toBool(), !c.port);

      auto receiver = receiverEditor(std::nullopt);
      find<QelRowButton>(receiver.get(), QStringLiteral("Ports"))->click();
      auto* port = find<QLineEdit>(receiver.get(), QStringLiteral("port:adsb"));
      port->setText(QString::fromLatin1(c.typed));
      // 30047 is the ADS-B port a new receiver starts with, so for a refused text it is what the
      // draft still holds, and the message names it.
      EXPECT_EQ(receiver->draft().feeds.at(QelFeed::adsb).port, c.port.value_or(30047));
      QWidget* atField = find<QWidget>(receiver.get(), QStringLiteral("portProblem:adsb"));
      EXPECT_EQ(port->property("invalid").toBool(), !c.port);
      EXPECT_EQ(atField->isVisibleTo(receiver.get()), !c.port);
      if (!c.port) {
        EXPECT_EQ(atField->findChild<QLabel*>()->text(),
                  QStringLiteral("Enter the ADS-B port as a whole number; until then it stays 30047."));
      }
      if (locale.language() == QLocale::German && std::string_view(c.typed) == "14.580") {
        if (auto* scroll = receiver->findChild<QScrollArea*>()) scroll->ensureWidgetVisible(atField);
        qelSaveScreenshot(*receiver, QStringLiteral("receiver_editor_port_not_taken"));
      }
      // Leaving the field shows the port it keeps, unmarked.
      Q_EMIT port->editingFinished();
      EXPECT_EQ(port->text(), c.port ? QStringLiteral("14580") : QStringLiteral("30047"));
      EXPECT_FALSE(port->property("invalid").toBool());
    }
  }
}

// Types with real key events, because the confirm button has to be right after each key and not
// just for the finished text. The same keys go through four sheets, adding and editing, network
// receiver and internet feed.
TEST_F(SourceEditors, WhileAPortFieldTypedKeyByKeyHoldsNoPortAddAndSaveStayOff) {
  const QelDisplayLocaleScope scope(QLocale(QLocale::German, QLocale::Germany));
  QelNetworkConfig stored = source(QelNetworkConfigType::adsbTcp, "Roof", 30047);
  stored.host = "roof.local";
  // front() needs at least one receiver, which the single stored config provides.
  const QelReceiver roof = QelReceiver::receivers({stored}).front();
  // Opens the Ports section so that the port field can be found, and returns the editor as its
  // base type so that one loop can handle both kinds of sheet.
  const auto withPorts = [](std::unique_ptr<QelReceiverEditor> editor) {
    editor->setShowsPorts(true);
    return std::unique_ptr<QelFormSheet>(std::move(editor));
  };
  const struct {
    const char* sheet;
    // Each sheet is opened by the loop and not while the table is built, so only one is open at a
    // time when the focus is asked for.
    std::function<std::unique_ptr<QelFormSheet>()> open;
    QString port;
  } sheets[] = {
      {"Add Receiver",
       [&] {
         auto editor = receiverEditor(std::nullopt);
         // A new receiver without a host could not be added whatever the port says; with one, the
         // port alone decides about the button.
         find<QLineEdit>(editor.get(), QStringLiteral("Host"))->setText(QStringLiteral("pi.local"));
         return withPorts(std::move(editor));
       },
       QStringLiteral("port:adsb")},
      {"Edit Receiver", [&] { return withPorts(receiverEditor(roof)); }, QStringLiteral("port:adsb")},
      {"APRS-IS", [&] { return std::unique_ptr<QelFormSheet>(internetEditor(std::nullopt)); }, QStringLiteral("Port")},
      {"AIS Stream",
       [&] {
         auto editor = internetEditor(std::nullopt);
         editor->chooseFeed(QelInternetFeed::aisStream);
         return std::unique_ptr<QelFormSheet>(std::move(editor));
       },
       QStringLiteral("Port")},
  };
  // 30005 written with the German grouping: a port up to the point, then none.
  const struct {
    const char* key;
    bool isPort;
  } keys[] = {{"3", true}, {"0", true}, {".", false}, {"0", false}, {"0", false}, {"5", false}};
  for (const auto& s : sheets) {
    SCOPED_TRACE(s.sheet);
    auto sheet = s.open();
    auto* confirm = qelChild<QPushButton>(sheet, "confirmButton");
    // The button has to start enabled, or the later checks that it is off would prove nothing
    // about the port.
    ASSERT_TRUE(confirm->isEnabled());
    sheet->activateWindow();
    auto* port = find<QLineEdit>(sheet.get(), s.port);
    ASSERT_NE(port, nullptr);
    port->setFocus();
    ASSERT_TRUE(qelProcessEventsUntil([&] { return QApplication::focusWidget() == port; }, 5));
    // Select and delete, so that the keys start from an empty field and not from the port the
    // sheet filled in.
    port->selectAll();
    QTest::keyClick(port, Qt::Key_Backspace);
    for (const auto& k : keys) {
      QTest::keyClicks(port, QString::fromLatin1(k.key));
      EXPECT_EQ(confirm->isEnabled(), k.isPort) << port->text().toStdString();
    }
    ASSERT_EQ(port->text(), QStringLiteral("30.005"));
    // Return, which presses Add or Save when it may be pressed, leaves the text as typed.
    QTest::keyClick(port, Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(port->text(), QStringLiteral("30.005"));
    EXPECT_FALSE(confirm->isEnabled());
  }
  EXPECT_TRUE(savedDrafts.empty());
  EXPECT_TRUE(savedConfigs.empty());
}

// Turns the wheel twice over each control, first without focus and then with it. The same notch
// must move the sheet and leave the draft alone the first time, and do the reverse the second.
TEST_F(SourceEditors, TheWheelScrollsTheSheetPastItsMenusAndSlidersUntilOneHasFocus) {
  const struct {
    QelInternetFeed feed;
    QString control;
  } cases[] = {{QelInternetFeed::aisStream, QStringLiteral("Stream")},
               {QelInternetFeed::aprsIs, QStringLiteral("Server")},
               {QelInternetFeed::aprsIs, QStringLiteral("Range")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control.toStdString());
    auto editor = internetEditor(std::nullopt);
    editor->chooseFeed(c.feed);
    editor->resize(editor->minimumSize());  // short enough for the form to scroll
    // The new size reaches the form through the event loop; reading the scroll bar before that
    // could give the range of the old layout.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    auto* form = editor->findChild<QelPageColumn*>();
    // The same name may belong to a menu or to a slider, so the menu is tried first and the slider
    // only when there is none.
    QWidget* control = find<QComboBox>(editor.get(), c.control);
    if (!control) control = find<QSlider>(editor.get(), c.control);
    ASSERT_NE(control, nullptr);
    QScrollBar* bar = form->verticalScrollBar();
    form->ensureWidgetVisible(control);
    // There must be room left to scroll down, or the bar could not move and the check after the
    // wheel would fail whatever the control did.
    ASSERT_LT(bar->value(), bar->maximum());
    const int scrolled = bar->value();
    const QelInternetDraft before = editor->draft();

    // One notch towards the user over the control, as a user scrolling the sheet turns it.
    qelTurnWheel(*control, QRectF(control->rect()).center(), -1);
    EXPECT_GT(bar->value(), scrolled);
    EXPECT_EQ(editor->draft(), before);
    if (c.control == QStringLiteral("Stream")) {
      EXPECT_EQ(find<QComboBox>(editor.get(), c.control)->currentIndex(), 0);  // still the preset
    }

    // Chosen by the user, it takes the wheel.
    editor->activateWindow();
    // Focus is what hands the wheel to the control, so the test waits until it has really arrived
    // before turning.
    control->setFocus();
    ASSERT_TRUE(qelProcessEventsUntil([&] { return control->hasFocus(); }, 5));
    form->ensureWidgetVisible(control);
    // Read again because taking the focus and being scrolled into view may both have moved the bar
    // since the first turn.
    const int shown = bar->value();
    qelTurnWheel(*control, QRectF(control->rect()).center(), -1);
    EXPECT_EQ(bar->value(), shown);
    // A changed draft proves that the control used the notch and did not merely swallow it.
    EXPECT_NE(editor->draft(), before);
  }
}

TEST_F(SourceEditors, TheSheetListsFromTheStartWhatKeepsItFromBeingSaved) {
  // A required URL not typed yet is one of them, in the list at the foot of the sheet.
  auto editor = internetEditor(std::nullopt);
  for (const QelInternetFeed feed : {QelInternetFeed::gtfsRealtime, QelInternetFeed::adsbJson}) {
    editor->chooseFeed(feed);
    // The ADS-B feed asks for a URL only with its custom service, entry 1, while the transit feed
    // needs one as soon as it is chosen.
    if (feed == QelInternetFeed::adsbJson) Q_EMIT find<QComboBox>(editor.get(), QStringLiteral("Service"))->activated(1);
    const std::string expected = feed == QelInternetFeed::gtfsRealtime
                                     ? "The vehicle positions URL must start with https://."
                                     : "The URL must start with https://.";
    EXPECT_EQ(editor->problems(), std::vector<std::string>{expected});
    QWidget* problems = find<QWidget>(editor.get(), QStringLiteral("problems"));
    ASSERT_TRUE(problems->isVisibleTo(editor.get()));
    QStringList said;
    // Collects the text of all the labels in the list, so the check does not depend on which of
    // them holds the sentence; contains() on the list matches a whole text, not a part of one.
    for (auto* label : problems->findChildren<QLabel*>()) said << label->text();
    EXPECT_TRUE(said.contains(QString::fromStdString(expected))) << said.join('|').toStdString();
    EXPECT_FALSE(qelChild<QPushButton>(editor, "confirmButton")->isEnabled());
  }
  if (auto* scroll = editor->findChild<QScrollArea*>())
    scroll->ensureWidgetVisible(find<QWidget>(editor.get(), QStringLiteral("problems")));
  qelSaveScreenshot(*editor, QStringLiteral("internet_source_editor_custom_url"));

  // APRS-IS says in its footer that it only listens, before its filter and its note.
  editor->chooseFeed(QelInternetFeed::aprsIs);
  // The footer is compared as a whole, so the order is checked too: the sentence about listening,
  // then the filter, then the note that feedNote gives for this feed.
  auto* section = find<QelGroupSection>(editor.get(), QStringLiteral("feedSection"));
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->footerText()->text(),
            QStringLiteral("If you are a licensed amateur, you may enter your own callsign. Tolvane only listens; it "
                           "never sends your position, so no passcode is needed. The extra filter takes APRS-IS filter "
                           "commands that keep within 500 km, such as exclusions. ") +
                QelInternetSourceEditor::feedNote(QelInternetFeed::aprsIs));
  if (auto* scroll = editor->findChild<QScrollArea*>()) scroll->ensureWidgetVisible(section->footerText());
  qelSaveScreenshot(*editor, QStringLiteral("internet_source_editor_aprs_is"));
}
