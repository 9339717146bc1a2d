// A dongle's page against a scripted box: its header, job rows and facts from the box's state,
// a job change confirmed and sent (a swap, a refused swap), renaming with its checks, the write
// under the key the box reports and the re-plug alert, a setting sent only when it changes, and
// what a box that cannot be changed disables.

#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include "app/dongles/dongle_job_widgets.h"
#include "app/sources_window/dongle_page.h"
#include "app/sources_window/sources_view.h"
#include "tests/app/dongles/dongle_fixtures.h"
#include "tests/support/find_child.h"
#include "ui/controls/group_box.h"
#include "ui/controls/group_rows.h"
#include "ui/controls/page_column.h"
#include "ui/controls/setting_choice_row.h"
#include "ui/controls/status_pill.h"

namespace dongle_page_test {

// The tests lean on these details: ADS-B and UAT are taken while AIS and ACARS are free, UAT alone
// is pinned (which brings the unpin question into a swap), and ADSB1's "how" and "ppm" feed the
// facts the first test compares. No dongle has a "key" here, so its serial number serves as its
// key.
constexpr const char* kState = R"({"authorized":true,"allowShutdown":true,
  "dongles":[{"serial":"ADSB1","usb":"1-1.1","role":"adsb","how":"chosen","ppm":0},
             {"serial":"UAT1","usb":"1-1.2","role":"uat"},
             {"serial":"SPARE1","how":"none","ppm":-3}],
  "roles":[{"role":"adsb","title":"ADS-B","job":"Aircraft","band":"1090 MHz","dongle":"ADSB1","service":"active"},
           {"role":"uat","title":"UAT","job":"Aircraft and weather","band":"978 MHz","dongle":"UAT1","pinned":"UAT1"},
           {"role":"ais","title":"AIS","job":"Ships","band":"162 MHz"},
           {"role":"acars","title":"ACARS","job":"Aircraft messages","band":"131 MHz"}],
  "settings":{"ACARS_FREQUENCIES":"131.550"},
  "choices":{"datalink":[["North America","131.550 130.025","136.650"],["Europe","131.525 131.725","136.975"],["Short"]]}})";

// Runs a real page against the scripted box. A test makes the page, lets the box greet it, then
// acts on rows or calls the page's own steps and reads back the requests the box received. Rows
// are looked up again through row() after each change instead of being kept in a variable.
class DonglePage : public QelDongleBoxFixture {
 protected:
  // The page is made before the box has said anything, so a test sees it waiting until it calls
  // greet() or sends a state itself. `key` is the dongle's key, not necessarily its serial number.
  std::unique_ptr<QelDonglePage> makePage(const std::string& key) {
    auto page = std::make_unique<QelDonglePage>(kReceiverId, key, context());
    page->resize(560, 1100);
    page->show();
    return page;
  }
  // Finds a job's row by its object name, "job:" and the role as the box spells it. The result is
  // null while the page has no such row, which lets tests use the call itself as the condition
  // they wait for.
  static QelDongleJobRowButton* row(QelDonglePage& page, const char* job) {
    flush();
    return page.findChild<QelDongleJobRowButton*>(QStringLiteral("job:") + QString::fromLatin1(job));
  }
  // Joins the fact rows as title=value with bars between them, for example "Serial
  // Number=ADSB1|USB Port=1-1.1", so that one comparison covers the wording, the order and the
  // absence of further rows.
  static QString facts(QelDonglePage& page) {
    flush();
    QStringList rows;
    for (auto* row : page.findChildren<QelGroupValueRow*>())
      rows << qelChild<QelSettingsText>(row, "titleText")->text() + "=" + row->valueText()->text();
    return rows.join(u'|');
  }
};

}  // namespace dongle_page_test

using dongle_page_test::DonglePage;
using dongle_page_test::kState;

// Takes the page through its three faces by the box's states alone: waiting before the first one,
// the dongle once a state lists its key, and unplugged once a later state leaves it out.
TEST_F(DonglePage, WaitsForTheStateThenShowsTheDongleWithItsJobsAndFacts) {
  auto page = makePage("ADSB1");
  EXPECT_EQ(page->face(), QelDonglePage::Face::waiting);
  EXPECT_EQ(admin().users(), 1);  // the page holds the connection
  greet(kState);
  ASSERT_TRUE(until([&] { return page->face() == QelDonglePage::Face::dongle; }));
  EXPECT_EQ(page->title(), "ADSB1");
  auto* pill = find<QelStatusPill>(page.get(), "healthPill");
  ASSERT_TRUE(pill);
  EXPECT_EQ(pill->text(), "Working");

  // The jobs the box lists, in job order, then Spare; the current one is ADS-B.
  std::vector<std::string> order;
  // kState lists UAT second, yet its row is expected fourth, after AIS and ACARS: the rows follow
  // the app's order of jobs and not the box's.
  for (auto* button : page->findChildren<QelDongleJobRowButton*>())
    order.push_back(button->row().title);
  EXPECT_EQ(order, (std::vector<std::string>{"ADS-B", "AIS", "ACARS", "UAT", "Spare"}));
  EXPECT_TRUE(row(*page, "adsb")->row().isCurrent);
  EXPECT_TRUE(row(*page, "adsb")->findChild<QWidget*>("checkmark"));
  // The box supplies "Aircraft and weather", the dongle that has the job and the pin. kState gives
  // UAT no feeds, so "UAT and FIS-B" comes from the app's side.
  EXPECT_EQ(row(*page, "uat")->row().description,
            "Aircraft and weather \u00b7 UAT and FIS-B \u00b7 on UAT1 \u00b7 chosen in tolvane.conf");
  EXPECT_EQ(facts(*page), "Job From=Chosen in Tolvane or in setup|Serial Number=ADSB1|USB Port=1-1.1|"
                          "Frequency Correction=None needed");
  EXPECT_TRUE(find<QWidget>(page.get(), "actions"));

  // A dongle that leaves the box's list turns the page into "Dongle Unplugged".
  sendState(R"({"authorized":true,"dongles":[{"serial":"UAT1"}]})");
  // Checked straight after sendState, without until(): the test relies on the page having taken
  // the state in by the time that call returns.
  EXPECT_EQ(page->face(), QelDonglePage::Face::unplugged);
  EXPECT_EQ(page->title(), "");
}

// Follows one change from the click on a row through the question to the request, then through a
// refusal back to a page that can be changed again.
TEST_F(DonglePage, AChangeIsConfirmedAndSentAsOneAssignment) {
  auto page = makePage("ADSB1");
  greet(kState);
  ASSERT_TRUE(until([&] { return row(*page, "uat"); }));
  row(*page, "uat")->click();
  ASSERT_TRUE(page->changing());
  auto* confirmation = page->changeConfirmation();
  ASSERT_TRUE(confirmation);
  EXPECT_EQ(confirmation->text(), "Use ADSB1 for UAT?");
  // The first sentence follows from UAT1 having the wanted job, so it gets ADSB1's in return. The
  // second is there because kState pins UAT.
  EXPECT_EQ(confirmation->informativeText(),
            "UAT1, which has UAT now, takes over ADS-B. tolvane.conf names the dongle for UAT; Tolvane will choose it "
            "from now on. The feeds pause for a few seconds while the receiver changes over.");
  // Pressing the one button sends the change; the page waits and allows nothing else meanwhile.
  QPushButton* swap = nullptr;
  // The button is picked by its text. With any other wording `swap` stays null and the assertion
  // ends the test before the click.
  for (auto* button : confirmation->findChildren<QPushButton*>())
    if (button->text() == "Swap Them") swap = button;
  ASSERT_TRUE(swap);
  swap->click();
  // changing() covers the open question and isChanging() the request on its way. Pressing the
  // button ends the first and starts the second.
  EXPECT_FALSE(page->changing());
  const auto assign = waitFor("assign");
  // Both halves of the swap travel in one map: ADSB1 goes from adsb to uat, and UAT1 from uat to
  // adsb.
  EXPECT_EQ(field(assign, "dongles"), R"({"ADSB1":"uat","UAT1":"adsb"})");
  EXPECT_EQ(field(assign, "unpin"), "true");
  EXPECT_TRUE(page->isChanging());
  EXPECT_FALSE(page->canChange());
  EXPECT_FALSE(row(*page, "ais")->isEnabled());
  EXPECT_TRUE(row(*page, "adsb")->isEnabled());  // the current row stays enabled
  EXPECT_TRUE(find<QWidget>(page.get(), "changingSpinner"));

  // A refusal arrives as a failure; the rows then allow a change again.
  answer("assign", R"("ok":false,"error":"busy")");
  ASSERT_TRUE(until([&] { return page->failure().has_value(); }));
  EXPECT_EQ(*page->failure(), "The receiver is busy listening or writing serial numbers. Try again when it's done.");
  EXPECT_FALSE(page->isChanging());
  EXPECT_TRUE(row(*page, "ais")->isEnabled());

  // Choosing the current row does nothing.
  row(*page, "adsb")->click();
  EXPECT_FALSE(page->changing());
}

// ADSB1 would have to take over "radar" in exchange for ADS-B, and the app has no such job to
// assign. The click therefore ends in a failure without a question being asked.
TEST_F(DonglePage, ASwapWithAJobTheAppDoesNotKnowIsRefusedBeforeAnythingIsSent) {
  auto page = makePage("ODD1");
  greet(R"({"authorized":true,"dongles":[{"serial":"ODD1"},{"serial":"ADSB1"}],
            "roles":[{"role":"radar","title":"Radar","dongle":"ODD1"},{"role":"adsb","title":"ADS-B","dongle":"ADSB1"}]})");
  ASSERT_TRUE(until([&] { return row(*page, "adsb"); }));
  row(*page, "adsb")->click();
  EXPECT_FALSE(page->changing());
  ASSERT_TRUE(page->failure());
  EXPECT_FALSE(page->failure()->empty());
  // Gives a request time to reach the box. Without this the empty list below would prove nothing.
  settleEvents();
  EXPECT_TRUE(requestsOf("assign").empty());
}

// Walks the renaming in its order: startRename, continueRename with the typed text, a
// confirmation, then writeSerial. Afterwards the page has to follow the dongle to a new key.
TEST_F(DonglePage, RenamingChecksTheSerialNumberThenWritesItUnderTheKeyTheBoxReports) {
  auto page = makePage("ADSB1");
  greet(kState);
  ASSERT_TRUE(until([&] { return page->face() == QelDonglePage::Face::dongle; }));
  // The rows mark the limits: A to Q is seventeen letters and refused, A to P is sixteen and
  // accepted once its spaces are cut. "uat1" passes beside UAT1 because the comparison heeds case.
  // Keep the last row last, since the checks after the loop use the serial number it leaves
  // behind.
  const struct {
    const char* typed;
    const char* failure;  // empty: accepted
  } cases[] = {
      {" ADSB1\t", nullptr},  // its own serial, trimmed: nothing happens
      {"", "A serial number is 1 to 16 letters, digits, - and _."},
      {"ROOF AIS", "A serial number is 1 to 16 letters, digits, - and _."},
      {"ROOF.AIS", "A serial number is 1 to 16 letters, digits, - and _."},
      {"R\u00d6OF", "A serial number is 1 to 16 letters, digits, - and _."},
      {"ABCDEFGHIJKLMNOPQ", "A serial number is 1 to 16 letters, digits, - and _."},
      {"UAT1", "Another dongle on this receiver already has serial number UAT1."},
      {"uat1", ""},
      {"  ABCDEFGHIJKLMNOP ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    page->startRename();
    ASSERT_TRUE(page->isRenaming());
    // Each start offers the dongle's present serial number again, even after the "uat1" row has
    // left another one in newSerial().
    EXPECT_EQ(page->newSerial(), "ADSB1");
    page->continueRename(c.typed);
    EXPECT_FALSE(page->isRenaming());
    // The pointer is tested before it is read: null stands for no change at all, and dereferencing
    // it would be undefined.
    if (!c.failure) {
      EXPECT_FALSE(page->failure());
      EXPECT_FALSE(page->isConfirmingRename());
    } else if (*c.failure) {
      EXPECT_EQ(page->failure(), c.failure);
      EXPECT_FALSE(page->isConfirmingRename());
      // All rows share one page, and "uat1" expects no failure directly after "UAT1" was refused,
      // so the alert is closed before the next row.
      page->failureAlert()->close();
    } else {
      EXPECT_FALSE(page->failure());
      EXPECT_TRUE(page->isConfirmingRename());
    }
  }
  EXPECT_EQ(page->newSerial(), "ABCDEFGHIJKLMNOP");  // written back without the spaces

  page->writeSerial();
  EXPECT_FALSE(page->isConfirmingRename());
  const auto serials = waitFor("serials");
  EXPECT_EQ(field(serials, "dongles"), R"({"ADSB1":"ABCDEFGHIJKLMNOP"})");
  // The box reports the dongle's new key, which is not the serial number as typed.
  answer("serials", R"("replug":true,"key":"abcdefghijklmnop")");
  // From here the page looks its dongle up under the key in the reply. Had it kept ADSB1 or the
  // capitals as typed, the state sent below would not match and the page would stay unplugged.
  ASSERT_TRUE(until([&] { return page->currentKey() == "abcdefghijklmnop"; }));
  EXPECT_TRUE(page->isAskingToReplug());
  EXPECT_EQ(page->face(), QelDonglePage::Face::unplugged);  // until the box lists it again
  sendState(R"({"authorized":true,"dongles":[{"key":"abcdefghijklmnop","serial":"ABCDEFGHIJKLMNOP"}]})");
  EXPECT_EQ(page->face(), QelDonglePage::Face::dongle);
  EXPECT_EQ(page->title(), "ABCDEFGHIJKLMNOP");
}

// The row offers the second entry of each region, the ACARS channels. Choosing one sends the
// setting at once, without a confirmation.
TEST_F(DonglePage, TheJobsSettingIsSentOnlyWhenItChanges) {
  auto page = makePage("ACARS1");
  greet(R"({"authorized":true,"dongles":[{"serial":"ACARS1"}],
            "roles":[{"role":"acars","title":"ACARS","dongle":"ACARS1"}],
            "settings":{"ACARS_FREQUENCIES":"131.550 130.025"},
            "choices":{"datalink":[["North America","131.550 130.025","136.650"],["Europe","131.525 131.725","136.975"],["Short","1"]]}})");
  ASSERT_TRUE(until([&] { return find<QelSettingChoiceRow>(page.get(), "setting:ACARS_FREQUENCIES"); }));
  auto* setting = find<QelSettingChoiceRow>(page.get(), "setting:ACARS_FREQUENCIES");
  EXPECT_EQ(setting->selection(), "131.550 130.025");
  ASSERT_EQ(setting->choices().size(), 2u);  // the short row is not offered; the current value is a region's
  EXPECT_EQ(setting->choices()[1].label, "Europe");
  EXPECT_FALSE(setting->choices()[1].detail);
  auto* section = find<QelGroupSection>(page.get(), "jobSettings");
  EXPECT_EQ(section->footerText()->text(),
            "Aircraft use different channels in each region. Listening on 131.550 130.025 MHz.");

  // The signal is emitted directly, with the value the receiver already has. Nothing may be sent,
  // which is checked after the events have settled.
  Q_EMIT setting->selectionChanged("131.550 130.025");
  settleEvents();
  EXPECT_TRUE(requestsOf("settings").empty());
  Q_EMIT setting->selectionChanged("131.525 131.725");
  EXPECT_EQ(field(waitFor("settings"), "values"), R"({"ACARS_FREQUENCIES":"131.525 131.725"})");
}

// The greeting is written out here instead of using greet(), because this device must not be let
// in. kState says "authorized":true, and the page still has to stay locked.
TEST_F(DonglePage, ABoxThatMayNotBeChangedHereShowsTheDongleWithoutItsActions) {
  auto page = makePage("ADSB1");
  admin();
  ASSERT_TRUE(box.waitForAccepted(1));
  // Claimed by another device: this one may look only.
  send(R"({"event":"hello","receiver":{"id":"box-1","name":"Roof"},"claimed":true})");
  // kState becomes the value of "state", and the added brace closes the event around it.
  send(std::string(R"({"event":"state","state":)") + kState + "}");
  ASSERT_TRUE(until([&] { return page->face() == QelDonglePage::Face::dongle; }));
  EXPECT_FALSE(page->canChange());
  EXPECT_FALSE(find<QWidget>(page.get(), "actions"));
  EXPECT_FALSE(row(*page, "ais")->isEnabled());
  EXPECT_TRUE(find<QWidget>(page.get(), "facts"));
}

// The box has sent no state at this point, so the key can only come from the route. The path names
// the receiver first and the dongle under it.
TEST_F(DonglePage, TheSourcesWindowOpensADonglesPageFromItsRoute) {
  QelSourcesView view(context(), &navigator);
  view.resize(560, 800);
  view.show();
  view.setPath({QelSourceRoute::receiver(kReceiverId), QelSourceRoute::dongle(kReceiverId, "ADSB1")});
  auto* page = qobject_cast<QelDonglePage*>(view.currentPage());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->currentKey(), "ADSB1");
}
