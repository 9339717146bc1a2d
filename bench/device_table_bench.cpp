// Device identification by destination call against the shipped tocall table: the indexed
// look-up the decoder uses, and a plain scan of the sorted patterns for comparison. One
// iteration identifies 100,000 destination calls; the per-call time is reported as a rate.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "model/aprs/device_table.h"

namespace device_table_bench {

// The function-local static loads the file on the first call only; the benchmarks that use it call
// it before their timed loop, so none of them measures the load.
const QelAprsDevices& table() {
  static const QelAprsDevices devices =
      QelAprsDevices::load(std::filesystem::path(QEL_TEST_DATA_DIR) / "aprs/tocalls.dense.json");
  return devices;
}

// Realistic destinations: every pattern filled in (some with an SSID), plus calls found nowhere.
const std::vector<std::string>& destinations() {
  static const std::vector<std::string> calls = [] {
    // A fixed seed gives the same 100,000 calls on every run, so the indexed look-up and the
    // linear scan answer for identical input and their rates can be compared.
    std::mt19937 random(11);
    std::vector<std::string> patterns;
    std::vector<std::string> out;
    for (const auto& entry : table().tocalls()) patterns.push_back(entry.pattern);
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    while (out.size() < 100000) {
      std::string call;
      // About a quarter of the calls are random: four letters or digits, half the time after "AP".
      // One of them may still match a pattern by chance.
      if (random() % 4 == 0) {
        call = random() % 2 ? "AP" : "";
        for (int n = 0; n < 4; ++n) call += letters[random() % letters.size()];
      } else {
        for (char c : patterns[random() % patterns.size()]) {
          // A '*' ends the call at the pattern's fixed part. Before it, 'n' becomes a digit and
          // '?' a letter or digit, so a pattern "APX?n*" could give "APXK7".
          if (c == '*') break;
          call += c == 'n' ? char('0' + random() % 10) : c == '?' ? letters[random() % letters.size()] : c;
        }
      }
      // About a fifth get a suffix from "-0" to "-15", so the look-ups also meet calls longer than
      // their pattern.
      if (random() % 5 == 0) call += "-" + std::to_string(random() % 16);
      out.push_back(std::move(call));
    }
    return out;
  }();
  return calls;
}

void BM_DeviceForTocall(benchmark::State& state) {
  const auto& devices = table();
  const auto& calls = destinations();
  for (auto _ : state)
    for (const auto& call : calls) benchmark::DoNotOptimize(devices.deviceForTocall(call));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(calls.size()));
}
BENCHMARK(BM_DeviceForTocall)->Unit(benchmark::kMillisecond);

void BM_LinearScan(benchmark::State& state) {
  const auto& tocalls = table().tocalls();
  const auto& calls = destinations();
  for (auto _ : state)
    for (const auto& call : calls) {
      const QelAprsDevices::Device* found = nullptr;
      // The first match in table order wins, and a call that matches nothing costs a pass over the
      // whole table.
      for (const auto& entry : tocalls)
        if (QelAprsDevices::matches(entry.pattern, call)) {
          found = &entry.device;
          break;
        }
      benchmark::DoNotOptimize(found);
    }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(calls.size()));
}
BENCHMARK(BM_LinearScan)->Unit(benchmark::kMillisecond);

void BM_DeviceForMicE(benchmark::State& state) {
  const auto& devices = table();
  const uint8_t codes[][3] = {{'`', '_', '3'}, {'`', '(', '5'}, {']', 'x', '='}, {'>', 'x', 'y'}, {'`', 'x', 'y'}};
  size_t i = 0;
  for (auto _ : state) {
    // One look-up per iteration, taking the five codes in turn, so the reported time is an average
    // over them.
    const auto& c = codes[i++ % 5];
    benchmark::DoNotOptimize(devices.deviceForMicE(c[0], c[1], c[2]));
  }
}
BENCHMARK(BM_DeviceForMicE);

void BM_Load(benchmark::State& state) {
  const auto file = std::filesystem::path(QEL_TEST_DATA_DIR) / "aprs/tocalls.dense.json";
  // Calls load() itself, not table(), whose static would read the file only once; freeing the
  // loaded table is timed too.
  for (auto _ : state) benchmark::DoNotOptimize(QelAprsDevices::load(file));
}
BENCHMARK(BM_Load)->Unit(benchmark::kMicrosecond);

}  // namespace device_table_bench

BENCHMARK_MAIN();
