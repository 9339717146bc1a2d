// Parsing and writing speed of QelJsonValue against nlohmann::json on the two shapes the app
// meets: short decoder lines (readsb-style aircraft records) and a large GeoJSON document.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "common/json_value.h"

namespace json_bench {

// 64 distinct aircraft lines of about 600 bytes.
const std::vector<std::string>& aircraftLines() {
  // Built once, on the first call, and shared by the line benchmarks, so they all work on the same
  // bytes.
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> out;
    const char* types[] = {"B738", "A320", "B77W", "E75L", "A21N", "B789", "CRJ9", "A359"};
    const char* airlines[] = {"UAL", "DAL", "AAL", "SWA", "ASA", "JBU", "SKW", "FFT"};
    for (int i = 0; i < 64; ++i) {
      char line[1024];
      const double lat = 37.61234 + i * 0.0137;
      const double lon = -122.38765 + i * 0.0211;
      // The pieces of the raw literal join without line breaks, so each record is a single line.
      // For i = 0 it has hex a1b2c3 and flight "UAL100  ", padded to eight characters; for i = 63
      // hex a2a332 and flight "FFT2431 ". The arguments must keep the order of the format's
      // fields, as the compiler may not notice two swapped numbers of the same type.
      std::snprintf(
          line, sizeof line,
          R"({"hex":"a%05x","type":"adsb_icao","flight":"%s%-5d","r":"N%dAB","t":"%s",)"
          R"("alt_baro":%d,"alt_geom":%d,"gs":%.1f,"ias":%d,"tas":%d,"mach":%.3f,)"
          R"("track":%.2f,"roll":%.1f,"mag_heading":%.1f,"baro_rate":%d,"squawk":"%04d",)"
          R"("emergency":"none","category":"A3","nav_qnh":%.1f,"nav_altitude_mcp":%d,)"
          R"("nav_heading":%.1f,"lat":%.5f,"lon":%.5f,"nic":8,"rc":186,"seen_pos":%.1f,)"
          R"("version":2,"nic_baro":1,"nac_p":9,"nac_v":1,"sil":3,"sil_type":"perhour",)"
          R"("gva":2,"sda":2,"alert":0,"spi":0,"mlat":[],"tisb":[],"messages":%d,)"
          R"("seen":%.1f,"rssi":%.1f})",
          0x1b2c3 + i * 977, airlines[i % 8], 100 + i * 37, 10000 + i * 131, types[i % 8],
          3000 + i * 500, 3100 + i * 510, 180.0 + i * 4.7, 150 + i * 3, 190 + i * 5,
          0.3 + i * 0.0081, (i * 5.625), -0.2 + (i % 5) * 0.3, i * 5.5, -1024 + i * 64,
          1000 + i * 13 % 7000, 1013.6 - (i % 9) * 0.8, 3008 + i * 500, i * 5.6, lat, lon,
          0.1 + (i % 10) * 0.3, 1000 + i * 4111, (i % 7) * 0.1, -30.0 + i * 0.25);
      out.emplace_back(line);
    }
    return out;
  }();
  return lines;
}

// The size of one pass over the texts; the benchmarks multiply it by their iterations.
int64_t totalSize(const std::vector<std::string>& texts) {
  int64_t n = 0;
  for (const auto& t : texts) n += static_cast<int64_t>(t.size());
  return n;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// text, which geoJson() skips because it finds no features in it.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The features of the country files joined into one FeatureCollection of about 5 MB.
const std::string& geoJson() {
  static const std::string text = [] {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(QEL_TEST_DATA_DIR "/basemap/Countries"))
      files.push_back(e.path());
    // Directory iteration has no defined order; sorting makes the same document on every run.
    std::sort(files.begin(), files.end());
    std::vector<std::string> features;
    for (const auto& f : files) {
      const std::string content = readFile(f);
      // Finds the array by text, without parsing, so the key must be written exactly like this,
      // with no space after the colon. The last `]` of the file is taken as the end of the array.
      const size_t open = content.find("\"features\":[");
      const size_t close = content.rfind(']');
      if (open == std::string::npos || close == std::string::npos) continue;
      // 12 is the length of `"features":[`. In `{"features":[A]}` the key starts at 1 and the last
      // bracket is at 14, so one character is taken from 13: A.
      std::string inner = content.substr(open + 12, close - open - 12);
      inner.erase(0, inner.find_first_not_of("\n "));
      // If nothing but blanks was left, the line above has emptied the text; here npos + 1 wraps
      // to 0, which is harmless on an empty string.
      inner.erase(inner.find_last_not_of("\n ") + 1);
      if (!inner.empty()) features.push_back(std::move(inner));
    }
    std::string out = "{\"type\":\"FeatureCollection\",\"features\":[\n";
    bool first = true;
    // Goes through the files again and again until the size is reached, so features repeat.
    // Without the check for an empty list the loop would never end when no file had features.
    while (out.size() < 5'000'000 && !features.empty()) {
      for (const auto& f : features) {
        if (!first) out += ",\n";
        // Declared outside both loops, so a comma also separates the last piece of one pass from
        // the first of the next.
        first = false;
        out += f;
        // Checked after a whole piece is added: the document stays valid JSON and runs over the
        // limit by at most one file's features and the closing brackets.
        if (out.size() >= 5'000'000) break;
      }
    }
    out += "\n]}";
    return out;
  }();
  return text;
}

}  // namespace json_bench

// One iteration parses all 64 lines. Each result is dropped at once, so the time includes freeing
// it, here and in the other parse benchmarks.
static void BM_ParseLines_Qel(benchmark::State& state) {
  const auto& lines = json_bench::aircraftLines();
  for (auto _ : state)
    for (const auto& line : lines) benchmark::DoNotOptimize(QelJsonValue::parse(line));
  state.SetBytesProcessed(state.iterations() * json_bench::totalSize(lines));
}
BENCHMARK(BM_ParseLines_Qel);

// `ordered_json` keeps the keys of an object in the order of the text, while plain `json` holds
// them in a sorted map; the two are measured apart because that changes the cost of building
// objects.
static void BM_ParseLines_NlohmannOrdered(benchmark::State& state) {
  const auto& lines = json_bench::aircraftLines();
  for (auto _ : state)
    for (const auto& line : lines) benchmark::DoNotOptimize(nlohmann::ordered_json::parse(line));
  state.SetBytesProcessed(state.iterations() * json_bench::totalSize(lines));
}
BENCHMARK(BM_ParseLines_NlohmannOrdered);

static void BM_ParseLines_Nlohmann(benchmark::State& state) {
  const auto& lines = json_bench::aircraftLines();
  for (auto _ : state)
    for (const auto& line : lines) benchmark::DoNotOptimize(nlohmann::json::parse(line));
  state.SetBytesProcessed(state.iterations() * json_bench::totalSize(lines));
}
BENCHMARK(BM_ParseLines_Nlohmann);

static void BM_WriteLines_Qel(benchmark::State& state) {
  std::vector<QelJsonValue> values;
  // Parsed before the timed loop, so only the writing counts. The result is dereferenced
  // unchecked, so every line has to parse.
  for (const auto& line : json_bench::aircraftLines()) values.push_back(*QelJsonValue::parse(line));
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const auto& value : values) {
      std::string text = value.jsonText();
      // Counted from the text written, not from the source line, as a writer may format numbers
      // differently and give another length.
      bytes += static_cast<int64_t>(text.size());
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WriteLines_Qel);

static void BM_WriteLines_NlohmannOrdered(benchmark::State& state) {
  std::vector<nlohmann::ordered_json> values;
  for (const auto& line : json_bench::aircraftLines())
    values.push_back(nlohmann::ordered_json::parse(line));
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const auto& value : values) {
      std::string text = value.dump();
      bytes += static_cast<int64_t>(text.size());
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WriteLines_NlohmannOrdered);

static void BM_ParseGeoJson_Qel(benchmark::State& state) {
  // Fetched before the loop, so reading and joining the files is not timed.
  const std::string& text = json_bench::geoJson();
  for (auto _ : state) benchmark::DoNotOptimize(QelJsonValue::parse(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseGeoJson_Qel)->Unit(benchmark::kMillisecond);

static void BM_ParseGeoJson_NlohmannOrdered(benchmark::State& state) {
  const std::string& text = json_bench::geoJson();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::ordered_json::parse(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseGeoJson_NlohmannOrdered)->Unit(benchmark::kMillisecond);

static void BM_ParseGeoJson_Nlohmann(benchmark::State& state) {
  const std::string& text = json_bench::geoJson();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseGeoJson_Nlohmann)->Unit(benchmark::kMillisecond);

static void BM_WriteGeoJson_Qel(benchmark::State& state) {
  // Holds its own value, not a reference, because the parse result is a temporary that ends with
  // this statement.
  const auto value = *QelJsonValue::parse(json_bench::geoJson());
  int64_t bytes = 0;
  for (auto _ : state) {
    std::string text = value.jsonText();
    bytes += static_cast<int64_t>(text.size());
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WriteGeoJson_Qel)->Unit(benchmark::kMillisecond);

static void BM_WriteGeoJson_NlohmannOrdered(benchmark::State& state) {
  const auto value = nlohmann::ordered_json::parse(json_bench::geoJson());
  int64_t bytes = 0;
  // Each iteration writes into a new string, so the time includes allocating and growing about 5
  // MB of output.
  for (auto _ : state) {
    std::string text = value.dump();
    bytes += static_cast<int64_t>(text.size());
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WriteGeoJson_NlohmannOrdered)->Unit(benchmark::kMillisecond);

static void BM_WriteGeoJson_Nlohmann(benchmark::State& state) {
  // The sorted map writes the keys in alphabetical order, so the output can differ from the source
  // in key order as well as in spacing.
  const auto value = nlohmann::json::parse(json_bench::geoJson());
  int64_t bytes = 0;
  for (auto _ : state) {
    std::string text = value.dump();
    bytes += static_cast<int64_t>(text.size());
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WriteGeoJson_Nlohmann)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
