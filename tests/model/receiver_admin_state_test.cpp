// A receiver box's payloads read leniently: defaults for what is missing or of the wrong shape,
// numbers and texts read as each other, a list emptied by one bad element, dongle keys falling
// back to the serial and then the index, and the strict greeting.

#include <gtest/gtest.h>

#include "model/records/lenient_json.h"
#include "model/records/receiver_admin_state.h"

namespace {

// A text that does not parse is recorded as a failure, but the test goes on with a default value,
// because EXPECT_TRUE does not stop it and a helper that returns a value cannot use ASSERT_TRUE.
QelJsonValue decodedJson(std::string_view text) {
  auto value = QelJsonValue::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : QelJsonValue();
}

QelReceiverAdminState decodedState(std::string_view text) {
  auto decoded = QelReceiverAdminState::decode(decodedJson(text));
  EXPECT_TRUE(decoded) << text;
  return decoded ? *decoded : QelReceiverAdminState{};
}

}  // namespace

TEST(ReceiverAdminState, AnEmptyObjectIsAStateOfDefaultsAndANonObjectIsNone) {
  EXPECT_EQ(decodedState("{}"), QelReceiverAdminState{});
  EXPECT_FALSE(QelReceiverAdminState::decode(decodedJson("[]")));
  EXPECT_FALSE(QelReceiverAdminState::decode(decodedJson("\"state\"")));
}

TEST(ReceiverAdminState, LenientReadingsOfBooleansBusyNumbersAndTexts) {
  // Each row's value is read twice, as a boolean and as a busy text. The two differ: "on" is not
  // true as a boolean yet is kept as a busy text, while an object gives no boolean but counts as
  // busy, named by its "op" or "what", or plainly "busy" when it has neither.
  const struct {
    const char* value;
    std::optional<bool> authorized;
    std::optional<std::string> busy;
  } cases[] = {
      {"true", true, "yes"},       {"false", false, std::nullopt}, {"\"TRUE\"", true, "TRUE"},
      {"2", true, "2"},            {"\"1\"", true, "1"},           {"\"on\"", false, "on"},
      {"\"no\"", false, std::nullopt}, {"\"\"", false, std::nullopt}, {"{\"op\":\"listen\"}", std::nullopt, "listen"},
      {"{\"what\":\"serials\"}", std::nullopt, "serials"}, {"{}", std::nullopt, "busy"}, {"null", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto object = decodedJson(std::string("{\"v\":") + c.value + "}");
    EXPECT_EQ(qelLenientBool(object, "v"), c.authorized) << c.value;
    EXPECT_EQ(qelLenientBusy(object, "v"), c.busy) << c.value;
  }
  const auto numbers = decodedJson(R"({"a":12,"b":0.5,"c":"+42","d":" 42","e":2.9,"f":"-7","g":1e400,"h":true,"i":9223372036854775807})");
  // Numbers become text without gaining digits or a ".0", and true becomes "yes".
  EXPECT_EQ(qelLenientString(numbers, "a"), "12");
  EXPECT_EQ(qelLenientString(numbers, "b"), "0.5");
  EXPECT_EQ(qelLenientString(numbers, "h"), "yes");
  EXPECT_EQ(qelLenientString(numbers, "i"), "9223372036854775807");
  EXPECT_EQ(qelLenientInt(numbers, "c"), 42);
  EXPECT_EQ(qelLenientInt(numbers, "d"), std::nullopt);  // white space is refused
  // The fraction is dropped, not rounded: 2.9 gives 2.
  EXPECT_EQ(qelLenientInt(numbers, "e"), 2);
  EXPECT_EQ(qelLenientInt(numbers, "f"), -7);
  // 1e400 is beyond both int64_t and double, so the reading is none and not a clamped value.
  EXPECT_EQ(qelLenientInt(numbers, "g"), std::nullopt);
  EXPECT_EQ(qelLenientInt(numbers, "h"), std::nullopt);
  // The largest int64_t must come through exactly. A detour through double would round it up to
  // 2^63, which no longer fits.
  EXPECT_EQ(qelLenientInt(numbers, "i"), INT64_MAX);
  EXPECT_EQ(qelLenientDouble(numbers, "d"), std::nullopt);
  EXPECT_EQ(qelLenientDouble(numbers, "c"), 42);
}

TEST(ReceiverAdminState, DonglesRolesAndProblemsWithTheirFallbacks) {
  const auto read = decodedState(R"({
    "dongles":[{"serial":12345},{"index":3},{},{"key":"k","role":"radar","ppm":"-3","usb":"1-1.2"}],
    "roles":[{"role":"sonde"},{"role":"radar","feeds":{"r":1}},{"role":"uat","feeds":{"uat":30980,"bad":"x"},"heard":{"hour":"0"}}],
    "problems":["no-dongles",{"dongles":["a","b"]},{"code":"unheard","dongles":["k"],"message":7}],
    "settings":{"LATITUDE":51.5,"LONGITUDE":-0.12,"X":true,"Y":null},
    "receiver":{"id":5,"addresses":["10.0.0.2",3]}})");
  // Asserted, since the indexing below would run past the end of a shorter list.
  ASSERT_EQ(read.dongles.size(), 4u);
  EXPECT_EQ(read.dongles[0].key, "12345");
  EXPECT_EQ(read.dongles[0].serial, "12345");
  EXPECT_EQ(read.dongles[1].key, "#3");
  // The number after # is the dongle's own "index", read as 0 when missing. It is not the place in
  // the list, which is 2 here.
  EXPECT_EQ(read.dongles[2].key, "#0");
  // A role name outside the enum leaves role empty, and the text survives in roleName.
  EXPECT_EQ(read.dongles[3].role, std::nullopt);
  EXPECT_EQ(read.dongles[3].roleName, "radar");
  EXPECT_EQ(read.dongles[3].ppm, -3);

  ASSERT_EQ(read.roles.size(), 3u);
  // The payload gives only the role name, so title, job and band come from what is known of that
  // role. An unknown one, as in the next entry, gets its name in capitals and an empty job.
  EXPECT_EQ(read.roles[0].title, "Sonde");
  EXPECT_EQ(read.roles[0].job, "Weather balloons");
  EXPECT_EQ(read.roles[0].band, "400\u2013406 MHz");
  EXPECT_EQ(read.roles[1].title, "RADAR");
  EXPECT_EQ(read.roles[1].job, "");
  EXPECT_EQ(read.roles[1].feeds, (std::map<std::string, int64_t>{{"r", 1}}));
  EXPECT_TRUE(read.roles[2].feeds.empty());  // one value that is no integer empties the map
  EXPECT_EQ(read.roles[2].heard->hour, 0);

  ASSERT_EQ(read.problems.size(), 3u);
  // A problem may be a bare text, which is then its code. An object without a code gets "problem".
  EXPECT_EQ(read.problems[0].code, "no-dongles");
  EXPECT_EQ(read.problems[1].code, "problem");
  // The id is the code followed directly by the dongles joined with commas: "problem" and "a,b"
  // give "problema,b".
  EXPECT_EQ(read.problems[1].id(), "problema,b");
  EXPECT_EQ(read.problems[2].message, "7");
  // Y is null and so is left out of the map, while the other values are turned into texts.
  EXPECT_EQ(read.settings, (std::map<std::string, std::string>{{"LATITUDE", "51.5"}, {"LONGITUDE", "-0.12"}, {"X", "yes"}}));
  EXPECT_TRUE(read.knowsLocation());
  EXPECT_EQ(read.receiver->id, "5");
  // Elements of this list are not converted: the number 3 empties it, although the number 5 was
  // accepted as the id.
  EXPECT_TRUE(read.receiver->addresses.empty());

  // One element of the wrong shape empties its whole list, and nothing else.
  const auto spoiled = decodedState(R"({"dongles":[{"key":"a"},3],"roles":[{"role":"adsb"}],"problems":[[]],"authorized":"yes"})");
  EXPECT_TRUE(spoiled.dongles.empty());
  EXPECT_EQ(spoiled.roles.size(), 1u);
  EXPECT_TRUE(spoiled.problems.empty());
  EXPECT_TRUE(spoiled.authorized);
}

TEST(ReceiverAdminState, SurveyResultsSilentAndUnopenedDongles) {
  const auto result = QelReceiverListenResult::decode(decodedJson(R"({
    "results":{"dead":{"adsb":-1,"ais":-1},"quiet":{"adsb":0,"ais":-1},"live":{"adsb":0,"ais":3,"uat":9,"x":50}},
    "verdicts":{"live":"fine","judged":"hears next to nothing"},"time":"soon","at":5})"));
  ASSERT_TRUE(result);
  // "soon" is no number, so the time is taken from "at".
  EXPECT_EQ(result->time, 5);
  // A dongle could not be opened when its counts are all -1. One 0 among them, as for "quiet",
  // shows that it was, and a dongle without results is not reported.
  EXPECT_TRUE(result->couldNotOpen("dead"));
  EXPECT_FALSE(result->couldNotOpen("quiet"));
  EXPECT_FALSE(result->couldNotOpen("nobody"));
  // "dead" is left out because it never opened, "live" because it heard something, and "judged"
  // because it has a verdict but no counts.
  EXPECT_EQ(result->silentDongles(), (std::set<std::string>{"quiet"}));
  // Bands come with the highest count first. The zero for adsb and the unknown band "x" are
  // dropped, even though "x" has the largest count.
  EXPECT_EQ(result->heardBands("live"),
            (std::vector<std::pair<QelDongleRole, int64_t>>{{QelDongleRole::uat, 9}, {QelDongleRole::ais, 3}}));

  auto withProblem = decodedState(R"({"problems":[{"code":"unheard","dongles":["b"]}]})");
  withProblem.lastListen = result;
  // The set joins both sources: "b" from the unheard problem and "quiet" from the last survey.
  EXPECT_EQ(withProblem.unheardDongles(), (std::set<std::string>{"b", "quiet"}));
  EXPECT_EQ(QelReceiverListenResult::decode(decodedJson(R"({"at":12})"))->time, 12);
}

TEST(ReceiverAdminState, TheGreetingIsStrict) {
  const auto hello = QelReceiverAdminHello::decode(decodedJson(R"({"event":"hello","receiver":{"id":"box-1","name":"Roof"}})"));
  ASSERT_TRUE(hello);
  EXPECT_TRUE(hello->claimed);  // an absent "claimed" counts as claimed
  EXPECT_EQ(hello->receiver.name, "Roof");
  EXPECT_FALSE(hello->protocol);
  // No value is converted here: an id of 5 makes the whole greeting fail, where the state above
  // reads it as "5". The id and the receiver object are required, and a name must be a text if it
  // is there.
  for (const char* bad : {R"({"receiver":{"name":"x"}})", R"({"receiver":{"id":5}})", R"({"receiver":{"id":"a","name":3}})",
                          R"({"claimed":false})", R"({"receiver":"box"})"})
    EXPECT_FALSE(QelReceiverAdminHello::decode(decodedJson(bad))) << bad;
  EXPECT_FALSE(QelReceiverAdminHello::decode(decodedJson(R"({"receiver":{"id":"a"},"claimed":false})"))->claimed);
}
