// The receiver page with a box that answers administration: it holds the box's connection while
// shown, offers the box's actions only while it may, shows and clears its passing notes, copies
// the admin code as a secret that leaves the clipboard again, and reports a refusal.

#include <gtest/gtest.h>

#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtGui/QClipboard>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include "app/sources_window/receiver_page.h"
#include "app/sources_window/secret_clipboard.h"
#include "tests/app/sources_window/sources_fixtures.h"
#include "ui/controls/capsule_button.h"
#include "ui/controls/group_box.h"
#include "ui/controls/group_rows.h"
#include "ui/controls/settings_text.h"
#include "ui/controls/source_status_line.h"
#include "ui/controls/switch_toggle.h"

namespace receiver_page_test {

// Shows a receiver page over two sources on one host and plays the box's side through a fake
// administration client. The page asks for a connection when shown; the test then makes the client
// ready, answers the requests it has collected by their index, and reads rows, footer and alert
// back from the page. Time moves only through advance(), which makes the passing notes, the
// delayed close and the clipboard's clearing exact. Lookups are repeated after each change rather
// than kept, as the page can replace its widgets.
class ReceiverPage : public ::testing::Test, public QelSourcesWindowFixture {
 protected:
  ReceiverPage() {
    // Both sources share the host, which is what makes them one receiver with the id
    // "tcp:roof.local".
    adsb = source(QelNetworkConfigType::adsbTcp, "Roof", 30047);
    adsb.host = "roof.local";
    aprs = source(QelNetworkConfigType::aprsTcp, "Roof", 8001);
    aprs.host = "roof.local";
    // Saved in the opposite order to the one the page is expected to show, so the order test
    // cannot pass by following the order of saving.
    world->sourceEdits().saveSource(aprs);
    world->sourceEdits().saveSource(adsb);
  }

  // Shows the page as well, so the box's connection is already asked for when this returns. The
  // callbacks only record, and they capture the fixture, which must outlive the page.
  std::unique_ptr<QelReceiverPage> makePage() {
    auto page = std::make_unique<QelReceiverPage>(
        "tcp:roof.local", [this](const QelReceiver& receiver) { edited.push_back(receiver.id); },
        [this] { ++removed; }, context());
    page->resize(560, 900);
    page->show();
    return page;
  }
  // The client is made on demand under the host and the administration port. at() throws when
  // there is none yet, so a page has to exist first.
  QelFakeReceiverAdmin& admin() { return *made.at("tcp:roof.local:30100"); }
  // Empty when the section is absent, which is the case until the box has let the page in.
  QString footer(QelReceiverPage& page) {
    flush();
    return page.receiverSection() ? page.receiverSection()->footerText()->text() : QString();
  }
  // Null when the page does not offer the action, so the tests use it for presence as well as for
  // the enabled state.
  QelGroupActionRow* action(QelReceiverPage& page, const char* name) {
    return find<QelGroupActionRow>(&page, QString::fromLatin1(name));
  }

  QelNetworkConfig adsb;
  QelNetworkConfig aprs;
  std::vector<std::string> edited;
  int removed = 0;
};

}  // namespace receiver_page_test

using receiver_page_test::ReceiverPage;

TEST_F(ReceiverPage, ShowsTheFeedsInOrderAndOneHistorySwitchForAll) {
  auto page = makePage();
  EXPECT_EQ(page->title(), QStringLiteral("Roof"));
  EXPECT_EQ(find<QelSettingsText>(page.get(), QStringLiteral("subtitle"))->text(), QStringLiteral("roof.local \u00B7 Network"));
  const auto rows = page->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^feed:")));
  // Ends the test on a wrong count, since the next line reads the first row.
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0]->objectName(), QStringLiteral("feed:") + QString::fromStdString(adsb.id.text()));

  page->feedSwitch(aprs.id)->click();
  EXPECT_FALSE(configNamed("Roof") == nullptr);
  // Index 1 is the APRS feed, second here as on the page; only its own switch was clicked.
  EXPECT_FALSE(QelReceiver::find(world->networkConfigs(), "tcp:roof.local")->configs[1].enabled);

  page->historySwitch()->click();
  for (const auto& config : world->networkConfigs()) {
    // Leaves out sources that are not this box's, as the single history switch must speak for its
    // two feeds and no others.
    if (config.isInternet() || config.host != "roof.local") continue;
    EXPECT_EQ(config.recordsHistory, false);
  }
  EXPECT_EQ(find<QelGroupSection>(page.get(), QStringLiteral("historySection"))->footerText()->text(),
            QStringLiteral("What this receiver hears isn't kept in History. Tolvane still keeps its last six hours, "
                           "so the map can show its traffic when it opens."));
  // With recording off for the whole app, the footer gives that reason in place of the receiver's
  // own.
  history->setRecordHistory(false);
  EXPECT_EQ(find<QelGroupSection>(page.get(), QStringLiteral("historySection"))->footerText()->text(),
            QStringLiteral("Record History is off in Settings, so Tolvane keeps only the last six hours of everything."));
  page->historySwitch()->click();  // still usable
  // Compared as "not false" because a source without a stored choice also counts as recorded.
  for (const auto& config : world->networkConfigs()) EXPECT_NE(config.recordsHistory, false);

  // Both sources vanish beneath the open page, which stays and turns into a placeholder.
  world->sourceEdits().removeSources({adsb.id, aprs.id});
  EXPECT_TRUE(page->isRemovedPlaceholder());
}

TEST_F(ReceiverPage, HoldsTheBoxsConnectionWhileShown) {
  auto page = makePage();
  EXPECT_EQ(admin().opens, 1);
  EXPECT_EQ(admin().users(), 1);
  EXPECT_EQ(page->receiverSection(), nullptr);  // not authorized yet
  page->hide();
  // Hiding does not close at once: nothing happens by 4.9 s, and 0.2 s more passes the 5 s mark.
  // Switching briefly to another page therefore need not cost a new connection.
  advance(4.9);
  EXPECT_EQ(admin().closes, 0);
  advance(0.2);
  EXPECT_EQ(admin().closes, 1);
  page->show();
  // The earlier connection was closed, so showing the page again has to open a second one.
  EXPECT_EQ(admin().opens, 2);
  // Destroying the page lets go of the connection just as hiding does, with the same delay.
  page.reset();
  advance(5);
  EXPECT_EQ(admin().closes, 2);
}

TEST_F(ReceiverPage, TheBoxsActionsFollowItsStateAndTheirNotesPass) {
  auto page = makePage();
  QelReceiverAdminState state;
  // Without the box's permission the shut-down row would not be offered.
  state.allowShutdown = true;
  admin().makeReady(state, "ABCD-EFGH");
  // The version given here supplies the footer's last sentence.
  admin().setHello(QelReceiverAdminHello{std::nullopt, {"box-1", "Roof", "1.4"}, true});
  ASSERT_NE(page->receiverSection(), nullptr);
  EXPECT_EQ(footer(*page), QStringLiteral("Anyone with the admin code can manage Roof's dongles. This device keeps it "
                                          "in the system keyring; give it to anyone else who should. Receiver software 1.4."));
  // The problem takes the place of the sentence that says the code is kept in the keyring, and the
  // advice to pass it on becomes a sentence of its own.
  admin().setKeyringProblem("No keyring here.");
  EXPECT_EQ(footer(*page), QStringLiteral("Anyone with the admin code can manage Roof's dongles. No keyring here. Give it "
                                          "to anyone else who should. Receiver software 1.4."));
  admin().setKeyringProblem(std::nullopt);
  EXPECT_TRUE(action(*page, "restartFeeds")->isEnabled());
  EXPECT_NE(action(*page, "shutDownReceiver"), nullptr);
  // That row belongs to a box reached over its Bluetooth bridge, which this one is not.
  EXPECT_EQ(action(*page, "bridgeShutDown"), nullptr);

  // Busy: no restarts or shut-down, but a new code may still be made.
  admin().setListening(true);
  EXPECT_FALSE(action(*page, "restartFeeds")->isEnabled());
  EXPECT_FALSE(action(*page, "restartReceiver")->isEnabled());
  EXPECT_FALSE(action(*page, "shutDownReceiver")->isEnabled());
  EXPECT_TRUE(action(*page, "resetAdminCode")->isEnabled());
  admin().setListening(false);

  // "Restart Feeds" shows its note for 8 s.
  action(*page, "restartFeeds")->click();
  ASSERT_EQ(admin().sent.size(), 1u);
  // Arguments are compared as JSON text, hence the quotes inside the string.
  EXPECT_EQ(admin().argument(0, "what"), "\"feeds\"");
  // The note comes with the box's answer. The index counts the requests sent so far: 0 is this
  // restart, 1 the shut-down, and 2 to 4 the restarts after it.
  admin().answer(0, QelReceiverAdminReply{"{}"});
  EXPECT_EQ(footer(*page), QStringLiteral("The feeds are restarting. They're back within a few seconds."));
  // Leaves 3 of the note's 8 s to run.
  advance(5);
  // A shut-down before those 8 s are over keeps its own note: the restart's clearing is not its.
  page->askToShutDown();
  ASSERT_EQ(page->confirming(), QelReceiverPage::Confirmation::shutDown);
  EXPECT_EQ(page->confirmation()->text(), QStringLiteral("Shut down Roof?"));
  // Found by its label, because the question also has a button for backing out.
  for (auto* button : page->confirmation()->findChildren<QPushButton*>())
    if (button->text() == QStringLiteral("Shut Down")) button->click();
  flush();
  EXPECT_EQ(admin().sent.back().op, "shutdown");
  admin().answer(1, QelReceiverAdminReply{"{}"});
  // Now 15 s after the restart's note began, well past its 8 s. Had that timer cleared whatever
  // note was showing, the shut-down's would be gone.
  advance(10);
  EXPECT_EQ(footer(*page), QStringLiteral("Roof is shutting down. Its feeds stop until it's switched back on."));

  // A refusal is told in the alert, and the note stays.
  page->restart(true);
  admin().answer(2, QelReceiverAdminError::timedOut());
  ASSERT_NE(page->failureAlert(), nullptr);
  EXPECT_EQ(page->failureAlert()->windowTitle(), QStringLiteral("Couldn't Do That"));
  EXPECT_EQ(page->failureAlert()->informativeText(), QStringLiteral("The receiver didn't answer in time."));
  page->failureAlert()->accept();
  flush();
  // Accepting the alert also clears the failure held by the page.
  EXPECT_FALSE(page->failure());
  // The box's own words are shown as they are, never as markup.
  page->restart(false);
  admin().answer(3, QelReceiverAdminError::server("failed", "<b>Disk full</b>"));
  // This is the object name Qt itself gives the label with a message box's informative text.
  auto* words = page->failureAlert()->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(words->textFormat(), Qt::PlainText);
  EXPECT_EQ(words->text(), QStringLiteral("<b>Disk full</b>"));
  // Another refusal while that alert is open takes its place, and is the failure told now.
  QPointer<QMessageBox> first = page->failureAlert();
  page->restart(true);
  admin().answer(4, QelReceiverAdminError::timedOut());
  // Either outcome will do: the first alert may be deleted, which empties the guarded pointer, or
  // merely hidden.
  EXPECT_TRUE(first.isNull() || !first->isVisible());
  ASSERT_NE(page->failureAlert(), first);
  EXPECT_EQ(page->failure(), std::optional<std::string>("The receiver didn't answer in time."));
  page->failureAlert()->accept();
  flush();
  // The shut-down note has outlasted three refusals and their alerts.
  EXPECT_EQ(footer(*page), QStringLiteral("Roof is shutting down. Its feeds stop until it's switched back on."));
}

TEST_F(ReceiverPage, TheAdminCodeIsCopiedAsASecretAndLeavesTheClipboardAMinuteLater) {
  auto page = makePage();
  admin().makeReady({}, "ABCD-EFGH");
  QClipboard* clipboard = QGuiApplication::clipboard();
  auto* copy = find<QelCapsuleButton>(page.get(), QStringLiteral("copy"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->text(), QStringLiteral("Copy"));
  copy->click();
  EXPECT_EQ(clipboard->text(), QStringLiteral("ABCD-EFGH"));
  // A second format beside the plain text marks the entry as a secret, for clipboard managers that
  // heed the hint.
  EXPECT_EQ(clipboard->mimeData()->data(QString::fromLatin1(QelSecretClipboard::kPasswordHintType)), QByteArray("secret"));
  EXPECT_TRUE(page->isCodeCopied());
  // Looked up again, since the button may have been replaced when its label changed.
  EXPECT_EQ(find<QelCapsuleButton>(page.get(), QStringLiteral("copy"))->text(), QStringLiteral("Copied"));
  advance(1);
  // Comes 1 s after the first copy. One more second makes 2 s from the first, and the label is
  // back, so the second copy did not extend it.
  page->copyCode("ABCD-EFGH");  // again within the 2 s: no second timer
  advance(1);
  EXPECT_FALSE(page->isCodeCopied());
  EXPECT_EQ(find<QelCapsuleButton>(page.get(), QStringLiteral("copy"))->text(), QStringLiteral("Copy"));

  // The second copy's minute counts: the first one's clearing does nothing.
  advance(58.5);
  // 60.5 s after the first copy but only 59.5 s after the second, so the code must still be there.
  // The next second passes the later deadline.
  EXPECT_EQ(clipboard->text(), QStringLiteral("ABCD-EFGH"));
  advance(1);
  EXPECT_TRUE(clipboard->text().isEmpty());

  // What the user copied since stays.
  page->copyCode("ABCD-EFGH");
  // Replaces the code before its minute is up, so the clearing has to look at what the clipboard
  // holds before it empties it.
  clipboard->setText(QStringLiteral("something of mine"));
  advance(61);
  EXPECT_EQ(clipboard->text(), QStringLiteral("something of mine"));
}

TEST_F(ReceiverPage, ABluetoothBoxOutOfReachIsToldOverItsOwnBridgeOnly) {
  world->sourceEdits().removeSources({adsb.id, aprs.id});
  auto garden = source(QelNetworkConfigType::adsbBle, "Garden", 30047);
  // The host tells nothing about this box; the page's id is built from the peripheral's id
  // instead.
  garden.host = "localhost";
  garden.peripheralId = QelUuid::random();
  world->sourceEdits().saveSource(garden);
  // This box has no administration client.
  QelSourcesContext shared = context();
  // Declared before the page, which reaches it through the changed context, so it is also
  // destroyed after it.
  QelReceiverAdmins none(nullptr);
  shared.admins = &none;
  QelReceiverPage page("ble:" + garden.peripheralId->text(), {}, {}, shared);
  page.show();
  auto* shutDown = find<QelGroupActionRow>(&page, QStringLiteral("bridgeShutDown"));
  ASSERT_NE(shutDown, nullptr);
  // A bridge is connected but its id is not this box's, so the shut-down must write nothing: the
  // command would reach the wrong receiver.
  bridges.connected = QelUuid::random();  // another box's bridge
  page.shutDown();
  EXPECT_TRUE(bridges.written.empty());
  bridges.connected = garden.peripheralId;
  page.shutDown();
  // Exactly one command, sent only once the connected id matched the source's own.
  EXPECT_EQ(bridges.written, std::vector<std::string>{"SHUTDOWN"});
  EXPECT_EQ(find<QelSettingsText>(&page, QStringLiteral("subtitle"))->text(), QStringLiteral("By Bluetooth"));
}
