// The track table's index under 30,000 senders, with addresses of two kinds: random ICAO-style
// addresses (six hex digits), and addresses a sender chose so that an unseeded hash (the standard
// library's, folded to 32 bits as the index keeps it) sends them all to the first 128 home slots of
// the index's 65,536. Such keys are found by trying addresses and keeping those that land there;
// with a hash the sender cannot compute they are as good as random ones. Measures a look-up of a
// filed key, and filing all 30,000 into an empty index.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "world/track_table_index.h"

namespace track_table_index_bench {

constexpr size_t kSenders = 30000;
constexpr uint32_t kSlots = 65536;   // the index's size for kSenders, kept at most half full
constexpr uint32_t kChosenHomes = 128;

std::string address(uint32_t value) {
  std::string text(6, '0');
  for (int digit = 5; digit >= 0; --digit, value >>= 4) text[size_t(digit)] = "0123456789ABCDEF"[value & 15];
  return text;
}

uint32_t unseededHome(std::string_view key) {
  const size_t hash = std::hash<std::string_view>{}(key);
  return uint32_t(hash ^ (hash >> 32)) & (kSlots - 1);
}

// Every 24-bit address once, in an order of their own for each seed.
std::vector<uint32_t> shuffledAddresses(unsigned seed) {
  std::vector<uint32_t> all(1 << 24);
  for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  std::shuffle(all.begin(), all.end(), std::mt19937(seed));
  return all;
}

std::vector<std::string> randomSenders() {
  const std::vector<uint32_t> all = shuffledAddresses(7);
  std::vector<std::string> keys;
  for (size_t i = 0; i < kSenders; ++i) keys.push_back(address(all[i]));
  return keys;
}

std::vector<std::string> chosenSenders() {
  std::vector<std::string> keys;
  for (const uint32_t value : shuffledAddresses(11)) {
    std::string key = address(value);
    if (unseededHome(key) < kChosenHomes) keys.push_back(std::move(key));
    if (keys.size() == kSenders) break;
  }
  return keys;
}

const std::vector<std::string>& senders(int64_t chosen) {
  static const std::vector<std::string> random = randomSenders();
  static const std::vector<std::string> picked = chosenSenders();
  return chosen ? picked : random;
}

QelTrackTableIndex filled(const std::vector<std::string>& keys) {
  QelTrackTableIndex index;
  for (size_t slot = 0; slot < keys.size(); ++slot) index.insert(keys[slot], QelTrackTableIndex::Slot(slot));
  return index;
}

void BM_IndexFind(benchmark::State& state) {
  const auto& keys = senders(state.range(0));
  const QelTrackTableIndex index = filled(keys);
  auto keyOf = [&](QelTrackTableIndex::Slot slot) -> const std::string& { return keys[slot]; };
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(index.find(keys[next], keyOf));
    if (++next == keys.size()) next = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) ? "chosen keys" : "random keys");
}
BENCHMARK(BM_IndexFind)->ArgName("chosen")->Arg(0)->Arg(1);

void BM_IndexInsertAll(benchmark::State& state) {
  const auto& keys = senders(state.range(0));
  for (auto _ : state) {
    QelTrackTableIndex index = filled(keys);
    benchmark::DoNotOptimize(index.size());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
  state.SetLabel(state.range(0) ? "chosen keys" : "random keys");
}
BENCHMARK(BM_IndexInsertAll)->ArgName("chosen")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace track_table_index_bench

BENCHMARK_MAIN();
