// The Dongles section of a receiver's page against a scripted box: the waiting and unreachable
// lines, the update card of a box that refuses administration, the access card and the admin
// code, problem cards with the guide rows they replace, the busy line, the serial-number repair
// with its re-plug alert, and rows that open a dongle's page only while it may be managed.

#include <QtGui/QClipboard>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include "app/dongles/dongles_section.h"
#include "app/sources_window/receiver_page.h"
#include "tests/app/dongles/dongle_fixtures.h"
#include "tests/support/find_child.h"
#include "ui/controls/dongle_problem_view.h"
#include "ui/controls/capsule_button.h"
#include "ui/controls/copyable_command.h"
#include "ui/controls/group_box.h"
#include "ui/controls/group_rows.h"
#include "ui/controls/row_button_style.h"

namespace dongles_section_test {

// Shows the section without the receiver's page around it. The fixture stands in for that page: it
// holds the connection, supplies the environment and records the dongles the section asks to open.
// Tests then steer the section through the box's states and check both what it shows and what it
// sends.
class DonglesSection : public QelDongleBoxFixture {
 protected:
  // The environment takes installCommand as it is at this moment, so a test that wants another
  // value sets it before calling this. The callback writes to the fixture's `opened`, which
  // outlives the section.
  std::unique_ptr<QelDonglesSection> makeSection() {
    QelDonglesSection::Environment environment;
    environment.openDongle = [this](const std::string& key) { opened.push_back(key); };
    environment.clipboard = QGuiApplication::clipboard();
    environment.installCommand = installCommand;
    admin().beginUse();  // the page that shows the section holds the connection
    auto section = std::make_unique<QelDonglesSection>(receiver(), admin(), *world, std::move(environment));
    section->resize(560, 900);
    section->show();
    return section;
  }
  // Flushes first, so that the text belongs to the section as it stands after the last state.
  static QString texts(QelDonglesSection& section) {
    flush();
    return shownTexts(section.section());
  }
  template <class T>
  static T* named(QelDonglesSection& section, const char* name) {
    // Pending work is done before the lookup. The result is null both when nothing has the name
    // and when the widget is not a T, and the tests use this to check that a card or row is
    // absent.
    flush();
    return section.section()->findChild<T*>(QString::fromLatin1(name));
  }
  // The box stops taking connections and drops the one it has: the client keeps retrying.
  void dropAndRefuse() {
    // Refusing comes first. If the connection were dropped while the box still accepted, the
    // client could be back before the refusal took hold.
    box.refuse();
    box.dropAll();
  }

  // Keys passed to openDongle, in the order of the clicks.
  std::vector<std::string> opened;
  std::string installCommand = "curl -fsSL https://example.org/receiver | sudo bash";
};

}  // namespace dongles_section_test

using dongles_section_test::DonglesSection;

// The box greets the section and is then lost. That order matters: a box that refuses from the
// very start counts as unsupported, as the next test shows, while one that has greeted is retried.
TEST_F(DonglesSection, AsksFirstThenSaysWhenTheBoxCannotBeReached) {
  auto section = makeSection();
  EXPECT_TRUE(texts(*section).contains("Asking Roof about its dongles\u2026")) << texts(*section).toStdString();
  EXPECT_FALSE(section->footerText());
  ASSERT_TRUE(box.waitForAccepted(1));
  send(R"({"event":"hello","receiver":{"id":"box-1","name":"Roof"},"claimed":true})");
  // Waits until the greeting has been taken in, because dropping the connection earlier would not
  // test the loss of a known box.
  ASSERT_TRUE(until([&] { return admin().access() == QelReceiverAdmin::Access::locked; }));
  dropAndRefuse();
  ASSERT_TRUE(until([&] { return admin().connection().value == QelReceiverAdmin::Connection::Case::retrying; }));
  const QString shown = texts(*section);
  EXPECT_TRUE(shown.contains("Can't reach Roof")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("Retrying \u00b7 ")) << shown.toStdString();
}

// The box refuses before the section exists, so the client never gets a greeting and settles on
// unsupported. The update card then stands in for the list and the footer.
TEST_F(DonglesSection, ABoxThatRefusesAdministrationShowsOnlyTheUpdateCardWhoseCommandIsCopied) {
  box.refuse();
  auto section = makeSection();
  ASSERT_TRUE(until([&] { return admin().connection().value == QelReceiverAdmin::Connection::Case::unsupported; }));
  ASSERT_TRUE(named<QWidget>(*section, "updateCard"));
  EXPECT_FALSE(named<QWidget>(*section, "dongleList"));
  EXPECT_FALSE(section->footerText());
  EXPECT_TRUE(texts(*section).contains(
      "Roof can't be administered from Tolvane: it has no administration service. If it runs an older version of "
      "Tolvane's receiver, run this on it to update; its settings and feeds stay as they are."));
  section->showUpdate();
  ASSERT_TRUE(section->updateAlert());
  EXPECT_EQ(section->updateAlert()->informativeText(), QString("On Roof, run:\n\n") + installCommand.c_str());
  section->copyCommand();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), installCommand.c_str());
}

// A build whose information file names no install command offers none to copy.
TEST_F(DonglesSection, WithoutAnInstallCommandTheUpdateCardOffersNone) {
  // Must come before makeSection, which copies the command into the environment.
  installCommand.clear();
  // A marker on the clipboard: copyCommand has nothing to copy here and must leave the text that
  // was there.
  QGuiApplication::clipboard()->setText("kept");
  box.refuse();
  auto section = makeSection();
  ASSERT_TRUE(until([&] { return admin().connection().value == QelReceiverAdmin::Connection::Case::unsupported; }));
  EXPECT_TRUE(texts(*section).contains(
      "Roof can't be administered from Tolvane: it has no administration service. If it runs an older version of "
      "Tolvane's receiver, update it to manage its dongles here; its settings and feeds stay as they are."));
  EXPECT_FALSE(section->findChild<QelCopyableCommand*>());
  section->showUpdate();
  ASSERT_TRUE(section->updateAlert());
  EXPECT_EQ(section->updateAlert()->informativeText(), "Update Roof to Tolvane's receiver 1.8.0 or later.");
  // One button remains to close the alert, so no second one offers a copy.
  EXPECT_EQ(section->updateAlert()->buttons().size(), 1);
  section->copyCommand();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
}

// Goes from a box that can be looked at to one that can be managed. The code is sent as "auth",
// the box accepts it, the client asks for the state again, and that state's "authorized":true
// opens the rows.
TEST_F(DonglesSection, AnotherDevicesBoxIsShownLockedUntilItsCodeIsEntered) {
  auto section = makeSection();
  ASSERT_TRUE(box.waitForAccepted(1));
  send(R"({"event":"hello","receiver":{"id":"box-1","name":"Roof"},"claimed":true})");
  // This state has no "authorized", so the list is shown with its access card.
  sendState(R"({"dongles":[{"serial":"ADSB1","role":"adsb"}],"roles":[{"role":"adsb","title":"ADS-B","dongle":"ADSB1"}]})");
  ASSERT_TRUE(until([&] { return named<QWidget>(*section, "accessCard"); }));
  EXPECT_TRUE(texts(*section).contains("Managed from Another Device"));
  EXPECT_TRUE(texts(*section).contains("Another device set up Roof. Enter its admin code to manage the dongles here too."));
  EXPECT_EQ(section->footerText(), "You can see the dongles, but changing them needs Roof's admin code.");
  // The list can be looked at, not opened.
  EXPECT_FALSE(qobject_cast<QelRowButton*>(named<QWidget>(*section, "dongle:ADSB1")));
  EXPECT_FALSE(named<QWidget>(*section, "setUpRow"));

  named<QelCapsuleButton>(*section, "enterCode")->click();
  ASSERT_TRUE(section->codeDialog());
  // The code is passed in directly instead of being typed into the dialog. It goes out in capitals
  // with a dash for the space: "aaaa bbbb" becomes "AAAA-BBBB".
  section->useCode("aaaa bbbb");
  // answer() hands back the request it replied to, so the code that was sent can be read from it.
  EXPECT_EQ(field(answer("auth", R"("ok":true)"), "code"), R"("AAAA-BBBB")");
  answer("state", R"("state":{"authorized":true,"dongles":[{"serial":"ADSB1"}]})");
  ASSERT_TRUE(until([&] { return section->canManage(); }));
  EXPECT_FALSE(named<QWidget>(*section, "accessCard"));
  // The row keeps its object name when it becomes a button, so the cast to QelRowButton is what
  // tells the two forms apart.
  auto* row = qobject_cast<QelRowButton*>(named<QWidget>(*section, "dongle:ADSB1"));
  ASSERT_TRUE(row);
  row->click();
  EXPECT_EQ(opened, std::vector<std::string>{"ADSB1"});
}

// The card for "not-set-up" has a button that opens the set-up guide, so the row for the same
// guide disappears. The listening row leads elsewhere and stays.
TEST_F(DonglesSection, ProblemCardsReplaceTheGuideRowsThatOfferTheSameStep) {
  auto section = makeSection();
  greet(R"({"authorized":true,"dongles":[{"serial":"A"},{"serial":"B"}],"problems":["not-set-up"]})");
  ASSERT_TRUE(until([&] { return named<QWidget>(*section, "card:not-set-up"); }));
  EXPECT_FALSE(named<QWidget>(*section, "setUpRow"));
  ASSERT_TRUE(named<QWidget>(*section, "listenRow"));
  qelChild<QelCapsuleButton>(named<QelDongleProblemView>(*section, "card:not-set-up"), "fixButton")->click();
  ASSERT_TRUE(section->setUp());
  EXPECT_EQ(section->setUp()->id(), "setUp");
  ASSERT_TRUE(qelChildOrNull<QelSetUpDonglesView>(section, "setUpDongles"));
  qelChild<QelSetUpDonglesView>(section, "setUpDongles")->cancel();
  ASSERT_TRUE(until([&] { return !section->setUp(); }));

  // Nothing plugged in: no rows and no guide entries.
  sendState(R"({"authorized":true,"dongles":[]})");
  // This state reports no problem either, so no card is hiding the set-up row. It is missing
  // because there is nothing to set up.
  EXPECT_TRUE(texts(*section).contains("No dongles are plugged in."));
  EXPECT_FALSE(named<QWidget>(*section, "setUpRow"));
  EXPECT_FALSE(named<QWidget>(*section, "listenRow"));
}

// "busy" is a list of words. In "listen serials" listening wins, and "update", which has no
// sentence of its own, gets the listening text as well.
TEST_F(DonglesSection, TheBusyLineSaysWhatTheBoxIsDoing) {
  auto section = makeSection();
  greet(R"({"authorized":true,"dongles":[{"serial":"A"}]})");
  EXPECT_FALSE(section->busyText());
  const struct {
    const char* busy;
    const char* text;
  } cases[] = {
      {"listen", "Roof is listening on its dongles. Its feeds are paused until it's done."},
      {"serials", "Writing serial numbers. The feeds are paused for a moment."},
      {"listen serials", "Roof is listening on its dongles. Its feeds are paused until it's done."},
      {"update", "Roof is listening on its dongles. Its feeds are paused until it's done."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.busy);
    sendState(std::string(R"({"authorized":true,"dongles":[{"serial":"A"}],"busy":")") + c.busy + "\"}");
    EXPECT_EQ(section->busyText(), c.text);
    // While the box is busy the row stays in place and is disabled. It is removed when the box
    // cannot be reached, as the last test expects.
    EXPECT_FALSE(named<QWidget>(*section, "listenRow")->isEnabled());
  }
}

// Repairs two dongles that share serial number 0001, once with restarting allowed and once
// without. Both passes use the fixture's one box and connection, with a new section each time.
TEST_F(DonglesSection, WritingSerialNumbersShowsItsWorkAndAsksToReplugWithARestartOnlyWhenAllowed) {
  for (const bool allowShutdown : {true, false}) {
    SCOPED_TRACE(allowShutdown);
    auto section = makeSection();
    // The second pass finds the state of the first still there, so the box greets once and the
    // state below sets what each pass needs.
    if (!admin().state())
      greet(R"({"authorized":true,"dongles":[{"serial":"0001"},{"serial":"0001"}],"problems":["duplicate-serials"]})");
    sendState(std::string(R"({"authorized":true,"allowShutdown":)") + (allowShutdown ? "true" : "false") +
              R"(,"dongles":[{"serial":"0001","usb":"1"},{"serial":"0001","usb":"2"}],"problems":["duplicate-serials"]})");
    auto* card = named<QelDongleProblemView>(*section, "card:duplicate-serials");
    ASSERT_TRUE(card);
    EXPECT_EQ(qelChild<QelCapsuleButton>(card, "fixButton")->text(), "Give Them Their Own Serial Numbers");
    qelChild<QelCapsuleButton>(card, "fixButton")->click();
    ASSERT_TRUE(section->serialsConfirmation());
    EXPECT_EQ(section->serialsConfirmation()->text(), "Give the dongles serial numbers of their own?");
    section->writeSerials();
    // The box has not reported "busy" here. The line comes from the section's own request, so it
    // shows before the box answers.
    EXPECT_EQ(section->busyText(), "Writing serial numbers. The feeds are paused for a moment.");
    EXPECT_TRUE(qelChildOrNull<QProgressBar>(named<QelDongleProblemView>(*section, "card:duplicate-serials"), "busyIndicator"));
    // The repair sends "fix":true, where renaming one dongle sends a map from its key to the
    // serial number typed.
    EXPECT_EQ(field(answer("serials", R"("replug":true)"), "fix"), "true");
    ASSERT_TRUE(until([&] { return !section->isWritingSerials(); }));
    ASSERT_TRUE(section->replugAlert());
    QPushButton* restart = nullptr;
    for (auto* button : section->replugAlert()->findChildren<QPushButton*>())
      if (button->text() == "Restart Receiver") restart = button;
    // The alert appears in both passes, and allowShutdown decides whether it offers the restart as
    // well.
    EXPECT_EQ(restart != nullptr, allowShutdown);
    if (restart) {
      restart->click();
      EXPECT_EQ(field(waitFor("restart"), "what"), R"("receiver")");
    }
  }
}

// The page may rebuild itself when a state changes its contents, but the section must be the same
// widget afterwards, or whatever it has open would be lost with it.
TEST_F(DonglesSection, AReceiverPageKeepsItsSectionAcrossRebuilds) {
  auto context = this->context();
  context.donglesSection = [](const QelReceiver& receiver, QelReceiverAdmin& admin, const QelSourcesContext& context) {
    return new QelDonglesSection(receiver, admin, *context.world, {});
  };
  QelReceiverPage page(kReceiverId, {}, {}, context);
  page.show();
  greet(R"({"authorized":true,"dongles":[{"serial":"A"}]})");
  // A QPointer turns null when its widget is destroyed. Comparing addresses alone could be fooled
  // by a new section placed where the old one was.
  QPointer<QWidget> first = page.donglesSection();
  ASSERT_TRUE(first);
  sendState(R"({"authorized":true,"dongles":[{"serial":"A"},{"serial":"B"}]})");
  flush();
  EXPECT_EQ(page.donglesSection(), first.data());
  EXPECT_TRUE(first);
}

// Losing a box that has already sent its state keeps the last list on show. Each way to change it
// is taken back: the row is no longer a button, the guide row goes and the card's button is
// disabled.
TEST_F(DonglesSection, AnUnreachableBoxKeepsItsListDimmedWithoutWaysToChangeIt) {
  auto section = makeSection();
  greet(R"({"authorized":true,"dongles":[{"serial":"A"}],"problems":["guessed"]})");
  ASSERT_TRUE(until([&] { return named<QWidget>(*section, "listenRow"); }));
  dropAndRefuse();
  ASSERT_TRUE(until([&] { return admin().connection().value == QelReceiverAdmin::Connection::Case::retrying; }));
  EXPECT_TRUE(named<QWidget>(*section, "reconnecting"));
  // The dimming is a graphics effect on the list, so its presence is what can be checked.
  EXPECT_TRUE(named<QWidget>(*section, "dongleList")->graphicsEffect());
  EXPECT_FALSE(qobject_cast<QelRowButton*>(named<QWidget>(*section, "dongle:A")));
  EXPECT_FALSE(named<QWidget>(*section, "listenRow"));
  EXPECT_FALSE(qelChild<QelCapsuleButton>(named<QelDongleProblemView>(*section, "card:guessed"), "fixButton")->isEnabled());
}
