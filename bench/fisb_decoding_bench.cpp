// FIS-B decoding as the FIS-B reader does it: 30,000 uplink lines full of grid blocks (NEXRAD,
// icing, turbulence and lightning runs and empty-block bitmaps) decoded line by line, and the
// text products (METAR, TAF, PIREP, winds aloft, NOTAM, SIGMET) parsed one report at a time.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "feeds/uat/decoders/fisb_text_decoder.h"
#include "feeds/uat/decoders/uat_uplink_decoder.h"
#include "tests/support/fisb_uplink_encoder.h"

namespace fisb_decoding_bench {

namespace enc = qel_fisb_encoder;
const QelDate kNow = QelDate::fromUnixSeconds(1700000000);
constexpr int kUplinks = 30000;

// One grid block frame; `i` varies the runs so no two lines are alike.
enc::Bytes gridFrame(int i) {
  // Four kinds of block take turns. In the two middle cases the run bytes stay the same and only
  // the block header changes with `i`.
  switch (i % 4) {
    case 0: {
      enc::Bytes runs;
      int bins = 0;
      for (int r = 0; bins < 128; ++r) {
        // Runs are 1 to 16 bins long, and the last is cut so that the block holds exactly 128.
        const int count = std::min(1 + (i + r * 7) % 16, 128 - bins);
        // The length less one goes above the three low bits, which hold the value. For i = 0 the
        // first runs are 1, 8 and 15 bins with values 0, 1 and 2, giving bytes 0x00, 0x39 and
        // 0x72.
        runs.push_back(uint8_t((count - 1) << 3 | ((i + r) & 7)));
        bins += count;
      }
      return enc::frame(0, enc::apdu(63, enc::concat({enc::blockHeader(true, 0, 1000 + i), runs})));
    }
    case 1:
      return enc::frame(0, enc::apdu(70, enc::concat({enc::blockHeader(true, i % 8, 2000 + i), {63, 2, 63, 3}})));
    case 2:
      return enc::frame(0, enc::apdu(90, enc::concat({enc::blockHeader(true, i % 8, 3000 + i), {0xE1, 100, 0xE2, 26}})));
    default:
      return enc::frame(0, enc::apdu(64, enc::concat({enc::blockHeader(false, 0, 4000 + i), {0x53, 0xAA, 0x0F, 0xF0}})));
  }
}

std::vector<std::string> gridLines() {
  std::vector<std::string> lines;
  lines.reserve(kUplinks);
  for (int u = 0; u < kUplinks; ++u) {
    std::vector<enc::Bytes> frames;
    // The budget starts with 8 bytes spent, before any frame is added.
    size_t used = 8;
    for (int f = 0;; ++f) {
      enc::Bytes frame = gridFrame(u * 31 + f);
      // The loop's only way out: the frame that would pass 432 bytes is discarded, not carried
      // over to the next line.
      if (used + frame.size() > 432) break;
      used += frame.size();
      frames.push_back(std::move(frame));
    }
    lines.push_back(enc::line(enc::message(enc::stationHeader(), frames), ";rs=1;rssi=-20.5;t=1700000000.5"));
  }
  return lines;
}

void BM_GridUplinkLines(benchmark::State& state) {
  // The library may call this function several times while it settles the iteration count; the
  // static keeps the lines from being built again each time.
  static const std::vector<std::string> lines = gridLines();
  int64_t blocks = 0;
  for (auto _ : state) {
    // Reset on every pass, so the counter shows the frames of one pass over the lines, not a total
    // that grows with the iteration count.
    blocks = 0;
    for (const auto& line : lines) {
      const auto uplink = QelUatUplinkDecoder::decodeLine(line, kNow);
      // The result is read without a check, so every line gridLines() builds must decode.
      blocks += int64_t(uplink->frames.size());
      benchmark::DoNotOptimize(uplink);
    }
  }
  state.counters["blocks"] = double(blocks);
  state.SetItemsProcessed(state.iterations() * kUplinks);
}
BENCHMARK(BM_GridUplinkLines)->Unit(benchmark::kMillisecond);

void BM_TextReports(benchmark::State& state) {
  using T = QelFisbTextDecoder;
  const std::vector<std::string> metars = {
      "METAR KSEA 121753Z AUTO 27015G25KT 250V310 1 1/2SM R16L/2400FT -RA BR FEW015 BKN030CB M05/M07 A2992 RMK "
      "AO2 SLP132 T10501072=",
      "SPECI KPDX 121812Z 18010KT 10SM FEW030 SCT050 BKN250 12/04 A3001 RMK AO2 T01220044"};
  const std::string taf =
      "TAF AMD KSEA 121730Z 1218/1324 18010KT P6SM SKC\n FM121800 20015G25KT 5SM -SHRA BKN020\n PROB30 TEMPO "
      "1318/1320 TSRA BECMG 1320/1322 VRB03KT";
  const std::string pirep =
      "PIREP SEA 121915Z SEA UA /OV SEA090010/TM 1915/FL080/TP BE20/SK BKN020/OVC040/TA M05/TB MOD/RM ICE";
  const std::string winds =
      "WINDS SEA 121200Z  3000 6000 9000 12000 18000 24000 30000\n2710 2725+05 2835-01 2947-07 2962-19 7319 731960";
  const std::string notam = "NOTAM-D ZSE 121200Z !SUAW 05/010 ZSE AIRSPACE OLYMPIC MOA ACT 100-180 2405121300-2405122100";
  const std::string sigmet = "WS SFOS 121445 SIGMET NOVEMBER 2 UPDT 3 FOR SEV TURB VALID UNTIL 121900\nFROM SEA TO PDX";
  int64_t reports = 0;
  for (auto _ : state) {
    for (const auto& metar : metars) benchmark::DoNotOptimize(T::parseMetar(metar, kNow));
    benchmark::DoNotOptimize(T::parseTaf(taf, kNow));
    benchmark::DoNotOptimize(T::parsePirep(pirep, kNow));
    benchmark::DoNotOptimize(T::parseWindsAloft(winds, 13, kNow));
    benchmark::DoNotOptimize(T::parseNotam(notam));
    benchmark::DoNotOptimize(T::parseAdvisory(sigmet, kNow));
    // Two METARs and one each of the five other reports. The count runs over all iterations, so it
    // is passed on below without multiplying by them.
    reports += 7;
  }
  state.SetItemsProcessed(reports);
}
BENCHMARK(BM_TextReports);

}  // namespace fisb_decoding_bench

BENCHMARK_MAIN();
