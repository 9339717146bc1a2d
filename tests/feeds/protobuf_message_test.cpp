// The protobuf wire decoder: a table of buffers and what each parses to or fails with, the typed
// reads over the last field of a number, group nesting at its limit, and embedded messages.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "feeds/transit/decoders/protobuf_message.h"
#include "tests/support/protobuf_writer.h"

namespace protobuf_message_test {

using Message = QelProtobufMessage;
using Error = QelProtobufMessage::DecodeError;
using Value = QelProtobufMessage::Value;
using Field = QelProtobufMessage::Field;

// Takes ints so that 0xFF can be listed without a narrowing error; zero bytes are kept, unlike in
// a plain C literal.
std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out.push_back(char(b));
  return out;
}

// The payloads point into `data`, which the caller keeps.
std::variant<std::vector<Field>, Error> parse(const std::string& data) {
  // Folds both outcomes into one value, so a single comparison checks either. Index 0 holds the
  // fields and index 1 the error.
  try {
    const auto message = Message::view(data);
    return std::vector<Field>(message.fields().begin(), message.fields().end());
  } catch (const Error& error) {
    return error;
  }
}

// Groups nested `depth` deep around one varint field, all of field 1.
std::string nestedGroups(int depth) {
  // A tag is the field number shifted left by three plus the wire type: 0x0B opens a group of
  // field 1, 0x0C closes it, 0x08 is a varint. Depth 2 gives 0B 0B 08 01 0C 0C.
  std::string data;
  for (int i = 0; i < depth; ++i) data += char(0x0B);
  data += bytes({0x08, 0x01});
  for (int i = 0; i < depth; ++i) data += char(0x0C);
  return data;
}

TEST(ProtobufMessage, BuffersParseToTheirFieldsOrFailWithTheirError) {
  // A varint byte carries seven bits, so nine 0xFF bytes fill 63 and ask for a tenth. That has
  // room for one bit: 0x01 completes UINT64_MAX, 0x02 overflows, and 0x81 asks for an eleventh.
  const std::string nineFF(9, char(0xFF));
  // Some rows pin which check wins or how a bound is taken. 0x07 has both field number 0 and wire
  // type 7, and must report the number. A length of 2^64 - 1 added to the read position would
  // wrap, so it must be compared with the bytes that remain.
  const struct {
    const char* name;
    std::string data;
    std::variant<std::vector<Field>, Error> expected;
  } cases[] = {
      {"empty", "", std::vector<Field>{}},
      {"varint 150", bytes({0x08, 0x96, 0x01}), std::vector<Field>{{1, Value::varint(150)}}},
      {"tag without value", bytes({0x08}), Error::truncated()},
      {"varint cut short", bytes({0x08, 0x96}), Error::truncated()},
      {"redundant varint", bytes({0x08, 0x80, 0x00}), std::vector<Field>{{1, Value::varint(0)}}},
      {"ten-byte varint", "\x08" + nineFF + "\x01", std::vector<Field>{{1, Value::varint(UINT64_MAX)}}},
      {"tenth byte 2", "\x08" + nineFF + "\x02", Error::varintTooLong()},
      {"tenth byte 0x81", "\x08" + nineFF + "\x81", Error::varintTooLong()},
      {"field number 0", bytes({0x00}), Error::badFieldNumber()},
      {"tag below 8", bytes({0x07}), Error::badFieldNumber()},
      {"largest field number", QelProtobufWriter().varint(536870911, 1).data(),
       std::vector<Field>{{536870911, Value::varint(1)}}},
      {"field number past the largest", QelProtobufWriter().varint(536870912, 1).data(), Error::badFieldNumber()},
      {"wire type 7", bytes({0x0F}), Error::badWireType(7)},
      {"wire type 6", bytes({0x0E}), Error::badWireType(6)},
      {"end group at the top", bytes({0x0C}), Error::unmatchedGroup()},
      {"group", bytes({0x0B, 0x08, 0x01, 0x0C}), std::vector<Field>{{1, Value::group(bytes({0x08, 0x01}))}}},
      {"group ended by another number", bytes({0x0B, 0x08, 0x01, 0x14}), Error::unmatchedGroup()},
      {"group never ended", bytes({0x0B, 0x08, 0x01}), Error::truncated()},
      {"group holding a bad wire type", bytes({0x0B, 0x0F, 0x0C}), Error::badWireType(7)},
      {"fixed32 cut short", bytes({0x0D, 1, 2, 3}), Error::truncated()},
      {"fixed64 cut short", bytes({0x09, 1, 2, 3, 4, 5, 6, 7}), Error::truncated()},
      {"fixed32 and fixed64", bytes({0x0D, 1, 0, 0, 0x80, 0x11, 1, 0, 0, 0, 0, 0, 0, 0x80}),
       std::vector<Field>{{1, Value::fixed32(0x80000001u)}, {2, Value::fixed64(0x8000000000000001ull)}}},
      {"empty bytes last", bytes({0x0A, 0x00}), std::vector<Field>{{1, Value::bytes("")}}},
      {"length past the end", bytes({0x0A, 0x03, 'a', 'b'}), Error::truncated()},
      {"length near 2^64", "\x0A" + nineFF + "\x01" + "abc", Error::truncated()},
      {"length of 2^63", "\x0A" + std::string(8, char(0x80)) + "\x80\x01", Error::truncated()},
      {"bytes without a length", bytes({0x0A}), Error::truncated()},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.data), c.expected) << c.name;
}

TEST(ProtobufMessage, GroupsNestThirtyTwoDeepAndNoDeeper) {
  EXPECT_EQ(parse(nestedGroups(32)).index(), 0u);
  EXPECT_EQ(parse(nestedGroups(33)), (std::variant<std::vector<Field>, Error>(Error::unmatchedGroup())));
  // The payload of the outer group is everything up to its own end tag.
  const std::string twoDeep = nestedGroups(2);
  const auto fields = std::get<0>(parse(twoDeep));
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].value, Value::group(bytes({0x0B, 0x08, 0x01, 0x0C})));
  // Length-delimited nesting is never descended into by a parse, however deep.
  std::string deep = QelProtobufWriter().varint(1, 7).data();
  // Each round wraps the message so far as field 1 of a new one, so the result nests far past the
  // group limit yet has one field at its top.
  for (int i = 0; i < 1000; ++i) deep = QelProtobufWriter().bytes(1, deep).data();
  EXPECT_EQ(Message(deep).fields().size(), 1u);
}

TEST(ProtobufMessage, AFieldLimitBoundsEveryParseMadeFromTheMessage) {
  QelProtobufWriter inner;
  inner.varint(1, 1).varint(2, 2).varint(3, 3);
  QelProtobufWriter w;
  w.message(1, inner).varint(2, 7).varint(3, 8);
  const std::string data = w.data();
  // The limit is inclusive and counts one level at a time: the outer message has three fields and
  // the embedded one three more, yet 3 admits both.
  EXPECT_EQ(Message::view(data, 3).fields().size(), 3u);
  try {
    Message::view(data, 2);
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error, Error::tooLarge());
    EXPECT_EQ(error.text(), "tooLarge");
  }
  // The limit travels to the embedded messages parsed from the message.
  EXPECT_EQ(Message::view(data, 3).message(1)->fields().size(), 3u);
  // The outer message holds a single field, within the limit of 3, so the throw below comes from
  // the four fields inside.
  QelProtobufWriter bigger;
  bigger.message(1, QelProtobufWriter(inner).varint(4, 4));
  EXPECT_THROW(Message::view(bigger.data(), 3).message(1), Error);
  EXPECT_EQ(Message::view(bigger.data()).message(1)->fields().size(), 4u);
}

TEST(ProtobufMessage, TypedReadsSeeOnlyTheLastFieldOfTheirNumber) {
  QelProtobufWriter w;
  w.bytes(1, "x").varint(1, 5);
  w.signedVarint(2, -2);
  w.fixed32(3, 0xFFFFFFFF);
  w.fixed64(4, 0x0000000100000002ull);
  w.float32(5, 1.5f).float64(6, -2.25);
  w.bytes(7, bytes({'a', 0xFF, 'b'}));
  w.varint(8, 0).varint(9, 2);
  w.float64(10, 3.0).float32(10, 4.0f).varint(11, 1);
  const Message m(w.data());

  // Field 1 was written as bytes and then as a varint. The varint is last, so the string read
  // finds nothing instead of falling back to "x"; values() returns both.
  EXPECT_EQ(m.string(1), std::nullopt);
  EXPECT_EQ(m.int64(1), 5);
  EXPECT_EQ(m.values(1), (std::vector<Value>{Value::bytes("x"), Value::varint(5)}));
  EXPECT_EQ(m.int64(2), -2);
  // Narrowing keeps the low 32 bits: -2 gives 0xFFFFFFFE here, and 0x0000000100000002 gives 2
  // below.
  EXPECT_EQ(m.uint32(2), 0xFFFFFFFEu);
  EXPECT_EQ(m.int64(3), 0xFFFFFFFFll);  // zero-extended
  EXPECT_EQ(m.uint32(4), 2u);
  EXPECT_EQ(m.floatValue(5), 1.5f);
  EXPECT_EQ(m.floatValue(6), std::nullopt);
  EXPECT_EQ(m.doubleValue(6), -2.25);
  EXPECT_EQ(m.doubleValue(5), std::nullopt);
  // 0xFF cannot occur in UTF-8, so U+FFFD, encoded EF BF BD, replaces it. The literal is split
  // because the hex escape would otherwise take in the "b".
  EXPECT_EQ(m.string(7), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(m.int64(7), std::nullopt);
  EXPECT_EQ(m.boolValue(8), false);
  EXPECT_EQ(m.boolValue(9), true);
  EXPECT_EQ(m.boolValue(7), std::nullopt);
  // An earlier acceptable occurrence does not help a read whose last occurrence it refuses.
  EXPECT_EQ(m.doubleValue(10), std::nullopt);
  EXPECT_EQ(m.int64(99), std::nullopt);
  EXPECT_EQ(m.fields().size(), 13u);  // past the dozen kept inline
  // The argument lists the known numbers. What is left is field 10, both occurrences in wire order
  // with their raw bits: 3.0 as a double, then 4.0 as a float.
  EXPECT_EQ(m.unknownFields({1, 2, 3, 4, 5, 6, 7, 8, 9, 11}),
            (std::vector<Field>{{10, Value::fixed64(0x4008000000000000ull)}, {10, Value::fixed32(0x40800000u)}}));
}

TEST(ProtobufMessage, EmbeddedMessagesAreParsedWhenReadAndOutliveTheInput) {
  std::optional<Message> outer;
  {
    QelProtobufWriter inner;
    inner.bytes(1, "stop 12");
    QelProtobufWriter w;
    // Field 2 appears as a message, a varint and an empty payload; field 3 holds a lone tag of
    // wire type 7. Constructing the outer message still succeeds, because field 3's payload is
    // examined when it is asked for.
    w.message(2, inner).varint(2, 9).bytes(2, "").bytes(3, bytes({0x0F}));
    std::string input = w.data();
    outer.emplace(input);
    // Wipes the source text, so the reads below depend on the message's own copy.
    input.assign(input.size(), '\0');
  }
  const auto list = outer->messages(2);
  ASSERT_EQ(list.size(), 2u);  // the varint is skipped
  EXPECT_EQ(list[0].string(1), "stop 12");
  EXPECT_TRUE(list[1].fields().empty());
  EXPECT_EQ(outer->message(2)->fields().size(), 0u);  // the last one, empty
  EXPECT_EQ(outer->message(9), std::nullopt);
  try {
    outer->messages(3);
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error, Error::badWireType(7));
    EXPECT_EQ(error.text(), "badWireType(7)");
  }
  EXPECT_THROW(outer->message(3), Error);
  EXPECT_EQ(Error::truncated().text(), "truncated");
}

}  // namespace protobuf_message_test
