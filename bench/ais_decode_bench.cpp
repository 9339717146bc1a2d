// AIS intake on one core: received lines through the assembler (tag block, checksum, multi-part
// assembly, de-armouring) into decoded messages. The mix is a receiver's typical one: mostly
// class A and B position reports, with two-part static reports among them.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/ais_lines.h"
#include "feeds/ais/decoders/ais_assembler.h"

namespace {

using bench_ais::BitWriter;
using bench_ais::sentence;

std::vector<std::string> makeLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < 1000; ++i) {
    BitWriter w;
    const bool classB = i % 3 == 0;
    w.put(classB ? 18 : 1, 6);
    w.put(0, 2);
    w.put(211000000 + i, 30);
    if (classB) {
      w.put(0, 8);  // regional reserve
    } else {
      w.put(i % 16, 4);       // navigation status
      w.put(i % 127 - 63, 8);  // rate of turn
    }
    w.put(i % 1023, 10);
    w.put(1, 1);
    w.put(-12345678 + i * 1000, 28);
    w.put(31234567 - i * 1000, 27);
    w.put(i * 3 % 3600, 12);
    w.put(i % 360, 9);
    w.put(i % 60, 6);
    // Class A: manoeuvre, spare, RAIM and the 19-bit radio status; class B: spare, seven flags
    // and the 20-bit radio status. Both reports are 168 bits long.
    w.put(0, classB ? 29 : 25);
    int fill = 0;
    lines.push_back(sentence(w.armoured(fill), fill, 1, 1, ""));
    if (i % 10 == 0) {
      BitWriter s;
      s.put(5, 6);
      s.put(0, 2);
      s.put(244000000 + i, 30);
      for (int b = 38; b < 424; ++b) s.bits.push_back(static_cast<uint8_t>((b * 7 + i) % 3 == 0));
      const std::string payload = s.armoured(fill);
      lines.push_back(sentence(payload.substr(0, 60), 0, 2, 1, std::to_string(i % 10)));
      lines.push_back(sentence(payload.substr(60), fill, 2, 2, std::to_string(i % 10)));
    }
  }
  return lines;
}

void BM_AisSentences(benchmark::State& state) {
  const auto lines = makeLines();
  QelAisAssembler assembler;
  QelDate now = QelDate::fromUnixSeconds(1700000000);
  int64_t messages = 0;
  for (auto _ : state) {
    for (const auto& line : lines) {
      auto result = assembler.process(line, now);
      messages += std::holds_alternative<QelAisMessage>(result);
      benchmark::DoNotOptimize(result);
    }
    now = now + 1;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
  // Messages decoded per pass over the lines: all 1100 of them (1000 reports, 100 static reports).
  state.counters["messages"] = benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AisSentences);

}  // namespace
BENCHMARK_MAIN();
