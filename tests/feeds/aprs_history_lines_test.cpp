// Stored raw APRS lines read back through the APRS decoder: the message a line carries, as the
// sighting cards get it from an event's payload.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feeds/aprs/aprs_history_lines.h"
#include "history/history_stored_event.h"

namespace aprs_lines_test {

// Turns stored raw packet lines back into messages, first by calling qelHistoryAprsMessage
// directly and then through a stored event that uses whichever decoder is installed. The helper
// supplies the bytes a payload holds, and the time is passed separately because the line has none.
// The installed decoder is shared by the process, so it has to be set before an event is read and
// cleared afterwards.
std::vector<uint8_t> line(const std::string& text) { return {text.begin(), text.end()}; }

const QelDate kAt = QelDate::fromUnixSeconds(1710072000);

TEST(HistoryAprsLines, MessagesOfStoredLines) {
  const auto message =
      qelHistoryAprsMessage(line("N0CALL-9>APDR16,WIDE1-1*::KB2ICI-14:Hello{12}AB"), kAt);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->kind, QelAprsMessage::Kind::message);
  EXPECT_EQ(message->sender, "N0CALL-9");
  EXPECT_EQ(message->addressee, "KB2ICI-14");
  // The number between the braces and the "AB" behind them are split off, so neither shows in the
  // text.
  EXPECT_EQ(message->text, "Hello");
  EXPECT_EQ(message->number, "12");
  EXPECT_EQ(message->received, kAt);
  EXPECT_FALSE(message->viaInternet);

  const auto ack = qelHistoryAprsMessage(line("KB2ICI-14>APRS::N0CALL-9 :ack12"), kAt);
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->kind, QelAprsMessage::Kind::ack);

  // A message unwrapped from a third-party packet came through the internet.
  const auto relayed =
      qelHistoryAprsMessage(line("GATE>APRS:}W1AW>APRS,TCPIP,GATE*::N0CALL   :Hi"), kAt);
  ASSERT_TRUE(relayed);
  // The sender comes from the inner packet, not from the gateway that wrapped it.
  EXPECT_EQ(relayed->sender, "W1AW");
  EXPECT_TRUE(relayed->viaInternet);

  for (const char* other : {"N0CALL>APRS:!4903.50N/07201.75W-", "not a line", "N0CALL>APRS:", ""})
    EXPECT_FALSE(qelHistoryAprsMessage(line(other), kAt)) << other;
}

TEST(HistoryAprsLines, StoredEventsDecodeTheirPayloadWithTheInstalledDecoder) {
  QelHistoryEventDecoders decoders;
  decoders.aprsMessage = qelHistoryAprsMessage;
  QelHistoryEventDecoders::install(std::move(decoders));
  QelHistoryStoredEvent event;
  event.time = kAt;
  event.type = QelHistoryEventType::aprsMessage;
  event.payload = line("N0CALL>APRS::KB2ICI-14:Hello");
  const auto plain = event.aprsMessage(false);
  const auto internet = event.aprsMessage(true);
  // Cleared before the assertions, since a failing ASSERT returns at once and would leave the
  // decoder installed for later tests.
  QelHistoryEventDecoders::install({});
  ASSERT_TRUE(plain && internet);
  EXPECT_EQ(plain->text, "Hello");
  EXPECT_FALSE(plain->viaInternet);
  EXPECT_TRUE(internet->viaInternet);
  // The identity must not depend on the route, or one message heard both ways would count as two.
  EXPECT_EQ(internet->id, plain->id);
}

}  // namespace aprs_lines_test
