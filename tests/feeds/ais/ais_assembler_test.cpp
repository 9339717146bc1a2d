// The sentence assembler: line intake (blank, "$", tag blocks), the sentence grammar and checksum,
// multi-part assembly with its keys, restarts and 30 s pruning, and de-armouring to the bit.

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "feeds/ais/decoders/ais_assembler.h"
#include "feeds/ais/decoders/ais_sentence.h"
#include "tests/feeds/ais/ais_sentences.h"

namespace ais_assembler_test {

using ais_test::Bits;
using ais_test::header;
using ais_test::sentence;
using ais_test::withChecksum;

// Passes AIS sentences to the assembler and checks the kind of each result, the decoded vessel
// fields and the state kept between calls. Most sentences are built from bits by the shared
// helpers, so a case can spoil one part of an otherwise good line. The time is an argument of
// process, which lets the pruning test jump ahead without waiting. An assembler remembers
// unfinished messages and the last sentences, so the order of calls within a test matters. The
// last two tests call the de-armouring and the sentence parser directly.
const QelDate kNow = QelDate::fromUnixSeconds(1700000000);

// The order must match the alternatives of QelAisAssembler::Result, because kindOf casts the
// variant's index straight to this enum. Reordering either one alone would mislabel results
// without a compile error.
enum class Kind { message, waiting, ignored, invalid };

Kind kindOf(const QelAisAssembler::Result& result) {
  return static_cast<Kind>(result.index());
}

// A class A position report long enough for every field.
Bits positionReport(int64_t mmsi = 211234567) {
  Bits b = header(1, mmsi);
  // 168 bits are exactly 28 six-bit characters, so no fill bits are needed.
  b.resize(168);
  return b;
}

// A static report (type 5) that needs two sentences.
Bits staticReport() {
  Bits b = header(5, 244000001);
  // 424 bits fill 70 characters and 4 bits of another: 71 characters with 2 fill bits.
  b.textAt(112, "NORDIC STAR", 20).resize(424);
  return b;
}

TEST(AisAssembler, LineIntakeTable) {
  const std::string good = sentence(positionReport());
  // The text between "!" and "*". In the rows below, substr(2) drops the talker "AI" and substr(5)
  // the whole "AIVDM", so a new start can be put in front and the checksum computed afresh.
  const std::string body = good.substr(1, good.find('*') - 1);
  struct Case {
    std::string line;
    Kind kind;
  } cases[] = {
      {"", Kind::ignored},
      {"   \r\n", Kind::ignored},
      {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", Kind::ignored},
      {good, Kind::message},
      {sentence(header(1, 1).resize(163)), Kind::message},  // 28 characters and 5 fill bits
      {"  " + good + "\r\n", Kind::message},
      {"\\s:base,c:1700000000*5B\\" + good, Kind::message},  // the tag block's checksum is never read
      {"\\s:base,c:1700000000*5B" + good, Kind::invalid},    // no closing backslash
      {"\\only a tag block\\", Kind::invalid},
      {"#hello", Kind::invalid},
      {"!" + body, Kind::message},  // no checksum at all
      {withChecksum(body).substr(0, good.size() - 1), Kind::invalid},  // "*" and one character
      {"!" + body + "*00", Kind::invalid},
      {good + "trailing", Kind::message},  // characters after the two checksum digits are ignored
      {withChecksum("AB" + body.substr(2)), Kind::message},
      {withChecksum("BSVDO" + body.substr(5)), Kind::message},
      {withChecksum("AIVDX" + body.substr(5)), Kind::invalid},
      {withChecksum("AVDM" + body.substr(5)), Kind::invalid},
      {withChecksum("AIVDM,0,1,,A,15M,0"), Kind::invalid},
      {withChecksum("AIVDM,10,1,,A,15M,0"), Kind::invalid},
      {withChecksum("AIVDM,2,3,,A,15M,0"), Kind::invalid},
      {withChecksum("AIVDM,1,1,,A,,0"), Kind::invalid},
      {withChecksum("AIVDM,1,1,,A"), Kind::invalid},
      {withChecksum("AIVDM,x,1,,A,15M,0"), Kind::invalid},
  };
  for (const auto& c : cases) {
    // A fresh assembler for each row, so that no row depends on what an earlier one left pending.
    QelAisAssembler assembler;
    EXPECT_EQ(kindOf(assembler.process(c.line, kNow)), c.kind) << c.line;
  }
}

TEST(AisAssembler, LowerCaseChecksumAndKeptRawLine) {
  const std::string good = sentence(positionReport());
  std::string lower = good;
  // Lowered only from the "*" on: the payload is case-sensitive, "W" being 39 and "w" 63.
  for (size_t i = good.find('*'); i < lower.size(); ++i) lower[i] = static_cast<char>(std::tolower(lower[i]));
  QelAisAssembler assembler;
  EXPECT_EQ(kindOf(assembler.process(lower, kNow)), Kind::message);
  const std::string tagged = "\\c:1*00\\" + good;
  ASSERT_EQ(kindOf(assembler.process(" " + tagged + "\n", kNow)), Kind::message);
  // The kept line still has its tag block but not the blank and line end around it.
  EXPECT_EQ(assembler.lastSentences(), std::vector<std::string>{tagged});
}

TEST(AisAssembler, OwnShipAndChannel) {
  QelAisAssembler assembler;
  auto own = assembler.process(sentence(positionReport(), "B", "AIVDO"), kNow);
  ASSERT_EQ(kindOf(own), Kind::message);
  EXPECT_EQ(std::get<QelAisMessage>(own).vessel.isOwnShip, true);
  EXPECT_EQ(std::get<QelAisMessage>(own).vessel.channel, "B");
  auto other = assembler.process(sentence(positionReport(), ""), kNow);
  // Another ship's sentence leaves the flag unset instead of false, and an empty channel field
  // gives no channel instead of an empty text.
  EXPECT_EQ(std::get<QelAisMessage>(other).vessel.isOwnShip, std::nullopt);
  EXPECT_EQ(std::get<QelAisMessage>(other).vessel.channel, std::nullopt);
}

TEST(AisAssembler, TwoPartMessageKeepsItsLinesInOrder) {
  const auto parts = ais_test::sentences(staticReport(), 2, "7");
  QelAisAssembler assembler;
  EXPECT_EQ(kindOf(assembler.process(parts[0], kNow)), Kind::waiting);
  auto result = assembler.process(parts[1], kNow + 1);
  ASSERT_EQ(kindOf(result), Kind::message);
  EXPECT_EQ(std::get<QelAisMessage>(result).vessel.name, "NORDIC STAR");
  EXPECT_EQ(assembler.lastSentences(), parts);
  // A completed message takes its record with it.
  EXPECT_EQ(assembler.pendingCount(), 0u);
}

TEST(AisAssembler, PartOneAlwaysRestartsAndWrongOrderNeverCompletes) {
  const auto parts = ais_test::sentences(staticReport(), 2, "3");
  QelAisAssembler assembler;
  // A part 2 that comes first is stored and waits, but the part 1 after it starts over, so part 2
  // is needed once more.
  EXPECT_EQ(kindOf(assembler.process(parts[1], kNow)), Kind::waiting);
  EXPECT_EQ(kindOf(assembler.process(parts[0], kNow)), Kind::waiting);  // discards the earlier part 2
  EXPECT_EQ(kindOf(assembler.process(parts[1], kNow)), Kind::message);

  // A repeated part 1 restarts: its predecessor's part 2 has to arrive again.
  const auto other = ais_test::sentences(staticReport(), 3, "3");
  EXPECT_EQ(kindOf(assembler.process(other[0], kNow)), Kind::waiting);
  EXPECT_EQ(kindOf(assembler.process(other[1], kNow)), Kind::waiting);
  EXPECT_EQ(kindOf(assembler.process(other[0], kNow)), Kind::waiting);
  // Had the first part 2 survived the restart, this part 3 would complete the message. It waits,
  // and the second part 2 then completes it, which also shows that the parts after part 1 may come
  // in either order.
  EXPECT_EQ(kindOf(assembler.process(other[2], kNow)), Kind::waiting);
  EXPECT_EQ(kindOf(assembler.process(other[1], kNow)), Kind::message);
}

TEST(AisAssembler, SequenceKeysAreSeparateAndTheEmptyKeyIsShared) {
  const auto a = ais_test::sentences(staticReport(), 2, "1");
  const auto b = ais_test::sentences(staticReport(), 2, "2");
  QelAisAssembler assembler;
  // Two messages are interleaved here; each part 2 finds its own part 1 by sequence key.
  assembler.process(a[0], kNow);
  assembler.process(b[0], kNow);
  EXPECT_EQ(kindOf(assembler.process(a[1], kNow)), Kind::message);
  EXPECT_EQ(kindOf(assembler.process(b[1], kNow)), Kind::message);

  const auto c = ais_test::sentences(staticReport(), 2, "");
  assembler.process(c[0], kNow);
  assembler.process(c[0], kNow);  // a second message's part 1 under the same empty key
  EXPECT_EQ(kindOf(assembler.process(c[1], kNow)), Kind::message);
  // The second part 1 replaced the first, so the two starts leave one record, and completing it
  // empties the assembler.
  EXPECT_EQ(assembler.pendingCount(), 0u);
}

TEST(AisAssembler, StaleRecordsArePrunedOnlyByMultiPartSentences) {
  const auto a = ais_test::sentences(staticReport(), 2, "1");
  const auto b = ais_test::sentences(staticReport(), 2, "2");
  QelAisAssembler assembler;
  assembler.process(a[0], kNow);
  // A single-part sentence much later prunes nothing.
  EXPECT_EQ(kindOf(assembler.process(sentence(positionReport()), kNow + 100)), Kind::message);
  // The record is 100 s old by now and still held, since pruning runs only when a multi-part
  // sentence arrives.
  EXPECT_EQ(assembler.pendingCount(), 1u);
  // Just under 30 s the record survives; exactly 30 s after its start it is gone.
  assembler.process(b[0], kNow + 29.999);
  EXPECT_EQ(assembler.pendingCount(), 2u);
  // Pruning comes before the part is stored: a's record is exactly 30 s old and goes, so this part
  // 2 opens a new record instead of completing the message.
  EXPECT_EQ(kindOf(assembler.process(a[1], kNow + 30)), Kind::waiting);
  EXPECT_EQ(assembler.pendingCount(), 2u);  // b, and a's lone part 2 waiting for pruning
  // A reset forgets both the unfinished records and the last sentences.
  assembler.reset();
  EXPECT_EQ(assembler.pendingCount(), 0u);
  EXPECT_TRUE(assembler.lastSentences().empty());
}

TEST(AisAssembler, ChannelComesFromTheFirstPartThatHasOne) {
  const auto [payload, fill] = staticReport().armoured();
  // The cut after 40 characters leaves 31 for the second part. The fill bits belong to the end of
  // the payload, so the first part is sent with 0.
  const std::string first = payload.substr(0, 40), second = payload.substr(40);
  QelAisAssembler assembler;
  assembler.process(sentence(first, 0, 2, 1, "5", ""), kNow);
  auto result = assembler.process(sentence(second, fill, 2, 2, "5", "B"), kNow);
  EXPECT_EQ(std::get<QelAisMessage>(result).vessel.channel, "B");
  // The same key can be used again at once, because the message before it was completed.
  assembler.process(sentence(first, 0, 2, 1, "5", "A"), kNow);
  result = assembler.process(sentence(second, fill, 2, 2, "5", ""), kNow);
  EXPECT_EQ(std::get<QelAisMessage>(result).vessel.channel, "A");
}

TEST(AisAssembler, PayloadIsCheckedOnlyWhenTheMessageIsComplete) {
  const auto [payload, fill] = staticReport().armoured();
  const std::string first = payload.substr(0, 40), second = payload.substr(40);
  QelAisAssembler assembler;
  // A bad character and a bad fill-bit field in part 1 wait; the completed message is invalid.
  EXPECT_EQ(kindOf(assembler.process(sentence("x" + first, 0, 2, 1, "5"), kNow)), Kind::waiting);
  // The invalid message is dropped as a whole, so its bad part cannot spoil the next one under
  // this key.
  EXPECT_EQ(kindOf(assembler.process(sentence(second, fill, 2, 2, "5"), kNow)), Kind::invalid);
  EXPECT_EQ(assembler.pendingCount(), 0u);
  // Only the last part's fill bits count.
  EXPECT_EQ(kindOf(assembler.process(sentence(first, 9, 2, 1, "5"), kNow)), Kind::waiting);
  EXPECT_EQ(kindOf(assembler.process(sentence(second, fill, 2, 2, "5"), kNow)), Kind::message);
}

TEST(AisAssembler, UndecodableMessagesAreInvalidAndKeepLastSentences) {
  QelAisAssembler assembler;
  const std::string good = sentence(positionReport());
  // A good message first, so that there are last sentences for the failures to leave untouched.
  assembler.process(good, kNow);
  // Types 0 and 28 lie just outside the valid 1 to 27, and 37 bits are one short of the 38 that
  // type, repeat indicator and MMSI take. The last two have a blank inside the payload and one
  // fill bit too many.
  const std::string cases[] = {
      sentence(header(0, 1)),
      sentence(header(28, 1)),
      sentence(header(1, 1).resize(37)),
      sentence(header(18, 1).resize(159)),  // a class B report 9 bits short, in 27 characters
      sentence("15M 1", 0),
      sentence("15M67", 6),
  };
  for (const auto& line : cases) EXPECT_EQ(kindOf(assembler.process(line, kNow)), Kind::invalid) << line;
  EXPECT_EQ(assembler.lastSentences(), std::vector<std::string>{good});
}

TEST(AisAssembler, PayloadBitsDeArmourExactly) {
  // "0" is 0, "W" 39, "`" 40, "w" 63; "X".."_" follow the same rule (40, 33..39).
  const auto bits = QelAisAssembler::payloadBits("0W`wX_", 0);
  ASSERT_TRUE(bits);
  const int expected[] = {0, 39, 40, 63, 40, 39};
  for (int i = 0; i < 6; ++i) {
    int v = 0;
    // Each character gives six bits, highest first: "W" is 100111, which builds up as 1, 2, 4, 9,
    // 19, 39.
    for (int j = 0; j < 6; ++j) v = v * 2 + (*bits)[static_cast<size_t>(i * 6 + j)];
    EXPECT_EQ(v, expected[i]) << i;
  }
  // Five of the six bits are fill, which leaves one.
  EXPECT_EQ(QelAisAssembler::payloadBits("w", 5)->size(), 1u);
  EXPECT_EQ(QelAisAssembler::payloadBits("w", 5)->front(), 1);
  EXPECT_EQ(QelAisAssembler::payloadBits("", 0)->size(), 0u);
  // There is no bit to drop from an empty payload, so even one fill bit is refused.
  EXPECT_FALSE(QelAisAssembler::payloadBits("", 1));
  // Fill bits run from 0 to 5; six would be a whole unused character.
  EXPECT_FALSE(QelAisAssembler::payloadBits("ww", 6));
  EXPECT_FALSE(QelAisAssembler::payloadBits("ww", -1));
  // "/" and "x" are the direct neighbours of the range "0" to "w", and '\x80' is negative where
  // char is signed.
  for (const char bad : {'x', ' ', '/', '\x80'})
    EXPECT_FALSE(QelAisAssembler::payloadBits(std::string("0") + bad, 0)) << int(bad);
}

TEST(AisSentence, FieldsAsReceived) {
  // The parser takes fields as they stand: a fill field that is no number reads as 0, and the
  // extra field is ignored.
  const auto s = QelAisSentence::parse(withChecksum("AIVDO,3,2,9,,abc,x,extra"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->fragmentCount, 3);
  EXPECT_EQ(s->fragmentNumber, 2);
  EXPECT_EQ(s->sequenceId, "9");
  EXPECT_EQ(s->channel, std::nullopt);
  EXPECT_EQ(s->payload, "abc");
  EXPECT_EQ(s->fillBits, 0);
  EXPECT_TRUE(s->isOwnShip);
  EXPECT_EQ(QelAisSentence::parse("!AIVDM,1,1,,A,abc")->fillBits, 0);
  // payloadBits is what refuses a 7, once the message is complete.
  EXPECT_EQ(QelAisSentence::parse("!AIVDM,1,1,,A,abc,7")->fillBits, 7);  // range checked later
}

}  // namespace ais_assembler_test
