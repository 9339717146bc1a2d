// The history recorder under sustained mixed traffic, in 30 s batches as the facade hands them
// over: 600 aircraft reporting twice a second, 300 ships every ten seconds with their vessel
// record, 200 APRS stations once a minute with their station record, datalink messages, and raw
// receiver lines. One iteration is one batch (item handling and the whole transaction, sealing
// every tenth minute), timed on one core. Reported: reports handled per second, the slowest
// batch, and the file's size per simulated day.
//
// Besides, a busy sky across a ten-minute seal: 5,000 aircraft reporting ten times a second, in
// batches of one second (the inbox's 50,000 items, as the facade hands them over at that rate).
// Reported: the longest batch (the longest the recorder holds intake back) and the longest of
// those that sealed, the rows the journal held at the boundary, the batches that sealed them and
// the rows of the ended window still in the journal at the end (none once the seal is done); the
// feed's seconds the seal took and its positions a second; the bytes written to storage per
// position sealed beyond what intake writes meanwhile, beside the bytes intake writes per kept
// position and the chunks' bytes per position.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/bytes_written.h"
#include "history/history_recorder.h"

namespace history_recorder_bench {

constexpr int kAircraft = 600;
constexpr int kShips = 300;
constexpr int kStations = 200;
constexpr int64_t kBatch = 30000;
constexpr int64_t kStart = 1710072000000;  // 2024-03-10 12:00 UTC

const QelUuid& adsbConfig() {
  static const QelUuid id = *QelUuid::parse("11111111-2222-3333-4444-555555555555");
  return id;
}
const QelUuid& aisConfig() {
  static const QelUuid id = *QelUuid::parse("21111111-2222-3333-4444-555555555555");
  return id;
}
const QelUuid& aprsConfig() {
  static const QelUuid id = *QelUuid::parse("31111111-2222-3333-4444-555555555555");
  return id;
}
const QelUuid& acarsConfig() {
  static const QelUuid id = *QelUuid::parse("41111111-2222-3333-4444-555555555555");
  return id;
}

std::vector<QelHistorySource> sources() {
  std::vector<QelHistorySource> out;
  const std::pair<const QelUuid*, const char*> list[] = {
      {&adsbConfig(), "adsbTcp"}, {&aisConfig(), "aisTcp"}, {&aprsConfig(), "aprsTcp"}, {&acarsConfig(), "acarsTcp"}};
  for (const auto& [id, type] : list) {
    QelHistorySource s;
    s.configId = id->text();
    s.type = type;
    s.name = type;
    s.host = "192.0.2.10";
    out.push_back(s);
  }
  return out;
}

struct Mover {
  double lat, lon, heading, knots;
  int64_t altitude;
};

// A deterministic traffic generator; movers drift on straight lines with small wobbles.
class Traffic {
 public:
  Traffic() : random_(42) {
    std::uniform_real_distribution<double> lat(50.0, 56.0), lon(-10.0, 2.0), heading(0, 360);
    for (int i = 0; i < kAircraft; ++i)
      aircraft_.push_back({lat(random_), lon(random_), heading(random_), 420, 30000});
    for (int i = 0; i < kShips; ++i) ships_.push_back({lat(random_), lon(random_), heading(random_), 12, 0});
    for (int i = 0; i < kStations; ++i) stations_.push_back({lat(random_), lon(random_), heading(random_), 30, 0});
    vessel_.name = "ATLANTIC CARRIER";
    vessel_.callsign = "EIAB4";
    vessel_.imo = 9321483;
    vessel_.shipType = 70;
    vessel_.destination = "DUBLIN";
    station_.comment = "Mobile station with a fairly long comment";
    station_.deviceModel = "Kenwood TH-D74";
  }

  std::vector<QelHistoryItem> batch(int64_t start, int64_t& reports) {
    std::vector<QelHistoryItem> items;
    items.reserve(40000);
    std::normal_distribution<double> wobble(0, 0.00008);
    for (int step = 0; step < 60; ++step) {  // aircraft at 2 Hz
      const int64_t t = start + step * 500;
      for (int i = 0; i < kAircraft; ++i) {
        Mover& m = aircraft_[i];
        move(m, 0.5);
        if (step % 20 == 0) m.heading += wobble(random_) * 20000;
        items.emplace_back(report(adsbConfig(), QelTrackKind::aircraft, "adsb", hex(i), t + i % 500, m, wobble));
      }
      if (step % 3 == 0) {
        for (int i = step * 30; i < step * 30 + 90 && i < 2000; ++i) {
          std::string line = "*8D" + hex(i % kAircraft) + "58B9865D4C9A3BBA2D5C8E3;";
          items.emplace_back(QelHistoryRawLine{adsbConfig(), QelDate::fromUnixMillis(t + i),
                                               std::vector<uint8_t>(line.begin(), line.end())});
        }
      }
    }
    for (int round = 0; round < 3; ++round) {  // ships every 10 s
      for (int i = 0; i < kShips; ++i) {
        Mover& m = ships_[i];
        move(m, 10);
        const int64_t t = start + round * 10000 + i * 13;
        QelHistoryReport r = report(aisConfig(), QelTrackKind::vessel, "ais", std::to_string(235000000 + i), t, m, wobble);
        r.partial = vesselPartial_;
        items.emplace_back(std::move(r));
        std::string line = "!AIVDM,1,1,,B,13u?etPv2;0n:dDPwUM1U1Cb069D,0*23";
        items.emplace_back(QelHistoryRawLine{aisConfig(), QelDate::fromUnixMillis(t), std::vector<uint8_t>(line.begin(), line.end())});
      }
    }
    for (int i = (start / kBatch) % 2 * 100; i < kStations; i += 2) {  // stations once a minute
      Mover& m = stations_[i];
      move(m, 60);
      const int64_t t = start + i * 97;
      QelHistoryReport r = report(aprsConfig(), QelTrackKind::station, "aprs", "EI" + std::to_string(i) + "ABC-9", t, m, wobble);
      r.partial = stationPartial_;
      items.emplace_back(std::move(r));
      std::string line = "EI" + std::to_string(i) + "ABC-9>APK004,WIDE1-1,qAR,EI2GR:!5320.12N/00615.25W>Mobile station";
      items.emplace_back(QelHistoryRawLine{aprsConfig(), QelDate::fromUnixMillis(t), std::vector<uint8_t>(line.begin(), line.end())});
    }
    for (int i = 0; i < 40; ++i) {  // datalink messages
      auto e = std::make_shared<QelHistoryEvent>();
      e->time = QelDate::fromUnixMillis(start + i * 700);
      e->type = QelHistoryEventType::acars;
      e->configId = acarsConfig();
      e->sender = hex((i * 37) % kAircraft);
      e->kind = QelTrackKind::aircraft;
      e->subject = "EIN" + std::to_string(i);
      e->summary = "H1 position report";
      e->text = "POSN53204W006152,EIKN,123456,350,EGLL,125959,M52,27045";
      const std::string json =
          "{\"timestamp\":1710072000.1,\"station_id\":\"EI-ACARS\",\"channel\":2,\"freq\":131.725,"
          "\"level\":-21.4,\"error\":0,\"mode\":\"2\",\"label\":\"H1\",\"block_id\":\"5\",\"ack\":false,"
          "\"tail\":\"EI-DVM\",\"flight\":\"FR1234\",\"msgno\":\"D01A\",\"text\":\"POSN53204W006152,EIKN,"
          "123456,350,EGLL,125959,M52,27045,1234567890\",\"end\":true}";
      e->payload = std::vector<uint8_t>(json.begin(), json.end());
      e->payloadIsJSON = true;
      items.emplace_back(std::shared_ptr<const QelHistoryEvent>(e));
    }
    reports = kAircraft * 60 + kShips * 3 + kStations / 2;
    return items;
  }

 private:
  static std::string hex(int i) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "4CA%03X", i);
    return buffer;
  }
  static void move(Mover& m, double seconds) {
    const double metres = m.knots * 0.514444 * seconds;
    const double h = m.heading * M_PI / 180;
    m.lat += std::cos(h) * metres / 111195.0;
    m.lon += std::sin(h) * metres / (111195.0 * std::cos(m.lat * M_PI / 180));
  }
  QelHistoryReport report(const QelUuid& config, QelTrackKind kind, const char* feed, std::string sender,
                          int64_t t, const Mover& m, std::normal_distribution<double>& wobble) {
    QelHistoryReport r;
    r.configId = config;
    r.kind = kind;
    r.feed = feed;
    r.sender = std::move(sender);
    r.time = QelDate::fromUnixMillis(t);
    QelHistoryPosition p;
    p.latitude = m.lat + wobble(random_);
    p.longitude = m.lon + wobble(random_);
    if (m.altitude) p.altitude = m.altitude;
    p.speed = static_cast<int64_t>(m.knots);
    p.heading = static_cast<int64_t>(std::fmod(m.heading + 360, 360));
    r.position = p;
    return r;
  }

  std::mt19937 random_;
  std::vector<Mover> aircraft_, ships_, stations_;
  QelVessel vessel_;
  QelStation station_;
  std::shared_ptr<const QelHistoryPartial> vesselPartial_ =
      std::make_shared<const QelHistoryPartial>(QelHistoryPartial{QelHistoryExtra{vessel_, {}, {}, {}, {}}});
  std::shared_ptr<const QelHistoryPartial> stationPartial_ =
      std::make_shared<const QelHistoryPartial>(QelHistoryPartial{QelHistoryExtra{{}, station_, {}, {}, {}}});
};

int64_t count(const QelHistoryRecorder& recorder, const std::string& sql) {
  return recorder.database() ? recorder.database()->scalarInt64(sql).value_or(0) : 0;
}

int64_t folderBytes(const std::filesystem::path& folder) {
  int64_t total = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.is_regular_file(error)) total += static_cast<int64_t>(entry.file_size(error));
  return total;
}

void BM_SustainedRecording(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "qel-history-bench-XXXXXX").string();
  const std::filesystem::path root = mkdtemp(pattern.data());
  const std::filesystem::path folder = root / "History";
  double slowest = 0;
  int64_t totalReports = 0, batches = 0;
  {
    QelHistoryRecorder recorder(folder, "bench",
                                [](const std::filesystem::path&) { return std::optional<int64_t>(int64_t{1} << 40); },
                                QelHistoryCalendar::fixedOffset(0));
    recorder.open(sources(), kStart);
    Traffic traffic;
    int64_t now = kStart;
    for (auto _ : state) {
      state.PauseTiming();
      int64_t reports = 0;
      auto items = traffic.batch(now, reports);
      now += kBatch;
      state.ResumeTiming();
      const auto started = std::chrono::steady_clock::now();
      // Handed over as the facade hands over what it took from the inbox: a copy of 50,000 items
      // would be timed as if it were the recorder's.
      recorder.record(std::move(items), now, false);
      slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
      totalReports += reports;
      batches += 1;
    }
    recorder.finish({}, now + 1000);
  }
  const double simulatedDays = static_cast<double>(batches) * kBatch / 86400000.0;
  state.counters["reports_per_s"] = benchmark::Counter(static_cast<double>(totalReports), benchmark::Counter::kIsRate);
  state.counters["slowest_batch_s"] = slowest;
  state.counters["MB_per_day"] = static_cast<double>(folderBytes(folder)) / 1e6 / simulatedDays;
  std::error_code error;
  std::filesystem::remove_all(root, error);
}

// Two simulated hours: 240 batches, twelve sealing slots, two hour roll-ups.
BENCHMARK(BM_SustainedRecording)->Iterations(240)->Unit(benchmark::kMillisecond);

// 5,000 aircraft at 10 Hz, each flying a circle at 420 kt: turning 4 degrees a second, the
// recorder keeps about one position in two seconds of each (1.7 million in ten minutes), as of a
// busy real sky. Zig-zagging instead (north-east and north-west at every report of its own), each
// keeps every position: 30 million rows in ten minutes, a journal of a gigabyte and more, as the
// application's file held at 50,000 lines a second.
class BusySky {
 public:
  static constexpr int kAircraft = 5000;
  static constexpr int kRate = 10;
  static constexpr double kTurn = 4.0;

  explicit BusySky(bool zigzag = false) : random_(7), zigzag_(zigzag) {
    std::uniform_real_distribution<double> lat(44.0, 56.0), lon(-10.0, 12.0), heading(0, 360);
    for (int i = 0; i < kAircraft; ++i)
      aircraft_.push_back({lat(random_), lon(random_), heading(random_), 420, 30000 + i % 1000});
  }

  // One second of reports from `start` on.
  std::vector<QelHistoryItem> second(int64_t start) {
    std::vector<QelHistoryItem> items;
    items.reserve(kAircraft * kRate);
    std::normal_distribution<double> wobble(0, 0.00002);
    for (int step = 0; step < kRate; ++step) {
      const int64_t t = start + step * (1000 / kRate);
      for (int i = 0; i < kAircraft; ++i) {
        Mover& m = aircraft_[i];
        m.heading = zigzag_ ? (step % 2 == 0 ? 45.0 : 315.0) : std::fmod(m.heading + kTurn / kRate, 360);
        const double metres = m.knots * 0.514444 / kRate;
        const double h = m.heading * M_PI / 180;
        m.lat += std::cos(h) * metres / 111195.0;
        m.lon += std::sin(h) * metres / (111195.0 * std::cos(m.lat * M_PI / 180));
        QelHistoryReport r;
        r.configId = adsbConfig();
        r.kind = QelTrackKind::aircraft;
        r.feed = "adsb";
        char sender[8];
        std::snprintf(sender, sizeof sender, "4%05X", i);
        r.sender = sender;
        r.time = QelDate::fromUnixMillis(t + i % 97);
        QelHistoryPosition p;
        p.latitude = m.lat + wobble(random_);
        p.longitude = m.lon + wobble(random_);
        p.altitude = m.altitude;
        p.speed = static_cast<int64_t>(m.knots);
        p.heading = static_cast<int64_t>(m.heading);
        r.position = p;
        items.emplace_back(std::move(r));
      }
    }
    return items;
  }

 private:
  std::mt19937 random_;
  bool zigzag_ = false;
  std::vector<Mover> aircraft_;
};

void BM_SealUnderFiftyThousandReportsASecond(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "qel-history-bench-XXXXXX").string();
  const std::filesystem::path root = mkdtemp(pattern.data());
  double longest = 0, longestSealing = 0;
  int64_t journalAtBoundary = 0, dueAtBoundary = 0, sealingBatches = 0, reports = 0;
  int64_t sealSeconds = 0, writtenBeforeWindow = -1, writtenAtBoundary = -1, writtenAtSealEnd = -1;
  double chunkBytes = 0, chunkPositions = 0;
  int64_t journaledBefore = 0;
  {
    QelHistoryRecorder recorder(root / "History", "bench",
                                [](const std::filesystem::path&) { return std::optional<int64_t>(int64_t{1} << 40); },
                                QelHistoryCalendar::fixedOffset(0));
    // The recorder's clock runs in real time within a batch and is a second on at the next one,
    // as when the facade hands the inbox over once a second: the time between the batches is
    // what the feed leaves the recorder, as in the application.
    const auto realStart = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point batchBegan = realStart, clockAtBatch = realStart;
    recorder.steadyNow = [&] { return clockAtBatch + (std::chrono::steady_clock::now() - batchBegan); };
    recorder.open(sources(), kStart);
    // Argument 1: the sky whose every position is kept.
    BusySky sky(state.range(0) == 1);
    const int64_t boundary = kStart + 600000;
    int64_t now = kStart;
    bool sealing = false;
    for (auto _ : state) {
      state.PauseTiming();
      auto items = sky.second(now);
      const auto taken = static_cast<int64_t>(items.size());
      now += 1000;
      if (now == boundary - 60000) writtenBeforeWindow = qelBytesWritten();
      if (now == boundary) {
        journalAtBoundary = count(recorder, "SELECT count(*) FROM position_tail");
        dueAtBoundary = count(recorder, "SELECT count(*) FROM position_tail WHERE seal <= " + std::to_string(boundary));
        writtenAtBoundary = qelBytesWritten();
        sealing = true;
      }
      clockAtBatch = realStart + std::chrono::milliseconds(now - kStart);
      batchBegan = std::chrono::steady_clock::now();
      state.ResumeTiming();
      const auto started = std::chrono::steady_clock::now();
      recorder.record(std::move(items), now, false);
      const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      longest = std::max(longest, took);
      if (recorder.batchWriter().lastBatchStats().chunks > 0) {
        sealingBatches += 1;
        longestSealing = std::max(longestSealing, took);
      }
      reports += taken;
      if (now > boundary - 60000 && now <= boundary) journaledBefore += recorder.batchWriter().lastBatchStats().journaled;
      if (sealing) {
        sealSeconds += 1;
        state.PauseTiming();
        if (count(recorder, "SELECT count(*) FROM position_tail WHERE seal <= " + std::to_string(boundary)) == 0) {
          sealing = false;
          writtenAtSealEnd = qelBytesWritten();
          chunkBytes = static_cast<double>(count(recorder, "SELECT sum(length(points) + ifnull(length(extras), 0)) FROM track_chunk"));
          chunkPositions = static_cast<double>(count(recorder, "SELECT sum(n) FROM track_chunk"));
        }
        state.ResumeTiming();
      }
    }
    state.counters["journal_rows_at_seal"] = static_cast<double>(journalAtBoundary);
    state.counters["rows_left_after"] = static_cast<double>(count(recorder, "SELECT count(*) FROM position_tail WHERE seal <= " + std::to_string(boundary)));
    recorder.finish({}, now + 1000);
  }
  state.counters["reports_per_s"] = benchmark::Counter(static_cast<double>(reports), benchmark::Counter::kIsRate);
  state.counters["longest_batch_s"] = longest;
  state.counters["longest_sealing_batch_s"] = longestSealing;
  state.counters["sealing_batches"] = static_cast<double>(sealingBatches);
  if (writtenAtSealEnd >= 0) {
    // The seal's pace in the feed's seconds, and what it wrote beyond what the intake's batches
    // write in as many seconds (measured over the minute before the boundary).
    const double positions = static_cast<double>(dueAtBoundary);
    const double seconds = static_cast<double>(sealSeconds);
    const double intakePerSecond = static_cast<double>(writtenAtBoundary - writtenBeforeWindow) / 60.0;
    const double sealBytes = static_cast<double>(writtenAtSealEnd - writtenAtBoundary) - intakePerSecond * seconds;
    state.counters["seal_seconds"] = seconds;
    state.counters["sealed_positions_per_s"] = positions / seconds;
    state.counters["intake_bytes_per_position"] = intakePerSecond * 60.0 / static_cast<double>(std::max<int64_t>(journaledBefore, 1));
    state.counters["seal_bytes_per_position"] = sealBytes / positions;
    state.counters["chunk_bytes_per_position"] = chunkPositions > 0 ? chunkBytes / chunkPositions : 0;
  }
  std::error_code error;
  std::filesystem::remove_all(root, error);
}

// A quit after ten minutes of the busy sky whose final batch had no time to seal (its first
// group aside): the next start seals the journal left, 1.7 million rows, in its steps. Reported:
// the steps' positions a second, and the bytes they write to storage per position (with the
// checkpoint at the quit after them of what is still in the log).
void BM_StepsAfterAQuitInABusySky(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "qel-history-bench-XXXXXX").string();
  const std::filesystem::path root = mkdtemp(pattern.data());
  const auto probe = [](const std::filesystem::path&) { return std::optional<int64_t>(int64_t{1} << 40); };
  int64_t now = kStart;
  {
    QelHistoryRecorder recorder(root / "History", "bench", probe, QelHistoryCalendar::fixedOffset(0));
    recorder.open(sources(), kStart);
    BusySky sky;
    for (int second = 0; second < 590; ++second) {
      now += 1000;
      recorder.record(sky.second(now - 1000), now, false);
    }
    recorder.closingSealTime = std::chrono::milliseconds(0);
    recorder.finish({}, now + 1000);
  }
  double positions = 0, seconds = 0, bytes = 0;
  for (auto _ : state) {
    QelHistoryRecorder recorder(root / "History", "bench", probe, QelHistoryCalendar::fixedOffset(0));
    recorder.open(sources(), now + 60000);
    positions = static_cast<double>(count(recorder, "SELECT count(*) FROM position_tail"));
    const int64_t before = qelBytesWritten();
    const auto started = std::chrono::steady_clock::now();
    while (recorder.sealLeftoverStep()) {
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // With the checkpoint of what is still in the log.
    recorder.finish({}, now + 61000);
    bytes = static_cast<double>(qelBytesWritten() - before);
  }
  state.counters["positions"] = positions;
  state.counters["positions_per_s"] = positions / seconds;
  state.counters["bytes_per_position"] = bytes / positions;
  std::error_code error;
  std::filesystem::remove_all(root, error);
}
BENCHMARK(BM_StepsAfterAQuitInABusySky)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ten minutes and fifty seconds: the first seal and the batches it goes on in; with argument 1 a
// gigabyte's journal, thirteen minutes: the seal of its 30 million rows takes longer.
BENCHMARK(BM_SealUnderFiftyThousandReportsASecond)->Arg(0)->Iterations(650)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SealUnderFiftyThousandReportsASecond)->Arg(1)->Iterations(780)->Unit(benchmark::kMillisecond);

}  // namespace history_recorder_bench

BENCHMARK_MAIN();
