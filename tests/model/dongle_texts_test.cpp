// How a receiver's dongles are described from one state: problem cards in their order and
// precedence, each dongle's health and status, the labels that name a dongle in a sentence, and
// serial-number checks.

#include <gtest/gtest.h>

#include "model/dongle_texts.h"

namespace {

// Needs valid JSON, because the parse result is used unchecked. A failed decode is reported and an
// empty state returned, so the test runs on.
QelReceiverAdminState textsState(std::string_view json) {
  auto decoded = QelReceiverAdminState::decode(*QelJsonValue::parse(json));
  EXPECT_TRUE(decoded) << json;
  return decoded ? *decoded : QelReceiverAdminState{};
}

// Keeps the order of the cards, which is part of what the tests check.
std::vector<std::string> textsIds(const std::vector<QelDongleProblemCard>& cards) {
  std::vector<std::string> result;
  for (const auto& card : cards) result.push_back(card.id);
  return result;
}

}  // namespace

TEST(DongleProblemCards, PrecedenceAndOrder) {
  // While the receiver can't get at its dongles or has none, a dongle that heard nothing isn't
  // worth a card, even though a is listed.
  EXPECT_EQ(textsIds(qelDongleProblemCards(textsState(
                R"({"dongles":[{"key":"a"}],"problems":["no-access","no-dongles",{"code":"unheard","dongles":["a"]}]})"))),
            (std::vector<std::string>{"no-access", "no-dongles"}));

  // unheard gives a card for each dongle it names, with the key in the id, but none for zz, which
  // isn't listed. Codes that aren't known still get a card, in their place.
  const auto setUp = qelDongleProblemCards(textsState(R"({"dongles":[{"key":"b","usb":"1-1.2"},{"key":"a"},{"key":"c"}],
    "problems":["duplicate-serials","guessed",{"code":"unheard","dongles":["b","zz"]},{"code":"odd","message":"Odd."},"strange"]})"));
  EXPECT_EQ(textsIds(setUp), (std::vector<std::string>{"duplicate-serials", "guessed", "unheard-b", "odd", "strange"}));

  // not-set-up takes the place of duplicate-serials and guessed, since setting up gives out new
  // serial numbers and jobs anyway. The other problems stay.
  const auto notSetUp = qelDongleProblemCards(textsState(R"({"dongles":[{"key":"b","usb":"1-1.2"},{"key":"a"},{"key":"c"}],
    "problems":["not-set-up","duplicate-serials","guessed",{"code":"unheard","dongles":["b"]},{"code":"odd","message":"Odd."},"strange"]})"));
  // Must be an ASSERT, because the lines below index into the four cards.
  ASSERT_EQ(textsIds(notSetUp), (std::vector<std::string>{"not-set-up", "unheard-b", "odd", "strange"}));
  EXPECT_EQ(notSetUp[0].message,
            "Choose what each of the three dongles does. Tolvane can listen on them all to find which antenna is on "
            "which. First it gives them serial numbers of their own, so the receiver can always tell them apart.");
  EXPECT_EQ(notSetUp[0].fix, QelDongleProblemCard::Fix::setUp);
  // b has no serial number, so the sentence names it by its USB port.
  EXPECT_EQ(notSetUp[1].message,
            "The dongle in USB 1-1.2 heard nothing on any band when Tolvane last listened: check its antenna and cable, "
            "then listen again.");
  EXPECT_TRUE(notSetUp[1].isSerious);
  // An unknown problem shows its message, or its bare code when it has none.
  EXPECT_EQ(notSetUp[2].message, "Odd.");
  EXPECT_EQ(notSetUp[3].message, "strange");
}

TEST(DongleProblemCards, SharedSerialsAreCountedAndNamed) {
  // The problem names no dongles, so all three count, even x, which reports no serial number. The
  // number itself is taken from those that have one.
  const auto all = qelDongleProblemCards(
      textsState(R"({"dongles":[{"key":"x","index":0},{"key":"y","serial":"00000001"},{"key":"z","serial":"00000001"}],
                "problems":["duplicate-serials"]})"));
  EXPECT_TRUE(all[0].message.starts_with("Three dongles share serial number 00000001, so the receiver")) << all[0].message;
  // With a single dongle and no serial number there is nothing to count or quote, so the wording
  // stays general. The key is joined to the id without a hyphen, unlike in unheard-b.
  const auto one = qelDongleProblemCards(
      textsState(R"({"dongles":[{"key":"x"}],"problems":[{"code":"duplicate-serials","dongles":["x"]}]})"));
  EXPECT_TRUE(one[0].message.starts_with("Some dongles share a serial number,")) << one[0].message;
  EXPECT_EQ(one[0].id, "duplicate-serialsx");
}

TEST(DongleStatus, TheFirstRuleThatAppliesDecides) {
  // A fixed time makes the ages below exact.
  const QelDate now = QelDate::fromReferenceSeconds(1000);
  // The cases run roughly from the strongest rule to the weakest: in the first, the receiver being
  // busy hides a failed service. A count of -1 marks a dongle that couldn't be opened. A service's
  // detail replaces the standard text, with its first letter raised, but not while the service is
  // reloading.
  const struct {
    const char* json;
    // Seconds since the dongle was last heard, empty when that isn't known. Under 600 counts as
    // receiving, so 599.9 does and 600 is merely running. Only an hourly count of 0 means silence,
    // not a missing one.
    std::optional<double> heardAgo;
    QelDongleHealth health;
    const char* text;
  } cases[] = {
      {R"({"busy":"serials","roles":[{"role":"adsb","dongle":"d","service":"failed"}]})", {}, QelDongleHealth::caution,
       "Paused while the receiver writes serial numbers"},
      {R"({"lastListen":{"results":{"d":{"adsb":-1}}}})", {}, QelDongleHealth::bad,
       "Couldn't be opened when Tolvane last listened"},
      {R"({"problems":[{"code":"unheard","dongles":["d"]}]})", {}, QelDongleHealth::bad,
       "Heard nothing on any band when Tolvane last listened"},
      {R"({"roles":[{"role":"adsb","dongle":"d","service":"failed"}]})", {}, QelDongleHealth::bad,
       "Its service has stopped with an error"},
      {R"({"roles":[{"role":"adsb","dongle":"d","service":"failed","detail":"gain too high"}]})", {}, QelDongleHealth::bad,
       "Gain too high"},
      {R"({"roles":[{"role":"adsb","dongle":"d","service":"reloading","detail":"x"}]})", {}, QelDongleHealth::caution,
       "Starting\u2026"},
      {R"({"roles":[{"role":"adsb","dongle":"d","service":"inactive"}]})", {}, QelDongleHealth::caution, "Not running"},
      {R"({"roles":[{"role":"adsb","dongle":"d","heard":{"hour":0}}]})", {}, QelDongleHealth::caution,
       "Nothing heard in the last hour"},
      {R"({"roles":[{"role":"adsb","dongle":"d","heard":{}}]})", 600, QelDongleHealth::good, "Running"},
      {R"({"roles":[{"role":"adsb","dongle":"d"}]})", 599.9, QelDongleHealth::good, "Receiving"},
      {R"({"roles":[{"role":"adsb","dongle":"d","detail":"fine"}]})", 1, QelDongleHealth::good, "Fine"},
      {R"({"dongles":[{"key":"d","how":"none"}]})", {}, QelDongleHealth::idle, "Not in use"},
      {R"({})", {}, QelDongleHealth::unassigned, "Waiting to be given a job"},
  };
  for (const auto& c : cases) {
    auto s = textsState(c.json);
    // Most cases list no dongles, so one with just the key stands in. A listed one replaces it,
    // which is how "how":"none" reaches the idle case.
    QelReceiverAdminState::Dongle dongle;
    dongle.key = "d";
    if (const auto* listed = s.dongle(std::string("d"))) dongle = *listed;
    const auto heard = c.heardAgo ? std::optional(now - *c.heardAgo) : std::nullopt;
    EXPECT_EQ(qelDongleStatus(s, dongle, heard, now), std::make_pair(c.health, std::string(c.text))) << c.json;
  }
}

TEST(DongleTexts, LabelsTitlesAndSerialNumbers) {
  const auto s = textsState(R"({"dongles":[{"key":"a","serial":"SAME"},{"key":"b","serial":"SAME"},{"key":"c","serial":"OWN","how":"none"},
    {"key":"d","index":4},{"key":"e","serial":"SAME","usb":"2"}],"roles":[{"role":"uat","dongle":"a","job":""}],"busy":{"op":"Listening"}})");
  // A serial number serves as label only if no other dongle has it. Next comes the USB port, then
  // the index plus one, so index 4 gives dongle 5. a and b have no index, which counts as 0, and
  // so both are dongle 1.
  EXPECT_EQ(qelDongleLabel(s, "a"), "dongle 1");
  EXPECT_EQ(qelDongleLabel(s, "b"), "dongle 1");
  EXPECT_EQ(qelDongleLabel(s, "c"), "OWN");
  EXPECT_EQ(qelDongleLabel(s, "d"), "dongle 5");
  EXPECT_EQ(qelDongleLabel(s, "e"), "the dongle in USB 2");
  // A key that isn't listed comes back unchanged.
  EXPECT_EQ(qelDongleLabel(s, "nobody"), "nobody");
  // The role entry's job text is empty, so the title falls back to the role's own name.
  EXPECT_EQ(qelDongleJobTitle(s, s.dongles[0]), "UAT");
  EXPECT_EQ(qelDongleJobTitle(s, s.dongles[2]), "Spare");
  EXPECT_EQ(qelDongleJobTitle(s, s.dongles[3]), "No Job Yet");
  EXPECT_EQ(qelReceiverBusyVerb(s), "listens");
  EXPECT_EQ(s.dongles[4].subtitle(), "SAME \u00B7 USB 2");
  EXPECT_EQ(s.dongles[3].subtitle(), "No serial number");
  EXPECT_EQ(QelReceiverAdminState::Dongle::howText(std::string("detected")), "Found by listening");
  EXPECT_EQ(QelReceiverAdminState::Dongle::howText(std::string("magic")), std::nullopt);

  // One to sixteen characters are allowed, and the last valid one here has exactly sixteen.
  // Seventeen, an accented letter, a space or a line end is refused.
  for (const char* valid : {"ATTIC-AIS", "a_1", "ABCDEFGHIJKLMNOP"}) EXPECT_TRUE(qelIsValidSerialNumber(valid)) << valid;
  for (const char* invalid : {"", "ABCDEFGHIJKLMNOPQ", "caf\u00e9", "two words", "A\r\n"})
    EXPECT_FALSE(qelIsValidSerialNumber(invalid)) << invalid;
  // Zero reads as "no", so that it fits before a noun. Words end at nine, and from 10 on digits
  // are used.
  EXPECT_EQ(qelNumberWord(0), "no");
  EXPECT_EQ(qelNumberWord(9), "nine");
  EXPECT_EQ(qelNumberWord(10), "10");
}
