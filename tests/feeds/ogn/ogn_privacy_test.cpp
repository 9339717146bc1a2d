// The OGN privacy decision: device keys from senders and ids, the id flags, a database not yet
// loaded, entries refusing tracking or identification, and the registration setting.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "feeds/ogn/decoders/ogn_privacy.h"

namespace ogn_privacy_test {

using Decision = QelOgnPrivacy::Decision;
using Key = QelOgnPrivacy::DeviceKey;
using Response = QelOgnDeviceDatabase::Response;

const QelDate kNow = QelDate::fromUnixSeconds(1717243200);

// A loaded database holding `body`.
std::unique_ptr<QelOgnDeviceDatabase> database(const std::string& body) {
  // The transport keeps its own copy of the body and gives it to every request. The body needs at
  // least one usable entry, because a download refuses an empty list.
  auto db = std::make_unique<QelOgnDeviceDatabase>("", "https://ddb.example/download/?j=1&t=1",
                                                   [body](const QelOgnDeviceDatabase::Request&) {
                                                     return Response{Response::Outcome::answered, 200, body, {}, {}};
                                                   });
  // Runs to its end before returning, so the tests get a database that is already loaded.
  db->download(true, kNow);
  return db;
}

// Fills the report's own identity fields, so a test can tell whether a decision kept them,
// replaced them or cleared them.
QelOgn::Report report(std::optional<QelOgn::Id> id) {
  QelOgn::Report r;
  r.id = std::move(id);
  r.glider.registration = "OWN-REG";
  r.glider.fanetName = "Fanet";
  r.glider.pilotName = "Pilot";
  return r;
}

// The address type matters when the sender's prefix names no device type: 2 then gives F, and 0
// gives none.
QelOgn::Id id(std::string address, int64_t addressType, bool stealth = false, bool noTracking = false) {
  return QelOgn::Id{"0A", std::move(address), addressType, 2, stealth, noTracking};
}

TEST(OgnPrivacy, DeviceKeys) {
  const auto deviceKey = &QelOgnPrivacy::deviceKey;
  EXPECT_EQ(deviceKey("FLRDD1234", std::nullopt, std::nullopt), (Key{"F", "DD1234"}));
  EXPECT_EQ(deviceKey("flrdd1234", std::nullopt, std::nullopt), (Key{"F", "DD1234"}));
  // A prefix that stands for no device type still yields the address, and the key goes without a
  // type.
  EXPECT_EQ(deviceKey("SKYABC123", std::nullopt, std::nullopt), (Key{std::nullopt, "ABC123"}));
  EXPECT_EQ(deviceKey("FLRDD12G4", std::nullopt, std::nullopt), Key{});
  EXPECT_EQ(deviceKey("FLRDD123", std::nullopt, std::nullopt), Key{});
  EXPECT_EQ(deviceKey("123DD1234", std::nullopt, std::nullopt), Key{});
  // Seven digits after the prefix make the sender useless as an address, so the id supplies both
  // parts of the key.
  EXPECT_EQ(deviceKey("PAW1234567", "dd1234", 2), (Key{"F", "DD1234"}));
  // The ICA prefix outranks the id's address type, which alone would have given F.
  EXPECT_EQ(deviceKey("ICA3D1234", "3D1234", 2), (Key{"I", "3D1234"}));
  EXPECT_EQ(deviceKey("XYZ", "3D1234", 0), (Key{std::nullopt, "3D1234"}));
}

TEST(OgnPrivacy, FlagsComeFirstAndAnUnloadedDatabaseHoldsReportsBack) {
  // There is no transport behind this database: decide() works from what is already held and never
  // fetches.
  QelOgnDeviceDatabase unloaded("", "https://ddb.example/", nullptr);
  // Both flags are set, and stealth is the one reported.
  auto r = report(id("DD1234", 2, true, true));
  EXPECT_EQ(QelOgnPrivacy::decide(r, "FLRDD1234", unloaded, true), Decision::stealth);
  r = report(id("DD1234", 2, false, true));
  EXPECT_EQ(QelOgnPrivacy::decide(r, "FLRDD1234", unloaded, true), Decision::noTracking);
  r = report(id("DD1234", 2));
  EXPECT_EQ(QelOgnPrivacy::decide(r, "FLRDD1234", unloaded, true), Decision::waitingForDatabase);
  // A report held back is left as it came, so it can be decided again once the list is there.
  EXPECT_EQ(r.glider.registration, "OWN-REG");
  // No key: passes untouched, whatever the setting.
  r = report(std::nullopt);
  EXPECT_EQ(QelOgnPrivacy::decide(r, "FLRDD123", unloaded, false), Decision::pass);
  EXPECT_EQ(r.glider.registration, "OWN-REG");
}

TEST(OgnPrivacy, TheDatabaseDecides) {
  const auto db = database(
      R"([{"device_type":"F","device_id":"DD1234","registration":"D-1234","cn":"K1","aircraft_model":"ASK 21","aircraft_type":"1"},)"
      R"({"device_type":"F","device_id":"AA0001","tracked":"N"},{"device_type":"I","device_id":"AA0001"},)"
      R"({"device_type":"F","device_id":"BB0001","identified":"N","registration":"D-SECRET"}])");
  // Identified: the database's identity, or none of it without registrations.
  auto r = report(id("DD1234", 2));
  EXPECT_EQ(QelOgnPrivacy::decide(r, "FLRDD1234", *db, true), Decision::pass);
  EXPECT_EQ(r.glider.identified, true);
  EXPECT_EQ(r.glider.inDeviceDatabase, true);
  EXPECT_EQ(r.glider.deviceType, "F");
  EXPECT_EQ(r.glider.deviceCategory, 1);
  EXPECT_EQ(r.glider.registration, "D-1234");
  EXPECT_EQ(r.glider.competitionNumber, "K1");
  // The database has no such field, so the report's own value stays beside the database's
  // registration.
  EXPECT_EQ(r.glider.fanetName, "Fanet");
  // decide() writes into the report, so each check starts from a new one.
  r = report(id("DD1234", 2));
  EXPECT_EQ(QelOgnPrivacy::decide(r, "FLRDD1234", *db, false), Decision::pass);
  EXPECT_EQ(r.glider.identified, true);
  EXPECT_FALSE(r.glider.registration || r.glider.competitionNumber || r.glider.fanetName || r.glider.pilotName);

  // Any entry at the address that refuses tracking drops the report, even of another type.
  r = report(id("AA0001", 1));
  EXPECT_EQ(QelOgnPrivacy::decide(r, "ICAAA0001", *db, true), Decision::notTracked);
  // Not identified: passes without any identifying field.
  r = report(std::nullopt);
  // Without an id the key comes from the sender and has no type, yet the F entry at that address
  // is still found and its refusal honoured.
  EXPECT_EQ(QelOgnPrivacy::decide(r, "SKYBB0001", *db, true), Decision::pass);
  EXPECT_EQ(r.glider.identified, false);
  EXPECT_EQ(r.glider.inDeviceDatabase, true);
  // Neither the report's own registration nor the database's D-SECRET may come through.
  EXPECT_FALSE(r.glider.registration || r.glider.fanetName || r.glider.pilotName);
  // Unknown address: its own fields, cleared without registrations.
  r = report(id("CC0001", 2));
  EXPECT_EQ(QelOgnPrivacy::decide(r, "FLRCC0001", *db, true), Decision::pass);
  EXPECT_EQ(r.glider.inDeviceDatabase, false);
  EXPECT_EQ(r.glider.registration, "OWN-REG");
  r = report(id("CC0001", 2));
  QelOgnPrivacy::decide(r, "FLRCC0001", *db, false);
  EXPECT_FALSE(r.glider.registration);
}

TEST(OgnPrivacy, ApplyingEntriesToAHeldGlider) {
  QelGlider glider;
  glider.registration = "OWN";
  // With no entries the glider is marked as not in the database and otherwise passes.
  EXPECT_EQ(QelOgnPrivacy::applyDatabase({}, "F", glider, true), Decision::pass);
  EXPECT_FALSE(glider.inDeviceDatabase);

  const QelOgnDevice flarm{"F", "DD1234", "Duo", "D-1234", std::nullopt, true, true, 1};
  QelOgnDevice refusing = flarm;
  refusing.tracked = false;
  // The first entry allows tracking, but a single refusal anywhere in the list is enough, and the
  // glider is then left unchanged.
  EXPECT_EQ(QelOgnPrivacy::applyDatabase({flarm, refusing}, "F", glider, true), Decision::notTracked);
  EXPECT_EQ(glider.registration, "OWN");

  // Without registrations nothing is cleared: the entry's texts are only left out.
  EXPECT_EQ(QelOgnPrivacy::applyDatabase({flarm}, "F", glider, false), Decision::pass);
  EXPECT_EQ(glider.registration, "OWN");
  EXPECT_EQ(glider.identified, true);
  // The same glider goes on from step to step, so OWN is replaced only now that registrations are
  // allowed.
  EXPECT_EQ(QelOgnPrivacy::applyDatabase({flarm}, "F", glider, true), Decision::pass);
  EXPECT_EQ(glider.registration, "D-1234");
  EXPECT_EQ(glider.aircraftModel, "Duo");

  QelOgnDevice hidden = flarm;
  hidden.identified = false;
  // The refusal applies without a device type too, and it clears the D-1234 and Duo that the step
  // above wrote.
  EXPECT_EQ(QelOgnPrivacy::applyDatabase({hidden}, std::nullopt, glider, true), Decision::pass);
  EXPECT_EQ(glider.identified, false);
  EXPECT_FALSE(glider.registration || glider.aircraftModel);
}

}  // namespace ogn_privacy_test
