/*
 * Checks a value box shared between owners and threads, and the constants the Bluetooth bridge
 * code starts from. The box tests hold it through a shared_ptr, so what one owner sets another
 * reads; get hands out a copy, while with runs a callback on the held value itself.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/locked_box.h"
#include "common/starting_values.h"
#include "common/uuid.h"

namespace starting_values_test {

using LoginLine = QelLockedBox<std::optional<std::string>>;
using Counts = QelLockedBox<std::map<std::string, int64_t>>;

TEST(LockedBox, ALoginLineBoxHoldsNoLineUntilOneIsSet) {
  const auto box = std::make_shared<LoginLine>();
  EXPECT_EQ(box->get(), std::nullopt);  // absent, not an empty line
  box->set("user N0CALL pass -1 vers Tolvane 1.0");
  const std::shared_ptr<LoginLine> owner = box;  // the reader's owner shares the same box
  EXPECT_EQ(owner->get(), "user N0CALL pass -1 vers Tolvane 1.0");
  // An empty string is a held value: the box now differs from its first state, where get gave
  // nullopt.
  box->set(std::string());
  EXPECT_EQ(owner->get(), std::string());
}

TEST(LockedBox, ACountsBoxStartsWithoutKeysAndCountsEveryConcurrentIncrement) {
  const auto counts = std::make_shared<Counts>();
  EXPECT_TRUE(counts->get().empty());

  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([counts] {
      // The lookup, the insert at 0 and the increment share one with call, so no other thread's
      // update falls between them. A get followed by a set could lose counts; here 4 threads times
      // 10000 rounds give exactly 40000.
      for (int i = 0; i < 10000; ++i) counts->with([](auto& map) { ++map["aprs"]; });
    });
  for (auto& r : readers) r.join();

  auto copy = counts->get();
  EXPECT_EQ(copy, (std::map<std::string, int64_t>{{"aprs", 40000}}));
  copy["aprs"] = 0;  // a copy, not the box's value
  EXPECT_EQ(counts->with([](const auto& map) { return map.at("aprs"); }), 40000);
}

TEST(StartingValues, BridgeIdentifiersAreUuidsAndRetriesStartAtHalfASecond) {
  using Manager = QelStartingValues::BluetoothConnectionManager;
  using Reader = QelStartingValues::BleReader;
  for (auto text : {Manager::serviceUUID, Manager::txUUID, Manager::cmdUUID})
    EXPECT_TRUE(QelUuid::parse(text).has_value()) << text;
  EXPECT_EQ(QelUuid::parse(Manager::txUUID)->text(), "6E400003-B5A3-F393-E0A9-E50E24DCCA9E");
  EXPECT_EQ(Manager::initialBackoff, 0.5);
  EXPECT_EQ(Manager::maxBackoff, 10.0);
  EXPECT_EQ(Reader::initialBackoff, 0.5);
  EXPECT_EQ(Reader::maxBackoff, 10.0);
  EXPECT_EQ(Reader::deviceName, "Tolvane BLE Bridge");
}

}  // namespace starting_values_test
