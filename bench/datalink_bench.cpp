// The datalink road on one core: decoding a receiver's mixed lines (60 % VDL2 link frames, 30 %
// ACARS text, 10 % ADS-C and CPDLC application trees), filing 40,000 messages of 400 aircraft in
// the store, and the Messages panel's once-a-second work over that store: the reload (copy and
// sort), the filters with and without a search, the sections and the header count.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/json_touch.h"
#include "feeds/datalink/decoders/datalink_decoder.h"
#include "model/records/datalink_store.h"
#include "tests/feeds/datalink_lines.h"
#include "ui/messages/messages_list.h"

namespace datalink_bench {

using namespace datalink_lines;

const QelDate kNow = QelDate::fromUnixSeconds(kHeardUnix);

std::string hex(int i) {
  char text[8];
  std::snprintf(text, sizeof text, "%06X", 0x400000 + i * 37);
  return text;
}

// `line` with every "4CA7B5" (and "4ca7b5") of it made the address of aircraft `i`.
std::string forAircraft(std::string line, int i) {
  const std::string address = hex(i);
  for (const char* from : {"4CA7B5", "4ca7b5"})
    for (size_t at = line.find(from); at != std::string::npos; at = line.find(from, at + 6)) line.replace(at, 6, address);
  return line;
}

// 100 lines in the mix of a busy VDL2 and ACARS receiver, each aircraft's own.
std::vector<std::string> mixedLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < 100; ++i) {
    const int slot = i % 10;
    if (slot < 6) lines.push_back(forAircraft(slot % 2 ? kVdl2ReceiveReady : kVdl2Xid, i));                 // link frames
    else if (slot < 9) lines.push_back(forAircraft(slot % 2 ? kVdl2AcarsDownlink : kAcarsFreeText, i));   // ACARS text
    else lines.push_back(forAircraft(i % 20 < 10 ? kAcarsAdsc : (i % 3 ? kAcarsCpdlcUplink : kVdl2AtnCpdlc), i));
  }
  return lines;
}

void BM_DecodeMixedLines(benchmark::State& state) {
  const auto lines = mixedLines();
  for (auto _ : state) {
    for (int i = 0; i < 100'000; ++i) {
      auto message = QelDatalinkDecoder::decodeJson(lines[size_t(i % 100)], kNow);
      benchmark::DoNotOptimize(message);
    }
  }
  state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_DecodeMixedLines)->Unit(benchmark::kMillisecond);

// The same lines through a value tree of the whole line, then the same mapping.
void BM_DecodeMixedLinesThroughTree(benchmark::State& state) {
  const auto lines = mixedLines();
  for (auto _ : state) {
    for (int i = 0; i < 100'000; ++i) {
      const std::string& line = lines[size_t(i % 100)];
      const auto tree = QelJsonValue::parse(line);
      const QelJsonValue* frame = tree->find("vdl2");
      auto message = frame && frame->isObject() ? QelDatalinkDecoder::decodeDumpvdl2(*tree, line, kNow)
                                                : QelDatalinkDecoder::decodeAcarsdec(*tree, line, kNow);
      benchmark::DoNotOptimize(message);
    }
  }
  state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_DecodeMixedLinesThroughTree)->Unit(benchmark::kMillisecond);

// The JSON layer alone: our cursor reading every value of the same lines, making nothing.
void BM_CursorTouchEveryValue(benchmark::State& state) {
  const auto lines = mixedLines();
  for (auto _ : state)
    for (int i = 0; i < 100'000; ++i) benchmark::DoNotOptimize(json_touch::touchLine(lines[size_t(i % 100)]));
  state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_CursorTouchEveryValue)->Unit(benchmark::kMillisecond);

#ifdef QEL_BENCH_SIMDJSON
// The yardsticks: simdjson On-Demand reading every value of the same lines, and simdjson's DOM
// parse of them alone; neither makes a message.
void BM_SimdjsonTouchEveryValue(benchmark::State& state) {
  const auto lines = simdjson_walk::padded(mixedLines());
  simdjson::ondemand::parser parser;
  for (auto _ : state)
    for (int i = 0; i < 100'000; ++i) benchmark::DoNotOptimize(simdjson_walk::touchLine(parser, lines[size_t(i % 100)]));
  state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_SimdjsonTouchEveryValue)->Unit(benchmark::kMillisecond);

void BM_SimdjsonDomParse(benchmark::State& state) {
  const auto lines = simdjson_walk::padded(mixedLines());
  simdjson::dom::parser parser;
  for (auto _ : state) {
    for (int i = 0; i < 100'000; ++i) {
      simdjson::dom::element element;
      if (parser.parse(lines[size_t(i % 100)]).get(element)) std::abort();
      benchmark::DoNotOptimize(element);
    }
  }
  state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_SimdjsonDomParse)->Unit(benchmark::kMillisecond);
#endif

// 40,000 decoded messages: 100 of each of 400 aircraft, a second apart, the newest now.
std::vector<QelDatalinkMessage> heardMessages() {
  const auto lines = mixedLines();
  std::vector<QelDatalinkMessage> messages;
  messages.reserve(40'000);
  for (int n = 0; n < 40'000; ++n) {
    const int aircraft = n % 400;
    auto m = QelDatalinkDecoder::decodeJson(forAircraft(lines[size_t(n % 100)], aircraft), kNow);
    m->received = kNow - double(40'000 - n) * 0.09;
    // Every message names its aircraft, so each lands under one of the 400 addresses.
    m->link = QelDatalinkMessage::Link::vdl2;
    m->source = QelDatalinkMessage::AvlcAddress{hex(aircraft), "Aircraft", std::nullopt};
    messages.push_back(std::move(*m));
  }
  return messages;
}

QelDatalinkStore filledStore(const std::vector<QelDatalinkMessage>& messages) {
  QelDatalinkStore store;
  for (const auto& m : messages) store.file(m, [](const std::string&) { return std::optional<std::string>(); });
  return store;
}

void BM_File40000Messages(benchmark::State& state) {
  const auto messages = heardMessages();
  for (auto _ : state) {
    auto store = filledStore(messages);
    benchmark::DoNotOptimize(store);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(messages.size()));
}
BENCHMARK(BM_File40000Messages)->Unit(benchmark::kMillisecond);

// The panel's work when it is shown: the first reload copies every message.
void BM_PanelFirstReloadSortFilterCount(benchmark::State& state) {
  const auto store = filledStore(heardMessages());
  QelMessagesList::Filters filters;
  for (auto _ : state) {
    QelMessagesList list;
    list.reload(store, kNow);
    const auto sections = list.sections(list.visible(filters));
    const QString subtitle = list.subtitle(3);
    benchmark::DoNotOptimize(sections);
    benchmark::DoNotOptimize(subtitle);
  }
}
BENCHMARK(BM_PanelFirstReloadSortFilterCount)->Unit(benchmark::kMillisecond);

// Every second after that: the messages it holds already are kept.
void BM_PanelReloadSortFilterCount(benchmark::State& state) {
  const auto store = filledStore(heardMessages());
  QelMessagesList list;
  list.reload(store, kNow);
  QelMessagesList::Filters filters;
  if (state.range(0) == 1) filters.query = QStringLiteral("evening");
  if (state.range(0) == 2) filters.query = QStringLiteral("\u00e9vening");
  for (auto _ : state) {
    list.reload(store, kNow);
    const auto sections = list.sections(list.visible(filters));
    const QString subtitle = list.subtitle(3);
    benchmark::DoNotOptimize(sections);
    benchmark::DoNotOptimize(subtitle);
  }
  state.SetLabel(state.range(0) == 0 ? "no search" : state.range(0) == 1 ? "search" : "non-ASCII search");
}
BENCHMARK(BM_PanelReloadSortFilterCount)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A search typed into a panel just shown: the first reload, then every listed message's search
// text made once.
void BM_PanelFirstReloadAndSearch(benchmark::State& state) {
  const auto store = filledStore(heardMessages());
  QelMessagesList::Filters filters;
  filters.query = QStringLiteral("evening");
  for (auto _ : state) {
    QelMessagesList list;
    list.reload(store, kNow);
    const auto sections = list.sections(list.visible(filters));
    benchmark::DoNotOptimize(sections);
  }
}
BENCHMARK(BM_PanelFirstReloadAndSearch)->Unit(benchmark::kMillisecond);

}  // namespace datalink_bench

BENCHMARK_MAIN();
