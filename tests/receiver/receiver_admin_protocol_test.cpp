// The administration wire: sorted ASCII request lines, lenient envelopes, lines cut from a
// stream once each, a buffer that never holds more than 1 MiB without a line feed, and the
// normalising of typed admin codes.

#include <gtest/gtest.h>

#include "receiver/receiver_admin_key_store.h"
#include "receiver/receiver_admin_protocol.h"
#include "receiver/receiver_admin_reply.h"

namespace Protocol = QelReceiverAdminProtocol;

// The keys come out in byte order with no spaces, here id, op, what, although the arguments were
// given as what, op. One line feed ends the request.
TEST(ReceiverAdminProtocol, RequestLinesAreSortedCompactAsciiJson) {
  std::vector<QelJsonValue::Member> arguments;
  arguments.push_back({"what", QelJsonValue::string("feeds/all")});
  // The operation given to requestLine wins over an argument named op, so "ignored" never reaches
  // the line and the object holds a single op key.
  arguments.push_back({"op", QelJsonValue::string("ignored")});
  EXPECT_EQ(Protocol::requestLine(7, "restart", arguments), "{\"id\":7,\"op\":\"restart\",\"what\":\"feeds/all\"}\n");

  std::vector<QelJsonValue::Member> device;
  device.push_back({"device", QelJsonValue::string("B\u00fcro \U0001F4E1")});
  EXPECT_EQ(Protocol::requestLine(1, "claim", device),
            "{\"device\":\"B\\u00fcro \\ud83d\\udce1\",\"id\":1,\"op\":\"claim\"}\n");
}

TEST(ReceiverAdminProtocol, EnvelopesReadLeniently) {
  // Each value has the wrong JSON type: the text "4" still reads as 4, the text "false" as false
  // and the number 7 as the text "7". Only something that isn't an object, such as the array
  // below, gives no envelope.
  const auto envelope = Protocol::Envelope::decode(*QelJsonValue::parse(R"({"id":"4","ok":"false","error":7})"));
  ASSERT_TRUE(envelope);
  EXPECT_EQ(envelope->id, 4);
  EXPECT_EQ(envelope->ok, false);
  EXPECT_EQ(envelope->error, "7");
  EXPECT_FALSE(Protocol::Envelope::decode(*QelJsonValue::parse("[1]")));

  const auto fields = QelReceiverAdminReply::Fields::decode(R"({"id":3,"replug":1,"state":"broken","code":"AB"})");
  ASSERT_TRUE(fields);
  EXPECT_TRUE(fields->replug);
  EXPECT_FALSE(fields->state);  // an unreadable state spoils nothing else
  EXPECT_EQ(fields->code, "AB");
  EXPECT_FALSE(QelReceiverAdminReply::Fields::decode("not json"));
}

TEST(ReceiverAdminProtocol, LinesAreCutOnceEachAndAnEndlessLineIsDropped) {
  Protocol::LineBuffer buffer;
  std::vector<std::string> lines;
  const auto collect = [&](std::string_view line) { lines.emplace_back(line); };
  // The empty line between the two feeds is not handed on, and the unfinished {"b" waits for the
  // next two chunks.
  buffer.append("{\"a\":1}\n\n{\"b\"", collect);
  buffer.append(":2", collect);
  // Only the line feed is cut off, so the carriage return before it stays in the line.
  buffer.append("}\r\n", collect);
  EXPECT_EQ(lines, (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}\r"}));
  EXPECT_EQ(buffer.size(), 0u);

  lines.clear();
  buffer.append(std::string(Protocol::kMaxLineBytes, 'x'), collect);
  EXPECT_EQ(buffer.size(), Protocol::kMaxLineBytes);  // exactly the cap stays
  buffer.append("x", collect);
  EXPECT_EQ(buffer.size(), 0u);  // one byte more without a line feed: all of it goes
  // This chunk is one byte over the cap, (cap - 10) + 1 + 10, yet nothing is dropped: the limit
  // applies to bytes without a line feed, and only the ten z's are left waiting.
  buffer.append(std::string(Protocol::kMaxLineBytes - 10, 'y') + "\nzzzzzzzzzz", collect);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), Protocol::kMaxLineBytes - 10);
  EXPECT_EQ(buffer.size(), 10u);
}

TEST(ReceiverAdminCode, TypedCodesNormalise) {
  // Spaces, tabs, line feeds and dashes fall out, letters become capitals, o reads as 0 and i or l
  // as 1, so "oilL-0000" gives 0111-0000. A U, an underscore, a dot, a carriage return, or seven
  // or nine characters instead of eight give no code.
  const struct {
    const char* typed;
    std::optional<std::string> code;
  } cases[] = {
      {"b4tn-h9wr", "B4TN-H9WR"},    {"B4TN H9WR", "B4TN-H9WR"}, {"B4TN\u2013H9WR", "B4TN-H9WR"},
      {"b4t\tn\nh9wr", "B4TN-H9WR"}, {"oilL-0000", "0111-0000"}, {"B4TN-H9WU", std::nullopt},
      {"B4TN_H9WR", std::nullopt},   {"B4TN.H9WR", std::nullopt}, {"B4TN-H9W", std::nullopt},
      {"B4TN-H9WRX", std::nullopt},  {"", std::nullopt},          {"B4TN\rH9WR", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(qelNormalizedAdminCode(c.typed), c.code) << c.typed;
}
