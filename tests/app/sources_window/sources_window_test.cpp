// The Sources window end to end: every source type added through the editors lands in the stored
// "networkConfigs" and in the world; sources are paused, removed and followed by the pages; add
// requests from other windows open the editors; and a screenshot of the window with several
// sources.

#include <gtest/gtest.h>

#include <QtWidgets/QComboBox>
#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <set>

#include "app/sources_window/internet_source_editor.h"
#include "app/sources_window/internet_source_page.h"
#include "app/sources_window/receiver_editor.h"
#include "app/sources_window/receiver_page.h"
#include "app/sources_window/sources_view.h"
#include "feeds/bluetooth/decoders/bridge_protocol.h"
#include "model/bluetooth_peripheral.h"
#include "tests/app/sources_window/sources_fixtures.h"
#include "tests/support/find_child.h"
#include "ui/controls/group_box.h"
#include "ui/controls/page_column.h"
#include "ui/controls/row_button_style.h"
#include "ui/controls/settings_text.h"
#include "ui/controls/source_status_line.h"
#include "ui/controls/status_pill.h"
#include "ui/controls/switch_toggle.h"

namespace sources_window_test {

// Each test gets its own world, clients and navigator, because the inherited fixture builds and
// settles them in its constructor. Set-up leaves one source of its own in the world, so the counts
// of stored sources below are one higher than what a test adds.
class SourcesWindow : public ::testing::Test, public QelSourcesWindowFixture {
 protected:
  // The view borrows the fixture's navigator and world, so a test holds it in a local variable,
  // which is destroyed before they are. It is shown here because `isVisible()` is false for every
  // child of a hidden window, which would make the visibility check on the edit button
  // meaningless.
  std::unique_ptr<QelSourcesView> makeView() {
    auto view = std::make_unique<QelSourcesView>(context(), &navigator);
    view->resize(560, 720);
    view->show();
    return view;
  }

  // Switches every feed of an open receiver editor on.
  void switchEveryFeedOn(QelReceiverEditor& editor) {
    // Each toggle is looked up by its feed's title. A failed ASSERT returns from this helper
    // alone, and the calling test carries on.
    for (const QelFeed feed : kQelFeedAllCases) {
      auto* toggle = find<QelSwitchToggle>(&editor, QString::fromUtf8(qelFeedTitle(feed).data()));
      ASSERT_NE(toggle, nullptr) << qelToString(feed);
      // A click inverts the toggle, so one that is already on must be left alone.
      if (!toggle->isChecked()) toggle->click();
    }
  }

  // Adds an internet source of a feed through the editor, with `fill` typing what it needs.
  void addInternetSource(QelSourcesView& view, QelInternetFeed feed,
                         const std::function<void(QelInternetSourceEditor&)>& fill = {}) {
    // `nullopt` asks for a new source rather than an edit. The feed row has to be clicked before
    // `fill` runs, since the fields to fill belong to the chosen feed.
    view.editInternetSource(std::nullopt);
    QelInternetSourceEditor* editor = view.internetEditor();
    ASSERT_NE(editor, nullptr);
    auto* row = find<QelRowButton>(editor, QStringLiteral("feed:") + QString::fromUtf8(qelToString(feed).data()));
    ASSERT_NE(row, nullptr);
    row->click();
    if (fill) fill(*editor);
    // A disabled button ignores `click()`, so this stops the helper before a click that would do
    // nothing. The first problem is read only when the check fails.
    ASSERT_TRUE(qelChild<QPushButton>(editor, "confirmButton")->isEnabled()) << editor->problems().front();
    qelChild<QPushButton>(editor, "confirmButton")->click();
    // Deletes the closed editor, so that the next look-up cannot find its widgets.
    flush();
  }
};

QString feedKey(QelFeed feed) { return QString::fromUtf8(qelToString(feed).data()); }

}  // namespace sources_window_test

using sources_window_test::SourcesWindow;

// Adds two receivers and five internet sources through one view, then compares the settings text
// and the live world with the full list of types. A type added to the enum without a way to add it
// in the editors makes this fail.
TEST_F(SourcesWindow, EverySourceTypeIsAddedThroughTheEditorsAndStored) {
  auto view = makeView();
  // The same address is given to the heard device below, so the id worked out here also names that
  // device's row in the list.
  const QelUuid bridge = *qelPeripheralIdFromAddress("AA:BB:CC:00:11:22");
  QelRemoteIdRadio::Device heard;
  heard.peripheralId = "AA:BB:CC:00:11:22";
  heard.name = "Garden Bridge";
  heard.serviceUuids = {QelBridgeProtocol::serviceUuid()};
  // `bluetooth()` powers the fake radio on and starts the scan if none is running, so the device
  // is heard during a scan.
  bluetooth().hear(heard);

  // A receiver on the network with every feed.
  view->editReceiver(QelReceiver::placeholder());
  QelReceiverEditor* editor = view->receiverEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(qelChild<QPushButton>(editor, "confirmButton")->isEnabled());
  // The capital letter is deliberate: the receiver's id becomes "tcp:pi.local", while the title
  // keeps "Pi.local" as typed.
  find<QLineEdit>(editor, QStringLiteral("Host"))->setText(QStringLiteral("Pi.local"));
  switchEveryFeedOn(*editor);
  qelChild<QPushButton>(editor, "confirmButton")->click();
  flush();
  EXPECT_EQ(view->path(), std::vector<QelSourceRoute>{QelSourceRoute::receiver("tcp:pi.local")});
  ASSERT_NE(dynamic_cast<QelReceiverPage*>(view->currentPage()), nullptr);
  EXPECT_EQ(qelChild<QLabel>(view, "titleLabel")->text(), QStringLiteral("Pi.local"));  // the name falls back to the host

  // A receiver through its Bluetooth bridge, chosen in the device list.
  view->editReceiver(QelReceiver::placeholder());
  // Fetched again because the first editor was deleted by the flush after it was confirmed.
  editor = view->receiverEditor();
  find<QPushButton>(editor, QStringLiteral("Bluetooth"))->click();
  find<QelRowButton>(editor, QStringLiteral("Device"))->click();
  ASSERT_TRUE(editor->isShowingDeviceList());
  // Choosing a device closes the list and puts the device's name into the draft, so no name is
  // typed for this receiver.
  find<QelRowButton>(editor, QStringLiteral("device:") + QString::fromStdString(bridge.text()))->click();
  EXPECT_FALSE(editor->isShowingDeviceList());
  EXPECT_EQ(editor->draft().name, "Garden Bridge");
  switchEveryFeedOn(*editor);
  qelChild<QPushButton>(editor, "confirmButton")->click();
  flush();
  EXPECT_EQ(view->path(), std::vector<QelSourceRoute>{QelSourceRoute::receiver("ble:" + bridge.text())});

  // The five internet feeds; the aircraft API takes one source at a time.
  addInternetSource(*view, QelInternetFeed::aprsIs);
  addInternetSource(*view, QelInternetFeed::aisStream);
  addInternetSource(*view, QelInternetFeed::adsbJson);
  // Qt sends `activated` for a user's choice and not for an index set from code, so the signal is
  // emitted by hand. Entry 0 gives the source the name that is looked up near the end of the test.
  addInternetSource(*view, QelInternetFeed::gtfsRealtime, [](QelInternetSourceEditor& editor) {
    Q_EMIT find<QComboBox>(&editor, QStringLiteral("Feed"))->activated(0);  // the preset
  });
  addInternetSource(*view, QelInternetFeed::ogn);
  // Opened a sixth time just to see that the aircraft API's row is now disabled. The outer
  // optional says an editor is open, the inner one whether it has a source to edit. Rejecting
  // stores nothing, so the total is unaffected.
  view->editInternetSource(std::nullopt);
  ASSERT_TRUE(view->editingInternet());
  EXPECT_FALSE(view->editingInternet()->config);  // a new source
  EXPECT_FALSE(find<QelRowButton>(view->internetEditor(), QStringLiteral("feed:adsbJson"))->isEnabled());
  view->internetEditor()->reject();
  EXPECT_FALSE(view->editingInternet());

  // Sets show that no type is missing or unexpected, but they hide repeats: the two receivers
  // store the same feed under different types or twice under one. The separate size check covers
  // the number of entries.
  std::set<std::string> expected;
  for (const QelNetworkConfigType type : kQelNetworkConfigTypeAllCases) expected.insert(std::string(qelToString(type)));
  // Read from the settings text rather than the world, so this tests what was written. Missing or
  // unparsable text gives an empty list, which fails the comparison.
  const auto stored = storedTypes();
  EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()), expected);
  EXPECT_EQ(stored.size(), 26u);  // this computer's scanner, 20 receiver feeds, 5 internet sources
  std::set<std::string> live;
  for (const auto& config : world->networkConfigs()) live.insert(std::string(qelToString(config.type)));
  EXPECT_EQ(live, expected);
  // `configNamed` refills the fixture's `configs` and returns a pointer into it, so a result must
  // be used before the next call.
  EXPECT_EQ(configNamed("Atlanta transit (itsmarta.com)")->type, QelNetworkConfigType::gtfsRealtime);
  EXPECT_EQ(configNamed("Garden Bridge")->peripheralId, bridge);
  // Readers are looked for only after the world has settled, as saving a source and running it are
  // separate steps.
  settle();
  const auto pi = QelReceiver::find(world->networkConfigs(), "tcp:pi.local");
  ASSERT_TRUE(pi);
  EXPECT_TRUE(world->sourceSupervisor().readers().contains(pi->configs.front().id));  // its ADS-B feed runs
}

// Follows two internet sources through their menus and then the master switch, checking each time
// both the stored flag and what the row displays. The two must be told apart, since a row can read
// "Off" while its own flag is still on.
TEST_F(SourcesWindow, SwitchesMenusAndTheMasterSwitchChangeOnlyWhatTheySay) {
  auto aprs = source(QelNetworkConfigType::aprsIs, "aprs-is", 14580);  // the type's title in lower case
  auto ais = source(QelNetworkConfigType::aisInternet, "Coast", 5631);
  world->sourceEdits().saveSource(aprs);
  world->sourceEdits().saveSource(ais);
  auto view = makeView();
  auto* aprsRow = find<QelRowButton>(view.get(), QStringLiteral("internet:") + QString::fromStdString(aprs.id.text()));
  auto* aisRow = find<QelRowButton>(view.get(), QStringLiteral("internet:") + QString::fromStdString(ais.id.text()));
  ASSERT_TRUE(aprsRow && aisRow);
  // A type label is left out when it would repeat the name, ignoring case: "aprs-is" has none,
  // while "Coast" needs one to say what it is.
  EXPECT_EQ(aprsRow->findChild<QLabel*>(QStringLiteral("type")), nullptr);
  EXPECT_EQ(aisRow->findChild<QLabel*>(QStringLiteral("type"))->text(), QStringLiteral("AIS Stream"));
  // The source that came with set-up is not an internet source, so the caption counts two, not
  // three.
  EXPECT_EQ(find<QLabel>(view.get(), QStringLiteral("internetCaption"))->text(), QStringLiteral("2 sources"));

  // "Switch Off" pauses the source: its own flag, its status line.
  auto menu = view->internetMenu(ais);
  ASSERT_EQ(menu->actions().size(), 3);
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Switch Off"));
  // Only the stored source changes; the local `ais` keeps its old flag. That is why the next menu
  // is built from `configNamed("Coast")`, whose first entry now reads "Switch On".
  menu->actions()[0]->trigger();
  EXPECT_FALSE(configNamed("Coast")->enabled);
  EXPECT_EQ(view->internetMenu(*configNamed("Coast"))->actions()[0]->text(), QStringLiteral("Switch On"));
  // The change may have rebuilt the rows, so the earlier pointer is not reused; `find` first
  // deletes dropped widgets and then returns the current row.
  aisRow = find<QelRowButton>(view.get(), QStringLiteral("internet:") + QString::fromStdString(ais.id.text()));
  EXPECT_EQ(aisRow->findChild<QelSourceStatusLine*>()->text(), QStringLiteral("Off"));

  // "Edit Source…" opens the editor on that source.
  view->internetMenu(ais)->actions()[1]->trigger();
  // Both levels are checked: an editor is open, and it holds an existing source. The outdated copy
  // of `ais` is good enough here because its id has not changed.
  ASSERT_TRUE(view->editingInternet() && view->editingInternet()->config);
  EXPECT_EQ(view->editingInternet()->config->id, ais.id);
  view->internetEditor()->reject();

  // The master switch leaves every source's own flag alone; rows fade but still work.
  find<QelSwitchToggle>(view.get(), QStringLiteral("internetSwitch"))->click();
  EXPECT_FALSE(world->internetSourcesEnabled());
  EXPECT_TRUE(configNamed("aprs-is")->enabled);
  EXPECT_EQ(find<QLabel>(view.get(), QStringLiteral("internetCaption"))->text(),
            QStringLiteral("All off; each keeps its own switch"));
  aprsRow = find<QelRowButton>(view.get(), QStringLiteral("internet:") + QString::fromStdString(aprs.id.text()));
  auto* faded = qobject_cast<QGraphicsOpacityEffect*>(aprsRow->graphicsEffect());
  ASSERT_NE(faded, nullptr);
  EXPECT_DOUBLE_EQ(faded->opacity(), 0.55);
  // The row reads "Off" although the source's own flag is still on, as checked above: the master
  // switch overrides it for display.
  EXPECT_EQ(aprsRow->findChild<QelSourceStatusLine*>()->text(), QStringLiteral("Off"));
  aprsRow->click();
  ASSERT_EQ(view->path().size(), 1u);
  auto* page = dynamic_cast<QelInternetSourcePage*>(view->currentPage());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(find<QLabel>(page, QStringLiteral("switchedOffNote"))->text(), QStringLiteral("Internet Sources is switched off"));
}

// Covers the three ways a removal can go: cancelled in the window, confirmed from a page, and done
// directly in the world while a page is open.
TEST_F(SourcesWindow, RemovalAsksFirstAndAPageGoesWithItsSource) {
  auto aprs = source(QelNetworkConfigType::aprsIs, "APRS-IS", 14580);
  auto adsb = source(QelNetworkConfigType::adsbTcp, "Roof", 30047);
  adsb.host = "roof.local";
  world->sourceEdits().saveSource(aprs);
  world->sourceEdits().saveSource(adsb);
  auto view = makeView();

  // Cancelling leaves everything as it was.
  view->askToRemove(QelSourceRemoval::forInternetSource(aprs));
  ASSERT_NE(view->confirmation(), nullptr);
  EXPECT_EQ(view->confirmation()->text(), QStringLiteral("Remove APRS-IS?"));
  EXPECT_EQ(view->confirmation()->informativeText(),
            QStringLiteral("Tolvane stops listening to it. Traffic it already reported stays until it ages off the map."));
  view->confirmation()->reject();
  flush();
  EXPECT_FALSE(view->removing());
  // Three are the two saved here and the one from set-up.
  EXPECT_EQ(world->networkConfigs().size(), 3u);

  // Confirming from a page removes the source and pops the page; the root stays as it was.
  view->push(QelSourceRoute::receiver("tcp:roof.local"));
  // The route uses the id made from the connection and host, not the name "Roof". The page asks
  // through its own confirmation, separate from the view's.
  auto* page = dynamic_cast<QelReceiverPage*>(view->currentPage());
  ASSERT_NE(page, nullptr);
  page->askToRemove();
  ASSERT_NE(page->confirmation(), nullptr);
  EXPECT_EQ(page->confirmation()->text(), QStringLiteral("Remove Roof?"));
  // The box has more than one button and their order is not relied on: the first found is a
  // starting value, replaced by the one with the matching text.
  auto* remove = page->confirmation()->findChild<QPushButton*>();
  for (auto* button : page->confirmation()->findChildren<QPushButton*>())
    if (button->text() == QStringLiteral("Remove Receiver")) remove = button;
  remove->click();
  flush();
  EXPECT_TRUE(view->path().empty());
  EXPECT_EQ(configNamed("Roof"), nullptr);
  EXPECT_NE(configNamed("APRS-IS"), nullptr);

  // A source removed elsewhere turns its open page into the placeholder.
  view->push(QelSourceRoute::internet(aprs.id));
  auto* internetPage = dynamic_cast<QelInternetSourcePage*>(view->currentPage());
  // Unlike the confirmed removal above, this bypasses the page. The same page object stays open
  // and changes its contents, so the pointer taken before the removal is still used after it.
  world->sourceEdits().removeSources({aprs.id});
  EXPECT_TRUE(internetPage->isRemovedPlaceholder());
  EXPECT_FALSE(qelChild<QPushButton>(view, "edit")->isVisible());
}

// A receiver's id contains its host, so a new host means a new id. The open path has to move from
// "tcp:roof.local" to "tcp:attic.local", or it would point to a receiver that no longer exists.
TEST_F(SourcesWindow, EditingAReceiverFollowsItsNewIdAndAnAddRequestClosesThePages) {
  auto adsb = source(QelNetworkConfigType::adsbTcp, "Roof", 30047);
  adsb.host = "roof.local";
  world->sourceEdits().saveSource(adsb);
  auto view = makeView();
  view->push(QelSourceRoute::receiver("tcp:roof.local"));
  view->currentPage()->edit();
  QelReceiverEditor* editor = view->receiverEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->isAdding());
  EXPECT_EQ(find<QWidget>(editor, QStringLiteral("Connect By")), nullptr);
  EXPECT_EQ(find<QWidget>(editor, QStringLiteral("onYourNetwork")), nullptr);
  // `back()` is the browser handed out last, and `begins` counts how often it was told to start.
  EXPECT_EQ(browsers.back()->begins, 0);  // an edit never browses
  find<QLineEdit>(editor, QStringLiteral("Host"))->setText(QStringLiteral("attic.local"));
  qelChild<QPushButton>(editor, "confirmButton")->click();
  flush();
  EXPECT_EQ(view->path(), std::vector<QelSourceRoute>{QelSourceRoute::receiver("tcp:attic.local")});
  // The receiver's id changed, but the configured source keeps its own id, so it was updated
  // rather than removed and added again.
  EXPECT_EQ(configNamed("Roof")->id, adsb.id);  // edited in place

  // The view reacts within this call, with no event loop in between. It closes the pages, clears
  // the request so that it is not left pending, and opens the editor for a new source.
  navigator.setRequest(QelSourcesNavigator::Request::addInternetSource);
  EXPECT_TRUE(view->path().empty());
  EXPECT_FALSE(navigator.request());
  ASSERT_NE(view->internetEditor(), nullptr);
  EXPECT_TRUE(view->internetEditor()->isAdding());
}

TEST_F(SourcesWindow, ScreenshotWithSeveralSources) {
  auto roof = source(QelNetworkConfigType::adsbTcp, "Roof", 30047);
  roof.host = "roof.local";
  auto roofAprs = source(QelNetworkConfigType::aprsTcp, "Roof", 8001);
  roofAprs.host = "roof.local";
  // The three Roof feeds share a host and so form one card. This one, made with `false`, is left
  // out of its count: of the other two one is reported connected, giving "1 of 2 connected".
  auto roofAis = source(QelNetworkConfigType::aisTcp, "Roof", 5010, false);
  roofAis.host = "roof.local";
  auto garden = source(QelNetworkConfigType::adsbBle, "Garden", 30047);
  garden.host = "localhost";
  garden.peripheralId = QelUuid::random();
  auto aprsIs = source(QelNetworkConfigType::aprsIs, "APRS-IS", 14580);
  aprsIs.host = "rotate.aprs2.net";
  auto ais = source(QelNetworkConfigType::aisInternet, "Norwegian Coastal Administration", 5631);
  // A feed with no reader in the table stands for one Tolvane can't read: its row says why.
  world->sourceSupervisor().factory().table().internet.erase(QelInternetFeed::aisStream);
  // The reader was taken from the table before the sources are saved and settled, so none can
  // start for `ais`; the ASSERT further down confirms it.
  for (const auto& config : {roof, roofAprs, roofAis, garden, aprsIs, ais}) world->sourceEdits().saveSource(config);
  settle();
  // A status is filed under the running reader's instance, which is there to read only once the
  // world has settled.
  world->reports().setSourceStatus(QelSourceStatus::connected(), roof.id, world->sourceSupervisor().readers().at(roof.id).instance);
  world->reports().ingest(readsb(R"({"hex":"3c6544","flight":"DLH9U   ","lat":52.1,"lon":9.9,"alt_baro":31000,"seen_pos":0.5,"seen":0.5})"),
                QelWorldSourceName::adsb, roof);
  ASSERT_FALSE(world->sourceSupervisor().readers().contains(ais.id));
  advance(12);

  auto view = makeView();
  EXPECT_TRUE(view->showsSummary());
  EXPECT_EQ(find<QLabel>(view.get(), QStringLiteral("summaryTitle"))->text(), QStringLiteral("Some Sources Need Attention"));
  auto* roofCard = find<QWidget>(view.get(), QStringLiteral("receiver:tcp:roof.local"));
  ASSERT_NE(roofCard, nullptr);
  EXPECT_EQ(roofCard->findChild<QelStatusPill*>()->text(), QStringLiteral("1 of 2 connected"));
  // Layout has to finish before the picture is taken, and before the scroll bar's maximum below is
  // read.
  settleLayout();
  const QImage picture = qelSaveScreenshot(*view, QStringLiteral("sources_window"));
  // The checked area spans the window's full width of 560, starting 60 below the top, so drawing
  // in the top strip alone does not pass.
  EXPECT_TRUE(qelHasDrawing(picture, QRect(0, 60, 560, 300)));
  view->root()->verticalScrollBar()->setValue(view->root()->verticalScrollBar()->maximum());
  qelSaveScreenshot(*view, QStringLiteral("sources_window_internet"));
  // A new appearance builds the rows again in its colours.
  const QPalette light = QApplication::palette();
  // The palette belongs to the whole application, so the old one is put back below, before the
  // page pictures are taken.
  QApplication::setPalette(qelDarkTestPalette());
  settleLayout();
  qelSaveScreenshot(*view, QStringLiteral("sources_window_dark"));
  // Compares lightness instead of whole colours, which is enough to tell that the label took the
  // dark palette's text colour. `find` drops the old rows first, so a rebuilt label is the one
  // measured.
  EXPECT_EQ(find<QLabel>(view.get(), QStringLiteral("internetCaption"))->palette().color(QPalette::WindowText).lightness(),
            qelDarkTestPalette().color(QPalette::WindowText).lightness());
  QApplication::setPalette(light);
  view->push(QelSourceRoute::receiver("tcp:roof.local"));
  settleLayout();
  qelSaveScreenshot(*view, QStringLiteral("sources_receiver_page"));
  // Replaces the whole path, so the internet page does not end up on top of the receiver page.
  view->setPath({QelSourceRoute::internet(aprsIs.id)});
  settleLayout();
  qelSaveScreenshot(*view, QStringLiteral("sources_internet_page"));
}
