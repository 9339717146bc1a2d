// The proposed set-up of a receiver's dongles, and the change of one dongle's job from its page:
// jobs from the receiver and the survey with swaps, region frequencies, the settings and feeds the
// proposal needs, pins it overrides, and the confirmation of a job change.

#include <gtest/gtest.h>

#include <memory>

#include "common/display_locale.h"
#include "model/dongle_change.h"
#include "model/dongle_setup.h"

namespace {

// The text must be valid JSON, as the parsed value is used unchecked. A state that doesn't decode
// fails the test but still returns an empty one, because a fatal assertion can't be used in a
// function that returns a value.
QelReceiverAdminState setupState(std::string_view json) {
  auto decoded = QelReceiverAdminState::decode(*QelJsonValue::parse(json));
  EXPECT_TRUE(decoded) << json;
  return decoded ? *decoded : QelReceiverAdminState{};
}

// Maps dongle keys to role names as plain text, so a test can also suggest a role or a dongle that
// doesn't exist.
QelReceiverListenResult setupSuggestions(std::map<std::string, std::string> suggested) {
  QelReceiverListenResult result;
  result.suggested = std::move(suggested);
  return result;
}

}  // namespace

TEST(DongleSetup, JobsComeFromTheReceiverThenTheSurveyAndSwap) {
  // A's own role says adsb, but the receiver's role entries name A for aprs, and they outrank it.
  const auto s = setupState(R"({"dongles":[{"key":"A","role":"adsb"},{"key":"B"},{"key":"C"}],
    "roles":[{"role":"ais","dongle":"B"},{"role":"aprs","dongle":"C"},{"role":"aprs","dongle":"A"}]})");
  QelDongleSetup twice(s, std::nullopt, std::nullopt);
  // A's entry claims aprs, and so does C's: A (first in order) keeps it, C gets none.
  EXPECT_EQ(twice.jobs, (std::map<std::string, QelDongleRole>{{"A", QelDongleRole::aprs}, {"B", QelDongleRole::ais}}));
  // A dongle without a job keeps its place in the list.
  EXPECT_EQ(twice.keys, (std::vector<std::string>{"A", "B", "C"}));

  const auto plain = setupState(R"({"dongles":[{"key":"A","role":"adsb"},{"key":"B","role":"ais"},{"key":"C","role":"uat"}]})");
  // A takes ais from B, and B gets A's adsb in return. radar is no known job, so C ends up with
  // none and doesn't keep uat. Z isn't one of the receiver's dongles and is passed over.
  QelDongleSetup swapped(plain, setupSuggestions({{"A", "ais"}, {"C", "radar"}, {"Z", "adsb"}}), std::nullopt);
  EXPECT_EQ(swapped.jobs, (std::map<std::string, QelDongleRole>{{"A", QelDongleRole::ais}, {"B", QelDongleRole::adsb}}));
  // Taking a job away hands it to nobody: ais is now without a dongle.
  swapped.setJob(std::nullopt, "A");
  EXPECT_EQ(swapped.jobs, (std::map<std::string, QelDongleRole>{{"B", QelDongleRole::adsb}}));
  // Dongles without a job are listed as none and not left out.
  EXPECT_EQ(swapped.assignments(), (std::map<std::string, std::string>{{"A", "none"}, {"B", "adsb"}, {"C", "none"}}));
}

TEST(DongleSetup, RegionFrequenciesOnlyForAReceiverNotSetUp) {
  // The %s takes the list of problems, so one text serves for a receiver with and without the
  // not-set-up problem. Another percent sign in it would upset the formatting.
  const char* json = R"({"problems":[%s],"settings":{"APRS_FREQUENCY":"144.390M","X":"1"},
    "choices":{"aprs":[[],["europe and africa","144.800M+"],["Europe","144.800M"]],"datalink":[["EUROPE","a","v"],["Europe","b"]]}})";
  char text[512];
  std::snprintf(text, sizeof text, json, "\"not-set-up\"");
  const QelDongleSetup fresh(setupState(text), std::nullopt, std::string("de"));
  // de leads to Europe, and the receiver's 144.390M is replaced. Region names are compared whole
  // and without regard to case: "europe and africa" is passed over for "Europe", while "EUROPE" is
  // taken for the two datalink frequencies. The empty choice is skipped.
  EXPECT_EQ(fresh.settings.at("APRS_FREQUENCY"), "144.800M");
  EXPECT_EQ(fresh.settings.at("ACARS_FREQUENCIES"), "a");
  EXPECT_EQ(fresh.settings.at("VDL2_FREQUENCIES"), "v");
  // Without the problem the receiver's own settings stand, even where they don't suit the region.
  std::snprintf(text, sizeof text, json, "");
  EXPECT_EQ(QelDongleSetup(setupState(text), std::nullopt, std::string("de")).settings, setupState(text).settings);
  // Country codes are accepted in either case, and a country outside the known regions gives no
  // region at all.
  EXPECT_EQ(QelDongleSetup::region(std::string("us")), QelDongleSetup::Region::northAmerica);
  EXPECT_EQ(QelDongleSetup::region(std::string("ZA")), QelDongleSetup::Region::africa);
  EXPECT_EQ(QelDongleSetup::region(std::string("NZ")), QelDongleSetup::Region::newZealand);
  EXPECT_EQ(QelDongleSetup::region(std::string("BR")), std::nullopt);
}

TEST(DongleSetup, SettingsFeedsAndOverriddenPins) {
  const auto s = setupState(R"({"dongles":[{"key":"A"},{"key":"B"}],"settings":{"APRS_FREQUENCY":"1","LATITUDE":"1","LONGITUDE":"2"},
    "roles":[{"role":"uat","feeds":{"uat":30980}},{"role":"adsb","pinned":"B","dongle":"A"},{"role":"ais","pinned":"auto"},
             {"role":"vdl2","pinned":""}]})");
  QelDongleSetup setup(s, std::nullopt, std::nullopt);
  // Set directly, so that what follows doesn't depend on the jobs the constructor proposed.
  setup.jobs = {{"A", QelDongleRole::adsb}, {"B", QelDongleRole::uat}};
  // Neither job has settings of its own to ask for, and the receiver already has a location.
  EXPECT_TRUE(setup.settingGroups(s).empty());
  EXPECT_TRUE(setup.overriddenPins(s).empty());  // adsb stays on the entry's dongle
  // A port in the role's entry wins, as 30980 does for uat. adsb and fisb have none there and get
  // their defaults. The one uat job brings two feeds.
  EXPECT_EQ(setup.feedPorts(s), (std::vector<std::pair<QelFeed, int64_t>>{
                                    {QelFeed::adsb, 30047}, {QelFeed::uat, 30980}, {QelFeed::fisb, 30978}}));
  setup.settings["APRS_FREQUENCY"] = "2";
  EXPECT_TRUE(setup.changedSettings(s).empty());  // nobody does aprs

  // A gives up adsb for this, and no other dongle takes it over.
  setup.setJob(QelDongleRole::vdl2, "A");
  setup.setLocation(51.5, -0.1);
  EXPECT_EQ(setup.settings.at("LATITUDE"), "51.5000");
  EXPECT_EQ(setup.settings.at("LONGITUDE"), "-0.1000");
  // adsb is pinned to B, but B does uat and nobody does adsb now. Neither "auto" nor an empty pin
  // counts as a pin, so ais and vdl2 aren't listed.
  ASSERT_EQ(setup.overriddenPins(s).size(), 1u);
  EXPECT_EQ(setup.overriddenPins(s)[0].name, "adsb");
  // With the latitude gone the location is incomplete and has to be asked for, next to the
  // datalink settings that vdl2 needs.
  auto lost = s;
  lost.settings.erase("LATITUDE");
  EXPECT_EQ(setup.settingGroups(lost),
            (std::vector<QelDongleSetup::SettingGroup>{QelDongleSetup::SettingGroup::datalink,
                                                       QelDongleSetup::SettingGroup::location}));
  // The latitude is missing on the receiver and the longitude differs from its 2, so both are
  // sent. The changed APRS_FREQUENCY stays out, as still no dongle does aprs.
  EXPECT_EQ(setup.changedSettings(lost),
            (std::map<std::string, std::string>{{"LATITUDE", "51.5000"}, {"LONGITUDE", "-0.1000"}}));
}

namespace {

// Dongles keyed by their serial numbers ADSB1, UAT1 and SPARE1; adsb on ADSB1, uat on UAT1 and
// pinned there, ais on none.
QelReceiverAdminState jobState() {
  return setupState(R"({"dongles":[{"key":"ADSB1","serial":"ADSB1"},{"key":"UAT1","serial":"UAT1"},
    {"key":"SPARE1","serial":"SPARE1","how":"none"}],
    "roles":[{"role":"adsb","dongle":"ADSB1"},{"role":"uat","dongle":"UAT1","pinned":"UAT1"},{"role":"ais"}]})");
}

}  // namespace

TEST(DongleChange, PlansSwapsSparesAndPins) {
  const auto s = jobState();
  const std::string feeds = "The feeds pause for a few seconds while the receiver changes over.";
  // The jobs map names only dongles whose job changes. Two busy dongles swap, a spare that takes a
  // job makes the old holder a spare, and a job nobody has moves alone. unpin is true only for the
  // first case, where uat leaves the dongle it is pinned to.
  const struct {
    const char* dongle;
    std::optional<QelDongleRole> job;
    std::map<std::string, std::string> jobs;
    std::string question, message, action;
    bool unpin;
  } cases[] = {
      {"ADSB1", QelDongleRole::uat, {{"ADSB1", "uat"}, {"UAT1", "adsb"}}, "Use ADSB1 for UAT?",
       "UAT1, which has UAT now, takes over ADS-B. tolvane.conf names the dongle for UAT; Tolvane will choose it from "
       "now on. " + feeds, "Swap Them", true},
      {"ADSB1", QelDongleRole::ais, {{"ADSB1", "ais"}}, "Use ADSB1 for AIS?",
       "ADS-B will have no dongle until one is given it. " + feeds, "Use for AIS", false},
      {"ADSB1", std::nullopt, {{"ADSB1", "none"}}, "Make ADSB1 a spare?",
       "ADS-B will have no dongle until one is given it. " + feeds, "Make It a Spare", false},
      {"SPARE1", QelDongleRole::adsb, {{"SPARE1", "adsb"}, {"ADSB1", "none"}}, "Use SPARE1 for ADS-B?",
       "ADSB1, which has ADS-B now, becomes a spare. " + feeds, "Swap Them", false},
      {"SPARE1", QelDongleRole::ais, {{"SPARE1", "ais"}}, "Use SPARE1 for AIS?", feeds, "Use for AIS", false},
  };
  for (const auto& c : cases) {
    const auto change = qelPlanDongleChange(c.job, *s.dongle(std::string(c.dongle)), s);
    // The whole plan is compared, so the empty last member also requires that the change isn't
    // refused.
    EXPECT_EQ(change, (QelDongleChange{c.job, c.jobs, c.question, c.message, c.action, c.unpin, std::nullopt}))
        << c.question;
  }
}

TEST(DongleChange, ASwapThatWouldHandOverAnUnknownJobIsRefused) {
  const auto s = setupState(R"({"dongles":[{"key":"A","serial":"A"},{"key":"B","serial":"B"}],
    "roles":[{"role":"radar","dongle":"A"},{"role":"adsb","dongle":"B"}]})");
  // adsb is on B, so giving it to A would be a swap that leaves B with radar, for which there is
  // no QelDongleRole.
  const auto change = qelPlanDongleChange(QelDongleRole::adsb, *s.dongle(std::string("A")), s);
  ASSERT_TRUE(change.refusal);
  EXPECT_EQ(*change.refusal, "A has a job Tolvane doesn't know (radar), so B can't take it over. Make A a spare first.");
  // Making it a spare is no swap and goes ahead.
  EXPECT_FALSE(qelPlanDongleChange(std::nullopt, *s.dongle(std::string("A")), s).refusal);
}

// A job's feeds are joined with the installed locale's list forms (the English of the user's
// region), not with fixed ones.
std::shared_ptr<const QelDisplayLocale> ampersandLists() {
  // All other forms keep their defaults.
  QelDisplayLocale forms;
  forms.listPair = " & ";
  forms.listEnd = " & ";
  return std::make_shared<const QelDisplayLocale>(forms);
}

TEST(DongleChange, JobFeedsAreJoinedWithTheInstalledListForms) {
  const auto s = jobState();
  // The source is shared by the whole program, so it is put back right after the rows are built
  // and before the checks. A failed ASSERT would otherwise leave it in place for later tests, such
  // as the one below that expects "UAT and FIS-B".
  qelInstallDisplayLocaleSource(&ampersandLists);
  const auto rows = qelDongleJobRows(s, *s.dongle(std::string("ADSB1")));
  qelInstallDisplayLocaleSource(nullptr);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2].description, "Aircraft and weather \u00B7 UAT & FIS-B \u00B7 on UAT1 \u00B7 chosen in tolvane.conf");
}

TEST(DongleChange, JobRowsAndFacts) {
  const auto s = jobState();
  const auto rows = qelDongleJobRows(s, *s.dongle(std::string("ADSB1")));
  ASSERT_EQ(rows.size(), 4u);  // adsb, ais, uat (the receiver's), then Spare
  // The row of the dongle's own job doesn't say which dongle has it, unlike the uat row.
  EXPECT_EQ(rows[0].description, "Aircraft");
  EXPECT_TRUE(rows[0].isCurrent);
  EXPECT_EQ(rows[2].description, "Aircraft and weather \u00B7 UAT and FIS-B \u00B7 on UAT1 \u00B7 chosen in tolvane.conf");
  EXPECT_FALSE(rows[3].isCurrent);
  EXPECT_TRUE(qelDongleJobRows(s, *s.dongle(std::string("SPARE1"))).back().isCurrent);
  // A receiver that lists no roles is offered all seven jobs, while one that lists some is offered
  // just those.
  EXPECT_EQ(qelDongleJobRows(setupState("{}"), QelReceiverAdminState::Dongle{}).size(), 8u);  // every job, then Spare

  auto facts = s;
  facts.lastListen = QelReceiverListenResult{
      {{"ADSB1", {{"adsb", 0}}}, {"UAT1", {{"adsb", 5}, {"uat", 9}, {"ais", 2}, {"aprs", 1}, {"sonde", 7}}}}, {}, {}, {}};
  // The highest counts come first, and four of the five are shown: aprs, with 1, is left out.
  EXPECT_EQ(qelDongleLastListenText(*facts.lastListen, "UAT1"), "UAT 9 \u00B7 Sonde 7 \u00B7 ADS-B 5 \u00B7 AIS 2");
  // A copy, so the changes below don't reach the state.
  auto dongle = *s.dongle(std::string("ADSB1"));
  // A correction of zero is a known value and has a wording of its own. Other values are shown
  // with their sign, as -3 is below.
  dongle.ppm = 0;
  dongle.how = "serial";
  EXPECT_EQ(qelDongleFactRows(dongle, qelDongleLastListenText(*facts.lastListen, "ADSB1"), facts),
            (std::vector<std::pair<std::string, std::string>>{{"Job From", "Its serial number says so"},
                                                              {"Serial Number", "ADSB1"},
                                                              {"Frequency Correction", "None needed"},
                                                              {"Last Listen", "Heard nothing"}}));
  dongle.ppm = -3;
  EXPECT_EQ(qelDongleFactRows(dongle, std::nullopt, facts)[2].second, "-3 ppm");
}
