// The world decodes the stored source list on every read (it is not cached), so reading a typical
// list of sources must stay cheap. A list of 24 sources: receiver feeds and internet sources.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "sources/decoders/source_config_json.h"

namespace source_config_bench_detail {

std::vector<QelNetworkConfig> sampleList() {
  std::vector<QelNetworkConfig> list;
  for (int i = 0; i < 24; ++i) {
    QelNetworkConfig c;
    c.id = QelUuid::random();
    c.type = kQelNetworkConfigTypeAllCases[size_t(i) % kQelNetworkConfigTypeAllCases.size()];
    c.enabled = i % 3 != 0;
    c.name = "Receiver " + std::to_string(i);
    c.host = "192.168.1." + std::to_string(10 + i);
    c.port = 30000 + i;
    if (i % 2) c.peripheralId = QelUuid::random();
    if (const auto feed = qelNetworkConfigTypeInternetFeed(c.type))
      c.internet = QelInternetOptions::defaults(*feed);
    c.adminPort = 30100;
    list.push_back(std::move(c));
  }
  return list;
}

void BM_DecodeStoredList(benchmark::State& state) {
  const std::string text = *qelEncodeStoredSourceList(sampleList());
  for (auto _ : state) {
    auto list = qelDecodeStoredSourceList(text);
    benchmark::DoNotOptimize(list);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_DecodeStoredList);

void BM_EncodeStoredList(benchmark::State& state) {
  const auto list = sampleList();
  for (auto _ : state) {
    auto text = qelEncodeStoredSourceList(list);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_EncodeStoredList);

}  // namespace source_config_bench_detail

BENCHMARK_MAIN();
