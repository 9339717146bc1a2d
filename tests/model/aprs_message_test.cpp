/*
 * Checks how an APRS message forms its id, what marking it as received via the internet does to
 * it, and how its kinds and equality behave. The helper message() fills a record and then derives
 * the id from the fields, so most expectations compare against an id built by the code under test.
 * The id is a stored field: changing another field later leaves it stale until it is built again.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "model/aprs/aprs_message.h"

namespace aprs_message_test {

QelAprsMessage message(QelAprsMessage::Kind kind, std::string text, std::optional<std::string> number,
                       double secondsSince2001) {
  QelAprsMessage m;
  m.kind = kind;
  m.sender = "N0CALL-7";
  m.addressee = "W1AW";
  m.text = std::move(text);
  m.number = std::move(number);
  m.received = QelDate::fromReferenceSeconds(secondsSince2001);
  // Must come last, because the id is put together from the fields set above.
  m.id = m.idFromFields();
  return m;
}

TEST(AprsMessage, IdRule) {
  using Kind = QelAprsMessage::Kind;
  struct Case {
    QelAprsMessage message;
    const char* id;
  };
  // The id is sender>addressee:body@seconds, where the body is the number if there is one and
  // otherwise the text: "Hello there" with number A7 gives A7. Whole seconds keep a ".0", and even
  // 1e20 is written without an exponent.
  const Case cases[] = {
      {message(Kind::ack, "", "001", 788918400), "N0CALL-7>W1AW:001@788918400.0"},
      {message(Kind::ack, "", "001", 788918400.25), "N0CALL-7>W1AW:001@788918400.25"},
      {message(Kind::message, "Hello there", std::nullopt, 788918400.5), "N0CALL-7>W1AW:Hello there@788918400.5"},
      {message(Kind::message, "Hello there", "A7", 788918400), "N0CALL-7>W1AW:A7@788918400.0"},
      {message(Kind::message, "x", std::nullopt, 0), "N0CALL-7>W1AW:x@0.0"},
      {message(Kind::message, "x", std::nullopt, -12.125), "N0CALL-7>W1AW:x@-12.125"},
      {message(Kind::message, "x", std::nullopt, 1e20), "N0CALL-7>W1AW:x@100000000000000000000.0"},
      {message(Kind::message, "x", std::nullopt, 788918400.1), "N0CALL-7>W1AW:x@788918400.1"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.message.id, c.id);

  // Two acknowledgements of one number at different times are different messages.
  EXPECT_NE(cases[0].message.id, cases[1].message.id);
  EXPECT_EQ(QelAprsMessage::makeId("A", "B", std::nullopt, "t", QelDate::fromReferenceSeconds(1)), "A>B:t@1.0");
}

TEST(AprsMessage, MarkedViaInternet) {
  QelAprsMessage m = message(QelAprsMessage::Kind::bulletin, "news", std::nullopt, 788918400.75);
  m.group = "1";
  m.replyAck = "AB";
  const QelAprsMessage marked = m.markedViaInternet();
  EXPECT_TRUE(marked.viaInternet);
  QelAprsMessage expected = m;
  expected.viaInternet = true;
  EXPECT_EQ(marked, expected);
  // Marking twice gives the same result as marking once.
  EXPECT_EQ(marked.markedViaInternet(), marked);

  // The id is built again from the fields, so an altered sender shows in it.
  QelAprsMessage altered = m;
  altered.sender = "N1XYZ";
  EXPECT_EQ(altered.markedViaInternet().id, "N1XYZ>W1AW:news@788918400.75");
  // An already marked message is returned as it is, id included.
  altered.viaInternet = true;
  EXPECT_EQ(altered.markedViaInternet().id, m.id);
}

TEST(AprsMessage, KindTextsAndEquality) {
  using Kind = QelAprsMessage::Kind;
  const std::pair<Kind, const char*> kinds[] = {
      {Kind::message, "message"},           {Kind::ack, "ack"},
      {Kind::reject, "reject"},             {Kind::bulletin, "bulletin"},
      {Kind::announcement, "announcement"}, {Kind::groupBulletin, "groupBulletin"},
      {Kind::nws, "nws"},                   {Kind::nts, "nts"},
      {Kind::query, "query"},               {Kind::telemetryDefinition, "telemetryDefinition"},
      {Kind::itemInMessage, "itemInMessage"}};
  // Each kind must survive the way to text and back.
  for (const auto& [kind, text] : kinds) {
    EXPECT_EQ(qelToString(kind), text);
    EXPECT_EQ(qelFromString<Kind>(text), kind);
  }
  EXPECT_EQ(qelFromString<Kind>("Message"), std::nullopt);
  EXPECT_EQ(qelFromString<Kind>(""), std::nullopt);

  // Equality and the hash take every field, not just the id.
  const QelAprsMessage base = message(Kind::message, "hi", "1", 10);
  std::unordered_set<QelAprsMessage> set{base};
  QelAprsMessage other = base;
  // The reply acknowledgement isn't part of the id, so both messages share one id and yet must be
  // unequal.
  other.replyAck = "2";
  EXPECT_NE(other, base);
  EXPECT_EQ(set.count(other), 0u);
  other = base;
  other.received = QelDate::fromReferenceSeconds(10.001);
  EXPECT_NE(other, base);
  EXPECT_EQ(set.count(base), 1u);
}

}  // namespace aprs_message_test
