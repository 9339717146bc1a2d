// The dongle set-up guide against a scripted box: its modes, steps, counter and footer; the
// dongles step with the serial-number repair; listening, stopping and cancelling a survey; the
// proposal kept by Back and replaced by Skip or a new survey; the pinned-dongle question; the
// settings step; and applying, which never undoes what went through and follows a dongle plugged
// in during the guide.

#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include "app/dongles/set_up_dongles_texts.h"
#include "app/dongles/set_up_dongles_view.h"
#include "tests/app/dongles/dongle_fixtures.h"
#include "ui/controls/setting_choice_row.h"

namespace set_up_dongles_test {

using Step = QelSetUpDonglesView::Step;

// Two dongles: ADSB1 does ADS-B, AIS1 does AIS; a third job (APRS) has none. The box knows where
// it is.
constexpr const char* kGuideState = R"({"authorized":true,"allowShutdown":false,
  "dongles":[{"serial":"ADSB1","usb":"1-1.1","role":"adsb"},{"serial":"AIS1","usb":"1-1.2","role":"ais"}],
  "roles":[{"role":"adsb","title":"ADS-B","dongle":"ADSB1","feeds":{"adsb":30047}},
           {"role":"ais","title":"AIS","dongle":"AIS1","feeds":{"ais":5010}},
           {"role":"aprs","title":"APRS"}],
  "settings":{"APRS_FREQUENCY":"144.390","LATITUDE":"47.0","LONGITUDE":"8.0"},
  "choices":{"aprs":[["North America","144.390"],["Europe","144.800"]]}})";

// Drives the guide through the objects it is made of: navigation for the buttons and the step
// counter, proposal for the jobs and settings, and listening, serials and applying for the work
// sent to the box. Tests press the footer's action where the path matters and call these objects
// directly where a shortcut will do.
class SetUpDongles : public QelDongleBoxFixture {
 protected:
  // The country is fixed before the guide is shown, so the regions it proposes do not vary from
  // one machine to another.
  std::unique_ptr<QelSetUpDonglesView> makeGuide(QelSetUpDonglesMode mode) {
    auto guide = std::make_unique<QelSetUpDonglesView>(kReceiverId, admin(), std::move(mode), *world);
    guide->proposal().setCountryCode("US");
    guide->show();
    return guide;
  }
  // Puts the footer's main action into one string: its title, the title with " (disabled)", or "-"
  // when there is none. One comparison then checks presence, wording and state.
  static std::string primary(QelSetUpDonglesView& guide) {
    const auto action = guide.navigation().primaryAction();
    return action ? action->title + (action->isEnabled ? "" : " (disabled)") : "-";
  }
  // A failed ASSERT leaves this helper and not the test that called it, so the test goes on after
  // a press that could not be made. The message names the action that was found.
  static void pressPrimary(QelSetUpDonglesView& guide) {
    const auto action = guide.navigation().primaryAction();
    ASSERT_TRUE(action && action->isEnabled) << primary(guide);
    action->action();
  }
  // A survey's reply.
  void finishSurvey(const std::string& members) { answer("listen", members); }
};

}  // namespace set_up_dongles_test

using set_up_dongles_test::kGuideState;
using set_up_dongles_test::SetUpDongles;
using set_up_dongles_test::Step;

TEST(SetUpDonglesMode, IdentityAndEquality) {
  using Mode = QelSetUpDonglesMode;
  // The id and equality answer different questions. listen() with no list and listen() with an
  // empty list share the id "listen:" but are not equal, so code that has to tell them apart must
  // compare the modes.
  EXPECT_EQ(Mode::setUp().id(), "setUp");
  EXPECT_EQ(Mode::listen(std::vector<std::string>{"A", "B"}).id(), "listen:A,B");
  EXPECT_EQ(Mode::listen().id(), "listen:");
  EXPECT_EQ(Mode::listen(std::vector<std::string>{}).id(), "listen:");
  EXPECT_NE(Mode::listen(), Mode::listen(std::vector<std::string>{}));
  EXPECT_EQ(Mode::listen(std::vector<std::string>{"A"}), Mode::listen(std::vector<std::string>{"A"}));
  EXPECT_NE(Mode::setUp(), Mode::listen());
}

// Checks the guide's wording without a box, on a survey and results built by hand.
TEST(SetUpDonglesTexts, TimeLeftAndTheBarFollowThePlan) {
  QelReceiverListening survey;
  survey.bands = qelListenBands();
  survey.dongles = {"A"};
  // The plan lasts 140 seconds, so the rows sit on the edges of the wording: 50 leaves 90 and
  // still reads as 2 minutes, 51 leaves 89, 81 leaves 59 and 131 leaves 9. At 200 the time is
  // overrun and the text stays at "Almost done".
  const struct {
    double elapsed;
    const char* text;
  } cases[] = {{0, "About 2 minutes left"}, {50, "About 2 minutes left"}, {51, "About a minute left"},
               {81, "Under a minute left"}, {131, "Almost done"},           {200, "Almost done"}};
  for (const auto& c : cases) EXPECT_EQ(qelListeningTimeLeft(survey, c.elapsed), c.text) << c.elapsed;
  // On ADS-B (10 of 140 s): the clock moves the bar, never past the band's end, never behind the box.
  EXPECT_DOUBLE_EQ(qelListeningFraction(survey, 5), 5.0 / 140);
  // After 30 seconds the clock is past the first band's 10, so the bar waits at 10 of 140 until
  // the box moves on.
  EXPECT_DOUBLE_EQ(qelListeningFraction(survey, 30), 10.0 / 140);
  survey.progress = 0.05;
  // The box is ahead of the clock here: 0.05 of 140 seconds is 7, against 1 elapsed.
  EXPECT_DOUBLE_EQ(qelListeningFraction(survey, 1), 0.05);
  survey.progress = 0.5;
  // The end of the band limits the box's figure too: 0.5 is cut to 10 of 140, about 0.07.
  EXPECT_DOUBLE_EQ(qelListeningFraction(survey, 1), 10.0 / 140);

  QelReceiverAdminState state;
  for (const char* serial : {"SN1", "SN2"}) {
    QelReceiverAdminState::Dongle dongle;
    dongle.key = serial;
    dongle.serial = serial;
    state.dongles.push_back(dongle);
  }
  // With several dongles each count is named by its serial number. A single count gets a unit
  // instead, packets for APRS and messages for ADS-B, and -1 means that the dongle could not be
  // opened.
  EXPECT_EQ(qelListenCountsText(state, QelDongleRole::adsb, {{"SN1", 12}, {"SN2", 0}}), "SN1 12 \u00b7 SN2 0");
  EXPECT_EQ(qelListenCountsText(state, QelDongleRole::aprs, {{"SN1", 1}}), "1 packet");
  EXPECT_EQ(qelListenCountsText(state, QelDongleRole::adsb, {{"SN1", 2}}), "2 messages");
  EXPECT_EQ(qelListenCountsText(state, QelDongleRole::aprs, {{"SN1", -1}}), "couldn't open");

  QelReceiverListenResult result;
  result.results = {{"A", {{"adsb", 1520}, {"ais", 3}, {"aprs", 12}, {"uat", 1}, {"radar", 99}}},
                    {"B", {{"adsb", -1}}},
                    {"C", {{"adsb", 4}}}};
  result.verdicts = {{"C", "hears aircraft"}};
  // The three highest counts are shown, largest first: 1520, 12 and 3. UAT's 1 is the fourth and
  // is left out, and "radar" is passed over in spite of its 99 because the app does not know that
  // job.
  EXPECT_EQ(qelListeningSummary(result, "A"), "Heard ADS-B 1520 \u00b7 APRS 12 \u00b7 AIS 3");
  EXPECT_EQ(qelListeningSummary(result, "B"), "Couldn't be opened to listen.");
  // A verdict from the box leads, with a capital letter, and the count follows in brackets.
  EXPECT_EQ(qelListeningSummary(result, "C"), "Hears aircraft (ADS-B 4)");
  // No results for the dongle gives no text at all, which differs from -1, where opening it was
  // tried and failed.
  EXPECT_EQ(qelListeningSummary(result, "D"), std::nullopt);
  EXPECT_EQ(qelAppliedFeedsText({QelFeed::uat, QelFeed::fisb}),
            "Switched on in Tolvane: UAT and FIS-B. The receiver's other feeds are as they were.");
  EXPECT_EQ(qelAppliedFeedsText({}), "The feeds for these jobs were already on in Tolvane.");
}

// Before the first state the guide has a title and a counter but no action to press. Setting up
// counts three steps, and listening counts two because it leaves out the dongles step.
TEST_F(SetUpDongles, WaitsForTheStateThenCountsItsSteps) {
  auto guide = makeGuide(QelSetUpDonglesMode::setUp());
  EXPECT_EQ(guide->navigation().title(), "Set Up Dongles");
  EXPECT_EQ(guide->navigation().stepCountText(), "Step 1 of 3");
  EXPECT_EQ(primary(*guide), "-");
  EXPECT_FALSE(guide->navigation().footerNote());
  // Connected, greeted, but no state yet: the box is being asked.
  ASSERT_TRUE(box.waitForAccepted(1));
  send(R"({"event":"hello","receiver":{"id":"box-1","name":"Garage"},"claimed":true})");
  ASSERT_TRUE(until([&] { return admin().connection().isReady(); }));
  // The box calls itself Garage in its greeting, yet the guide says Roof: the name is that of the
  // receiver as the app has it.
  EXPECT_EQ(guide->waitingText(), "Asking Roof about its dongles\u2026");
  box.refuse();
  box.dropAll();
  ASSERT_TRUE(until([&] { return !admin().connection().isReady(); }));
  EXPECT_EQ(guide->waitingText(), "Reconnecting to Roof\u2026");

  auto listen = makeGuide(QelSetUpDonglesMode::listen());
  EXPECT_EQ(listen->navigation().title(), "Listen for Antennas");
  EXPECT_EQ(listen->navigation().stepCountText(), "Step 1 of 2");
}

// The number of steps depends on the proposal and is worked out again as jobs change. Giving APRS
// a dongle turns "3 of 3" into "3 of 4", and the main action from setting up into continuing.
TEST_F(SetUpDongles, AProposalThatNeedsSettingsAddsAStep) {
  auto guide = makeGuide(QelSetUpDonglesMode::setUp());
  greet(kGuideState);
  EXPECT_EQ(guide->step(), Step::dongles);
  EXPECT_TRUE(shownTexts(guide->column()).contains("Two Dongles on Roof"));
  pressPrimary(*guide);
  EXPECT_EQ(guide->step(), Step::listen);
  EXPECT_EQ(guide->navigation().secondaryAction()->first, "Skip, and Choose Jobs Myself");
  // The secondary action is a pair of its title and the function to call.
  guide->navigation().secondaryAction()->second();
  EXPECT_EQ(guide->step(), Step::jobs);
  EXPECT_EQ(guide->navigation().stepCountText(), "Step 3 of 3");
  EXPECT_EQ(primary(*guide), "Set Up Roof");

  // APRS needs its region: a settings step appears.
  guide->proposal().setJob(QelDongleRole::aprs, "AIS1");
  EXPECT_EQ(guide->navigation().stepCountText(), "Step 3 of 4");
  EXPECT_EQ(primary(*guide), "Continue");
  pressPrimary(*guide);
  EXPECT_EQ(guide->step(), Step::settings);
  EXPECT_EQ(guide->navigation().stepCountText(), "Step 4 of 4");
  EXPECT_TRUE(guide->navigation().showsBack());

  // Back keeps the proposal; Skip makes a new one.
  guide->navigation().goBack();
  // The first step back leads from the settings to the jobs and this one to listening.
  guide->navigation().goBack();
  EXPECT_EQ(guide->step(), Step::listen);
  EXPECT_EQ(guide->proposal().setup()->jobs.at("AIS1"), QelDongleRole::aprs);
  guide->listening().skipListening();
  // Skipping builds the proposal anew from the box's state, where AIS1 does AIS, so the APRS
  // choice made above is gone.
  EXPECT_EQ(guide->proposal().setup()->jobs.at("AIS1"), QelDongleRole::ais);
}

// Runs three surveys in one guide: one stopped, one failed and one completed. The guide stays on
// its listening step after the first two, and the third alone changes the proposal.
TEST_F(SetUpDongles, ASurveyIsStoppedOnlyByTheBoxAndItsResultReplacesTheProposal) {
  auto guide = makeGuide(QelSetUpDonglesMode::listen(std::vector<std::string>{"ADSB1"}));
  greet(kGuideState);
  EXPECT_EQ(guide->navigation().secondaryAction()->first, "Skip");
  EXPECT_TRUE(shownTexts(guide->column()).contains("Listen on ADSB1"));
  pressPrimary(*guide);
  EXPECT_EQ(field(waitFor("listen"), "dongles"), R"(["ADSB1"])");
  EXPECT_TRUE(guide->listening().isListeningTaskHeld());
  EXPECT_EQ(primary(*guide), "Stop Listening");
  EXPECT_FALSE(guide->navigation().secondaryAction());
  EXPECT_TRUE(shownTexts(guide->column()).contains("Listening for ADS-B\u2026")) << shownTexts(guide->column()).toStdString();
  // The sheet cannot be dismissed while it listens.
  guide->reject();
  EXPECT_TRUE(guide->isVisible());

  pressPrimary(*guide);
  // The cancel request names the survey by the id of its "listen" request, so the box can tell
  // which one is meant.
  EXPECT_EQ(field(waitFor("cancel"), "of"), field(waitFor("listen"), "id"));
  EXPECT_EQ(primary(*guide), "Stop Listening (disabled)");
  EXPECT_TRUE(guide->listening().isListeningTaskHeld());  // until the box answers
  EXPECT_TRUE(shownTexts(guide->column()).contains("Stopping\u2026"));
  // The stopped survey still replies with what it had heard. The guide takes this as the end of
  // the work and does not move on to the jobs.
  finishSurvey(R"("results":{"ADSB1":{"adsb":3}})");
  ASSERT_TRUE(until([&] { return !guide->listening().isListeningTaskHeld(); }));
  EXPECT_EQ(guide->step(), Step::listen);
  EXPECT_FALSE(guide->listening().listenError());  // a stop is no failure
  EXPECT_EQ(primary(*guide), "Listen");

  // A failed survey offers to listen again.
  pressPrimary(*guide);
  // Unlike the stop above, this reply is a failure that nobody asked for, so it leaves an error
  // and changes both actions in the footer.
  answer("listen", R"("ok":false,"error":"failed")");
  ASSERT_TRUE(until([&] { return guide->listening().listenError().has_value(); }));
  EXPECT_EQ(primary(*guide), "Listen Again");
  EXPECT_EQ(guide->navigation().secondaryAction()->first, "Choose Jobs Without Listening");
  EXPECT_TRUE(shownTexts(guide->column()).contains("Listening Stopped"));

  // A survey that ends proposes its suggestions.
  pressPrimary(*guide);
  finishSurvey(R"("results":{"ADSB1":{"ais":40},"AIS1":{"adsb":900}},"suggested":{"ADSB1":"ais","AIS1":"adsb"})");
  ASSERT_TRUE(until([&] { return guide->step() == Step::jobs; }));
  // The box's state has ADSB1 on ADS-B and AIS1 on AIS. The suggestions exchange them, which shows
  // that the survey's jobs have replaced those of the state.
  EXPECT_EQ(guide->proposal().setup()->jobs.at("ADSB1"), QelDongleRole::ais);
  EXPECT_EQ(guide->proposal().setup()->jobs.at("AIS1"), QelDongleRole::adsb);
  const QString shown = shownTexts(guide->column());
  EXPECT_TRUE(shown.contains("Here's What Each Dongle Heard"));
  EXPECT_TRUE(shown.contains("Heard AIS 40"));
  EXPECT_TRUE(shown.contains("Suggested"));
}

// cancel() hides the sheet, and both steps ask for a stop. The requests are counted at the guide
// and again at the box to show that the second one is absorbed in between.
TEST_F(SetUpDongles, CancellingWhileListeningAsksTheBoxToStopFromBothPlaces) {
  auto guide = makeGuide(QelSetUpDonglesMode::listen());
  greet(kGuideState);
  pressPrimary(*guide);
  waitFor("listen");
  guide->cancel();
  EXPECT_FALSE(guide->isVisible());
  // Once by Cancel and once as the sheet goes; the client sends one "cancel" for its survey.
  EXPECT_EQ(guide->listening().cancelRequests(), 2);
  waitFor("cancel");
  // Leaves time for a second "cancel" to arrive before they are counted.
  settleEvents();
  EXPECT_EQ(requestsOf("cancel").size(), 1u);
}

// While two dongles share a serial number the step cannot be left, so the main action is disabled
// and the footer says why. The passes share one box, and the greeting is needed in the first pass
// alone.
TEST_F(SetUpDongles, TheDonglesStepRepairsSerialNumbersFirst) {
  for (const bool allowShutdown : {false, true}) {
    SCOPED_TRACE(allowShutdown);
    auto guide = makeGuide(QelSetUpDonglesMode::setUp());
    if (!admin().state()) greet(R"({"authorized":true})");
    sendState(std::string(R"({"authorized":true,"allowShutdown":)") + (allowShutdown ? "true" : "false") +
              R"(,"dongles":[{"serial":"0001","usb":"1"},{"serial":"0001","usb":"2"}],"problems":["duplicate-serials"]})");
    EXPECT_EQ(primary(*guide), "Continue (disabled)");
    EXPECT_EQ(guide->navigation().footerNote(),
              "Give the dongles serial numbers of their own first, so the receiver remembers their jobs.");
    EXPECT_TRUE(shownTexts(guide->column()).contains("First, Serial Numbers of Their Own"));
    guide->serials().writeSerials();
    // Cancel is disabled as soon as the writing starts and without waiting for the box to report
    // it.
    EXPECT_FALSE(guide->navigation().isCancelEnabled());
    answer("serials", R"("replug":true)");
    ASSERT_TRUE(until([&] { return guide->serials().needsReplug(); }));
    flush();
    auto* restart = guide->column()->findChild<QAbstractButton*>("restartInstead");
    EXPECT_EQ(restart != nullptr, allowShutdown);
    if (restart) {
      restart->click();
      EXPECT_EQ(field(waitFor("restart", allowShutdown ? 1 : 0), "what"), R"("receiver")");
      EXPECT_TRUE(guide->serials().needsReplug());  // the card stays
    }
  }
}

// Applying a proposal that overrides a pin stops at a question first. Nothing goes to the box
// until apply(true) carries the user's consent, which becomes "unpin" in the request.
TEST_F(SetUpDongles, PinnedJobsAreReleasedOnlyWhenTheUserSaysSo) {
  auto guide = makeGuide(QelSetUpDonglesMode::setUp());
  greet(R"({"authorized":true,"dongles":[{"serial":"A","role":"adsb"},{"serial":"B","role":"ais"}],
            "roles":[{"role":"adsb","title":"ADS-B","dongle":"A","pinned":"A"},{"role":"ais","title":"AIS","dongle":"B","pinned":"B"}],
            "settings":{"LATITUDE":"1","LONGITUDE":"2"}})");
  guide->listening().skipListening();
  // Giving AIS to A takes it from B, which receives ADS-B in return. Each job then leaves the
  // dongle its pin names.
  guide->proposal().setJob(QelDongleRole::ais, "A");  // swaps A and B: both pins are overridden
  pressPrimary(*guide);
  ASSERT_TRUE(guide->applying().isConfirmingUnpin());
  const auto [title, message] = guide->applying().unpinQuestion();
  EXPECT_EQ(title, "Let Tolvane choose the dongles for ADS-B and AIS?");
  EXPECT_EQ(message, "tolvane.conf names the dongle for ADS-B and AIS. Tolvane will choose it from now on, as you've set "
                     "it up here.");
  // The question is asked on the jobs step, and the guide has not moved on to applying.
  EXPECT_EQ(guide->step(), Step::jobs);
  guide->applying().apply(true);
  const auto assign = waitFor("assign");
  EXPECT_EQ(field(assign, "unpin"), "true");
  EXPECT_EQ(field(assign, "dongles"), R"({"A":"ais","B":"adsb"})");
}

// One choice of region covers both ACARS and VDL2, although VDL2 alone has a dongle here. The
// location is checked afterwards in the same step.
TEST_F(SetUpDongles, TheSettingsStepChoosesRegionsAndTheLocation) {
  auto guide = makeGuide(QelSetUpDonglesMode::setUp());
  greet(R"({"authorized":true,"dongles":[{"serial":"A"}],
            "settings":{"ACARS_FREQUENCIES":"131.550","VDL2_FREQUENCIES":"136.975"},
            "choices":{"datalink":[["North America","131.550 130.025","136.650"],["Europe","131.525","136.975"]]}})");
  guide->listening().skipListening();
  guide->proposal().setJob(QelDongleRole::vdl2, "A");
  guide->navigation().continueFromJobs(true);
  flush();
  // The receiver's pair, 131.550 and 136.975, matches neither region: North America has other
  // channels for both, and Europe differs in the first. That is why "current" is selected and a
  // third choice appears.
  EXPECT_EQ(guide->proposal().datalinkSelection(), "current");
  auto* region = guide->column()->findChild<QelSettingChoiceRow*>("setting:datalinkRegion");
  ASSERT_TRUE(region);
  ASSERT_EQ(region->choices().size(), 3u);
  EXPECT_EQ(region->choices()[2].label, "As Set Now");
  guide->proposal().chooseDatalinkRegion("Europe");
  // Choosing Europe writes both settings. The second was 136.975 already, so the first is the one
  // that moves.
  EXPECT_EQ(guide->proposal().settingValue("ACARS_FREQUENCIES"), "131.525");
  EXPECT_EQ(guide->proposal().settingValue("VDL2_FREQUENCIES"), "136.975");
  EXPECT_EQ(guide->proposal().datalinkSelection(), "Europe");
  // "As Set Now" brings the receiver's own values back.
  guide->proposal().chooseDatalinkRegion("current");
  EXPECT_EQ(guide->proposal().settingValue("ACARS_FREQUENCIES"), "131.550");
  EXPECT_EQ(guide->proposal().settingValue("VDL2_FREQUENCIES"), "136.975");
  // Returning to the receiver's own values leaves no difference from its state, so there would be
  // no settings to send.
  EXPECT_TRUE(guide->proposal().setup()->changedSettings(*admin().state()).empty());

  // Without this device's location the action waits; with it, four decimals.
  flush();
  settleLayout();
  EXPECT_TRUE(shownTexts(guide->column()).contains("Tolvane doesn't know where this device is yet."));
  guide->proposal().useThisMacsLocation();
  EXPECT_FALSE(guide->proposal().setup()->settings.count("LATITUDE"));
  world->setMyLocation(QelLocation{47.37689, -122.41942});
  guide->proposal().useThisMacsLocation();
  // Rounded to four decimals and not cut off: 47.37689 becomes 47.3769, and -122.41942 becomes
  // -122.4194.
  EXPECT_EQ(guide->proposal().setup()->settings.at("LATITUDE"), "47.3769");
  EXPECT_EQ(guide->proposal().setup()->settings.at("LONGITUDE"), "-122.4194");
}

// Two dongles share the serial number SAME, so the box gives them their USB ports as keys. The
// summary names them by port too, and UAT9 by its serial number.
TEST_F(SetUpDongles, ApplyingSendsJobsThenSettingsAndNamesTheDongles) {
  auto guide = makeGuide(QelSetUpDonglesMode::setUp());
  greet(R"({"authorized":true,
            "dongles":[{"key":"1-1.2","serial":"SAME","usb":"1-1.2","role":"adsb"},{"key":"1-1.3","serial":"SAME","usb":"1-1.3"},
                       {"serial":"UAT9"}],
            "roles":[{"role":"adsb","title":"ADS-B","dongle":"1-1.2"}],
            "settings":{"LATITUDE":"1","LONGITUDE":"2"}})");
  guide->listening().skipListening();
  // Copied from the proposal, so that the key passed to setJob does not refer into the object the
  // call changes.
  const auto keys = guide->proposal().setup()->keys;
  ASSERT_EQ(keys.size(), 3u);
  guide->proposal().setJob(QelDongleRole::uat, keys[2]);
  // Settings equal to the receiver's: only the assignment goes.
  pressPrimary(*guide);
  // The last step shows the work as well as its result. The guide is on it as soon as applying
  // starts, with Cancel visible but disabled.
  EXPECT_EQ(guide->step(), Step::done);
  EXPECT_TRUE(guide->applying().isApplying());
  EXPECT_EQ(primary(*guide), "-");
  EXPECT_TRUE(guide->navigation().showsCancel());
  EXPECT_FALSE(guide->navigation().isCancelEnabled());
  answer("assign", R"("ok":true)");
  ASSERT_TRUE(until([&] { return guide->applying().applied().has_value(); }));
  settleEvents();
  // The jobs went through and the settings are those the receiver has, so no second request
  // follows.
  EXPECT_TRUE(requestsOf("settings").empty());
  EXPECT_EQ(guide->navigation().title(), "All Set");
  EXPECT_EQ(primary(*guide), "Done");
  const auto& applied = *guide->applying().applied();
  ASSERT_EQ(applied.jobs.size(), 3u);
  EXPECT_EQ(applied.jobs[0].name, "The dongle in USB 1-1.2");
  EXPECT_EQ(applied.jobs[0].job, "ADS-B");
  EXPECT_EQ(applied.jobs[1].name, "The dongle in USB 1-1.3");
  EXPECT_EQ(applied.jobs[1].job, "Spare");
  EXPECT_EQ(applied.jobs[2].name, "UAT9");
  EXPECT_EQ(applied.jobs[2].job, "UAT");
  // The receiver had no UAT or FIS-B source: both are switched on.
  EXPECT_EQ(applied.feeds, (std::vector<QelFeed>{QelFeed::uat, QelFeed::fisb}));
  EXPECT_TRUE(shownTexts(guide->column())
                  .contains("Switched on in Tolvane: UAT and FIS-B. The receiver's other feeds are as they were."));
}

// Jobs are sent first and settings second. When the second request fails the first one stands, the
// guide shows the error under its old title, and trying again repeats both from the start.
TEST_F(SetUpDongles, AFailedSettingsRequestKeepsTheNewJobsAndTryAgainSendsBoth) {
  auto guide = makeGuide(QelSetUpDonglesMode::setUp());
  greet(kGuideState);
  guide->listening().skipListening();
  guide->proposal().setJob(QelDongleRole::aprs, "AIS1");
  guide->proposal().setSetting("APRS_FREQUENCY", "144.800");
  guide->navigation().continueFromJobs(true);
  pressPrimary(*guide);
  answer("assign", R"("ok":true)");
  // APRS_FREQUENCY alone is sent, since the location was not changed.
  EXPECT_EQ(field(answer("settings", R"("ok":false,"error":"failed")"), "values"), R"({"APRS_FREQUENCY":"144.800"})");
  ASSERT_TRUE(until([&] { return guide->applying().applyError().has_value(); }));
  EXPECT_EQ(*guide->applying().applyError(), "The receiver couldn't do it.");
  EXPECT_TRUE(shownTexts(guide->column()).contains("Couldn't Set Up the Dongles"));
  EXPECT_EQ(guide->navigation().title(), "Set Up Dongles");
  settleEvents();
  EXPECT_EQ(requestsOf("assign").size(), 1u);  // nothing is undone
  EXPECT_EQ(primary(*guide), "Try Again");
  pressPrimary(*guide);
  answer("assign", R"("ok":true)");
  answer("settings", R"("ok":true)");
  ASSERT_TRUE(until([&] { return guide->applying().applied().has_value(); }));
}

// The proposal was made for two dongles and a later state brings a third. The guide has to offer
// NEW1 its jobs and include it in the assignment, while keeping what was already chosen.
TEST_F(SetUpDongles, ADonglePluggedInDuringTheGuideGetsTheJobItWasGiven) {
  auto guide = makeGuide(QelSetUpDonglesMode::setUp());
  greet(kGuideState);
  guide->listening().skipListening();
  // A third dongle arrives after the proposal was made; the user gives it ADS-B.
  sendState(R"({"authorized":true,
    "dongles":[{"serial":"ADSB1","role":"adsb"},{"serial":"AIS1","role":"ais"},{"serial":"NEW1"}],
    "roles":[{"role":"adsb","title":"ADS-B","dongle":"ADSB1"},{"role":"ais","title":"AIS","dongle":"AIS1"}],
    "settings":{"LATITUDE":"47.0","LONGITUDE":"8.0"}})");
  flush();
  EXPECT_TRUE(guide->column()->findChild<QWidget*>("jobs:NEW1"));
  guide->proposal().setJob(QelDongleRole::adsb, "NEW1");
  pressPrimary(*guide);
  // NEW1 had no job to give in exchange, so ADSB1 is sent as "none". AIS1 is listed too, although
  // its job stays the same.
  EXPECT_EQ(field(waitFor("assign"), "dongles"), R"({"ADSB1":"none","AIS1":"ais","NEW1":"adsb"})");
}

// Applying goes on after the view is destroyed, so the work must not depend on the guide being
// there when the box replies. A survey differs: the next test expects it to be stopped.
TEST_F(SetUpDongles, ACloseWhileApplyingLetsTheWorkFinishWithoutTheView) {
  auto guide = makeGuide(QelSetUpDonglesMode::setUp());
  greet(kGuideState);
  guide->listening().skipListening();
  guide->proposal().setJob(QelDongleRole::uat, "AIS1");
  pressPrimary(*guide);
  guide.reset();  // the sheet goes while the box works
  answer("assign", R"("ok":true)");
  // The feeds of the new job are still switched on.
  ASSERT_TRUE(until([&] {
    // The new source is searched for in the world, since there is no guide left to ask.
    for (const auto& config : world->networkConfigs())
      if (config.type == QelNetworkConfigType::uatTcp) return true;
    return false;
  }));
}

// Nobody calls cancel() here. Destroying the guide has to send the request by itself, with the id
// of the survey it started.
TEST_F(SetUpDongles, ASheetThatGoesWithItsPageStillAsksTheBoxToStopListening) {
  auto guide = makeGuide(QelSetUpDonglesMode::listen());
  greet(kGuideState);
  pressPrimary(*guide);
  waitFor("listen");
  guide.reset();
  EXPECT_EQ(field(waitFor("cancel"), "of"), field(waitFor("listen"), "id"));
}
