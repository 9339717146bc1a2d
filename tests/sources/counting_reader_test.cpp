// The counting reader: reports come only with chunks, carry the true elapsed time, and send() and
// the lifecycle pass through to the wrapped source.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "sources/counting_reader.h"
#include "tests/support/fake_data_reader.h"

namespace counting_reader_test {

using namespace std::chrono_literals;

struct Report {
  int64_t bytes;
  double seconds;
  friend bool operator==(const Report&, const Report&) = default;
};

TEST(CountingReader, ReportsWithTheFirstChunkDueAndStaysSilentWithoutData) {
  auto clock = std::make_shared<QelManualClock>();
  auto source = std::make_shared<QelFakeDataReader>();
  std::vector<Report> reports;
  QelCountingReader reader(source, QelCountingReader::kInterval,
                           [&](int64_t bytes, double seconds) { reports.push_back({bytes, seconds}); },
                           clock);
  std::string received;
  reader.setOnData([&](std::string_view chunk) { received += chunk; });

  const std::string hundred(100, 'x');
  for (int second = 1; second <= 7; ++second) {
    clock->advance(1s);
    source->feed(hundred);
    if (second == 4) {
      EXPECT_TRUE(reports.empty());
    }
  }
  // At 5 s: the chunks of seconds 1 to 5, that one included.
  EXPECT_EQ(reports, (std::vector<Report>{{500, 5.0}}));
  EXPECT_EQ(received.size(), 700u);  // every chunk passed on

  clock->advance(60s);  // a silent minute reports nothing
  EXPECT_EQ(reports.size(), 1u);
  clock->advance(500ms);
  source->feed(hundred);
  EXPECT_EQ(reports.back(), (Report{300, 62.5}));

  // A new handler counts afresh.
  reader.setOnData([](std::string_view) {});
  clock->advance(4s);
  source->feed(hundred);
  EXPECT_EQ(reports.size(), 2u);
}

TEST(CountingReader, PassesLifecycleSendAndAnEmptyHandlerThrough) {
  auto sending = std::make_shared<QelFakeSendingDataReader>();
  QelCountingReader reader(sending, 5, {});
  reader.start();
  reader.send("hello");
  reader.stop();
  EXPECT_EQ(sending->starts, 1);
  EXPECT_EQ(sending->stops, 1);
  EXPECT_EQ(sending->sent, (std::vector<std::string>{"hello"}));

  reader.setOnData([](std::string_view) {});
  EXPECT_TRUE(sending->hasHandler());
  reader.setOnData({});
  EXPECT_FALSE(sending->hasHandler());

  // The wrapped source's own error reaches the caller unchanged.
  QelCountingReader plain(std::make_shared<QelFakeDataReader>(), 5, {});
  EXPECT_THROW(plain.send("x"), QelDataReaderSendError);
}

}  // namespace counting_reader_test
