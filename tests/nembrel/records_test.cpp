// The service's records: the status with its defaults and version rules, the snapshot restored
// across launches, and the check-in answer with its tolerated unknown session state.

#include <gtest/gtest.h>

#include "nembrel/check_in_records.h"
#include "nembrel/service_status.h"
#include "tests/nembrel/nembrel_fixtures.h"
#include "tests/support/qt_application.h"

namespace {

using nembrel_fixtures::json;

// Checks how the service's records read JSON and the version rules built on them, with no server
// involved. A ServiceStatus is decoded on its own, kept in a ServiceSnapshot that restores it or
// judges it afresh for another app version, and read again as part of a CheckInResponse next to
// the session and account. Absent or null optional fields fall back to defaults, while a wrong
// type fails the record.
TEST(ServiceStatus, DefaultsNullsAndWrongTypes) {
  const auto empty = ServiceStatus::fromJson(json("{}"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->diagnosticsEnabled);
  EXPECT_FALSE(empty->accountConfigured);
  EXPECT_FALSE(empty->isAppReview);
  // This tests whether a value is present. Without one the release state is unknown, and
  // isReleased() is false as well, because it needs an explicit false here.
  EXPECT_FALSE(empty->isPrerelease);
  EXPECT_FALSE(empty->isDeprecated);
  EXPECT_FALSE(empty->isReleased());
  EXPECT_TRUE(ServiceStatus::fromJson(json(R"({"diagnosticsEnabled":null})"))->diagnosticsEnabled);
  EXPECT_FALSE(ServiceStatus::fromJson(json(R"({"isAppReview":"yes"})")));
  EXPECT_FALSE(ServiceStatus::fromJson(json(R"({"project":3})")));
  const auto full = ServiceStatus::fromJson(json(
      R"({"service":"s","project":"tolvane","productionVersion":"2.0","minimumVersion":"1.0","isPrerelease":false,
          "isDeprecated":false,"isAppReview":true,"accountConfigured":true,"diagnosticsEnabled":false,"other":1})"));
  ASSERT_TRUE(full);
  EXPECT_TRUE(full->isReleased());
  EXPECT_EQ(ServiceStatus::fromJson(full->toJson()), full);
  // The three plain flags are written even at their defaults, while optional fields without a
  // value are left out.
  EXPECT_EQ(empty->toJson().jsonText(), R"({"isAppReview":false,"accountConfigured":false,"diagnosticsEnabled":true})");
}

TEST(ServiceStatus, VersionNumbersParseStrictly) {
  using VersionNumber::parse;
  EXPECT_EQ(parse("1.2.3"), (VersionNumber::Parsed{1, 2, 3}));
  EXPECT_EQ(parse("1.2"), (VersionNumber::Parsed{1, 2, 0}));
  EXPECT_EQ(parse("10"), (VersionNumber::Parsed{10, 0, 0}));
  // Leading zeros are fine and nine digits are the most a part may have; the ten-digit number
  // below is refused.
  EXPECT_EQ(parse("000000001"), (VersionNumber::Parsed{1, 0, 0}));
  for (const char* bad : {"1.2.3.4", "1..2", "", " 1.2", "1.2-beta", "v1.2", "1234567890", "1.\xd9\xa3"})
    EXPECT_FALSE(parse(QString::fromUtf8(bad))) << bad;
}

TEST(ServiceStatus, PrereleaseAndMinimumTests) {
  using VersionNumber::isBelowMinimum;
  using VersionNumber::isPrerelease;
  // Parts compare as numbers: 10 is above 9, although as text "1.10" would sort before "1.9".
  EXPECT_EQ(isPrerelease("1.10", QString("1.9")), true);
  EXPECT_EQ(isPrerelease("2", QString("2.0.0")), false);
  EXPECT_EQ(isBelowMinimum("2", QString("2.0.0")), false);
  // With no production version, or a blank one, any released state is ruled out and the app counts
  // as a prerelease. With no minimum, nothing is below it.
  EXPECT_EQ(isPrerelease("1.0", std::nullopt), true);
  EXPECT_EQ(isPrerelease("1.0", QString("  ")), true);
  EXPECT_EQ(isBelowMinimum("1.0", std::nullopt), false);
  // The service's text is trimmed before parsing, so this compares 1.3 with 1.4.
  EXPECT_EQ(isBelowMinimum("1.3", QString(" 1.4\n")), true);
  EXPECT_EQ(isPrerelease(" 1.4", QString("1.0")), std::nullopt);  // the app's own text is not trimmed
  EXPECT_EQ(isBelowMinimum("x", QString("1.0")), std::nullopt);
  // Text that does not parse gives nullopt, which callers must keep apart from false.
  EXPECT_EQ(isPrerelease("1.0", QString("beta")), std::nullopt);
}

TEST(ServiceStatus, SnapshotRestoresOnlyForThisAppAndReEvaluatesAnotherVersion) {
  ServiceStatus status;
  status.productionVersion = "1.2";
  status.minimumVersion = "1.3";
  status.isPrerelease = false;
  status.isDeprecated = true;
  const ServiceSnapshot snapshot{status, "com.vomri.tolvane", "1.2", DistributionChannel("direct"),
                                 QelDate::fromReferenceSeconds(8e8)};
  EXPECT_EQ(ServiceSnapshot::fromJson(snapshot.toJson()), snapshot);
  EXPECT_EQ(snapshot.toJson().find("checkedAt")->doubleValue(), 8e8);

  ClientIdentity identity{"com.vomri.tolvane", "1.2", "1", DistributionChannel("direct")};
  // For the same version the stored flags come back as they were and are not provisional.
  EXPECT_EQ(snapshot.restoredStatus(identity), (ServiceSnapshot::Restored{status, false}));
  identity.version = "1.3";
  const auto newer = snapshot.restoredStatus(identity);
  ASSERT_TRUE(newer);
  EXPECT_TRUE(newer->provisional);
  // Judged afresh for 1.3: above the production version 1.2, so a prerelease, and equal to the
  // minimum 1.3, so no longer deprecated.
  EXPECT_EQ(newer->status.isPrerelease, true);
  EXPECT_EQ(newer->status.isDeprecated, false);
  identity.channel = DistributionChannel("app-store");
  // A different channel or bundle ID alone is enough for nothing to be restored.
  EXPECT_FALSE(snapshot.restoredStatus(identity));
  identity.channel = DistributionChannel("direct");
  identity.bundleID = "other";
  EXPECT_FALSE(snapshot.restoredStatus(identity));

  ServiceStatus undetermined = status;
  undetermined.isPrerelease.reset();
  // Evaluation does not need a known prerelease state: 9.9 is above the minimum 1.3, so the stored
  // deprecation is dropped.
  EXPECT_FALSE(undetermined.evaluated("9.9").isDeprecated);
}

TEST(CheckInRecords, CheckInAnswers) {
  qelEnsureTestApplication();
  const auto bare = CheckInResponse::fromJson(json(R"({"session":"valid"})"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->session, CheckInResponse::Session::valid);
  EXPECT_FALSE(bare->account);
  // The status fields sit beside session in the same object, so an answer without them reads like
  // an empty status.
  EXPECT_EQ(bare->status, *ServiceStatus::fromJson(json("{}")));

  // Session names match by exact case, so "Valid" is as unknown as "suspended". Both read as none
  // with one log line, and the rest of the answer is kept.
  for (const char* unknown : {R"({"session":"Valid","isPrerelease":false})", R"({"session":"suspended","isPrerelease":false})"}) {
    nembrel_fixtures::LogCapture capture;
    const auto read = CheckInResponse::fromJson(json(unknown));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->session, CheckInResponse::Session::none);
    EXPECT_EQ(read->status.isPrerelease, false);
    EXPECT_EQ(nembrel_fixtures::LogCapture::messages(),
              std::vector<QString>{"A session state this version does not recognise was read as none"});
  }
  // An unknown session is tolerated but a missing one fails the answer, as does an account without
  // its email.
  EXPECT_FALSE(CheckInResponse::fromJson(json(R"({"isPrerelease":true})")));
  EXPECT_FALSE(CheckInResponse::fromJson(json(R"({"session":"none","account":{"accountID":"a","name":"n"}})")));
  const auto withAccount =
      CheckInResponse::fromJson(json(R"({"session":"none","account":{"accountID":"a","email":"e","name":"n","x":1}})"));
  ASSERT_TRUE(withAccount && withAccount->account);
  EXPECT_EQ(*withAccount->account, (AccountSummary{"a", "e", "n"}));
  EXPECT_FALSE(CheckInResponse::fromJson(json(R"({"session":"none","account":null})"))->account);
}

TEST(CheckInRecords, DeviceDescriptionRoundTripAndShortIdentifier) {
  const DeviceDescription device{"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQ", "Desktop", "Linux 6.1", "en_GB"};
  EXPECT_EQ(DeviceDescription::fromJson(device.toJson()), device);
  // The first eight characters are used; a shorter id is returned whole.
  EXPECT_EQ(device.shortIdentifier(), "abcdefgh");
  EXPECT_EQ((DeviceDescription{"abcde", "", "", ""}).shortIdentifier(), "abcde");
  EXPECT_FALSE(DeviceDescription::fromJson(json(R"({"id":"a","model":"m","osVersion":null,"locale":"l"})")));
}

}  // namespace
