// A receiver box's readsb port over loopback, through the real TCP reader, the ADS-B line reader,
// the hand-over to the main thread, ingestion, the history inbox (the history is open and records)
// and the once-a-second publication: 1,000 aircraft at 5 lines a second each (5,000 lines/s), a
// busy sky of 5,000 aircraft at 4 lines a second each (20,000 lines/s), and that sky at 10 lines a
// second each (50,000 lines/s). Reports how busy the main thread was (its CPU time over the run's
// wall time), how busy the TCP reader's thread (which cuts and decodes the lines) and the history's
// recorder were, the share of the run the world's intake gate was closed (the history's inbox
// full) and the largest number of values waiting in the hand-over, sampled every millisecond;
// goals: under 15 % busy at 20,000 lines/s and under 50 % at 50,000, no growth of the queue. Also
// reports the process's resident memory when the world was ready (idle), at the end of the run and
// at its largest, sampled every 100 ms: the busy sky's goal is 400 MB resident after three minutes
// (--run_seconds=180). Each aircraft's reports zigzag across its path, so the live tracks and the
// history keep every position they are given: the most points a sky of this size can make them
// hold. Run one case at a time (--benchmark_filter) for memory figures, as an earlier case leaves
// the allocator's room behind.
//
// The run lasts 60 s; change it with --run_seconds=N (before the benchmark's own flags).

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "bench/process_memory.h"
#include "common/decimal_text.h"
#include "common/free_memory.h"
#include "common/qt/location_service.h"
#include "common/qt/settings.h"
#include "history/qt/history.h"
#include "world/world.h"

namespace {

int runSeconds = 60;

// A readsb line server: one connection, `linesPerSecond` lines of `aircraft` aircraft in turn,
// paced in 10 ms slices. A blocked send (the world stopped reading) holds the pace back, so the
// lines sent tell whether the world kept up.
class LineServer {
 public:
  LineServer(int aircraft, int linesPerSecond) : aircraft_(aircraft), linesPerSecond_(linesPerSecond) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~LineServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }

  uint16_t port() const { return port_; }
  int64_t sent() const { return sent_; }

  void run(double seconds) {
    thread_ = std::thread([this, seconds] {
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      const auto start = std::chrono::steady_clock::now();
      const auto end = start + std::chrono::duration<double>(seconds);
      const int slice = linesPerSecond_ / 100;
      const int aircraftCount = aircraft_;
      std::string chunk;
      char line[256];
      for (int64_t step = 0; !stop_; ++step) {
        const auto due = start + std::chrono::milliseconds(10 * step);
        if (due >= end) break;
        std::this_thread::sleep_until(due);
        chunk.clear();
        for (int i = 0; i < slice; ++i) {
          const int64_t n = sent_ + i;
          const int aircraft = int(n % aircraftCount);
          const double progress = double(n / aircraftCount) * 0.0005;
          // The QCoreApplication took the locale from the environment: printf's %f may write a comma.
          const std::string latitude = qelFixedDecimalText(45.0 + (aircraft / 40) * 0.2 + progress, 5);
          const std::string longitude =
              qelFixedDecimalText(5.0 + (aircraft % 40) * 0.25 + ((n / aircraftCount) % 2 ? 0.01 : -0.01), 5);
          const int length = std::snprintf(
              line, sizeof line,
              "{\"hex\":\"%06x\",\"flight\":\"TST%04d \",\"lat\":%s,\"lon\":%s,\"alt_baro\":%d,"
              "\"gs\":420,\"track\":%d,\"seen_pos\":0.1,\"seen\":0.1,\"rssi\":-12.5}\n",
              0x3c0000 + aircraft, aircraft, latitude.c_str(), longitude.c_str(), 20000 + aircraft * 10,
              aircraft % 360);
          chunk.append(line, size_t(length));
        }
        size_t offset = 0;
        while (offset < chunk.size() && !stop_) {
          const ssize_t written = ::send(connection, chunk.data() + offset, chunk.size() - offset, MSG_NOSIGNAL);
          if (written <= 0) break;
          offset += size_t(written);
        }
        sent_ += slice;
      }
      ::close(connection);
    });
  }

 private:
  const int aircraft_;
  const int linesPerSecond_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> sent_{0};
};

// CPU time of the calling thread: for the main thread, the time it was busy.
double threadCpuSeconds() {
  timespec time{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
}

// CPU seconds of this process's threads whose names start with `prefix` (Linux truncates a
// thread's name to 15 characters), from /proc/self/task/*/stat.
double threadsCpuSeconds(const std::string& prefix) {
  double seconds = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    std::ifstream statFile(task.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    // The fields after the name in parentheses: utime and stime are the 12th and 13th of them.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i)
      if (i >= 12) ticks += std::atof(field.c_str());
    seconds += ticks / double(::sysconf(_SC_CLK_TCK));
  }
  return seconds;
}

class NoLocationManager final : public QelLocationManager {
 public:
  void requestWhenInUseAuthorization() override {}
  void requestLocation() override {}
  void stopUpdatingLocation() override {}
  QelLocationAuthorization authorizationStatus() const override { return QelLocationAuthorization::denied; }
  void setDesiredAccuracy(double) override {}
};

void BM_ReadsbLinesEndToEnd(benchmark::State& state) {
  const double seconds = double(state.range(0));
  for (auto _ : state) {
    QTemporaryDir folder;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
      qputenv(name, folder.path().toUtf8());
    QelSettings settings(folder.filePath(QStringLiteral("Tolvane.conf")));
    QelHistory::Environment historyEnvironment;
    historyEnvironment.directory = folder.filePath(QStringLiteral("History")).toStdString();
    historyEnvironment.settings = &settings;
    auto history = std::make_unique<QelHistory>(std::move(historyEnvironment));

    LineServer server(int(state.range(1)), int(state.range(2)));
    QelWorld::Environment environment;
    environment.settings = &settings;
    environment.history = history.get();
    environment.conditions = std::make_shared<QelInternetConditions>();
    environment.loadsBaseMap = false;
    environment.makeLocationService = [](std::function<void(const QelLocation&)> handler) {
      return std::make_unique<QelLocationService>(std::make_unique<NoLocationManager>(), std::move(handler));
    };
    auto world = std::make_unique<QelWorld>(std::move(environment));
    QelNetworkConfig box;
    box.id = QelUuid::random();
    box.type = QelNetworkConfigType::adsbTcp;
    box.enabled = true;
    box.name = "Box";
    box.host = "127.0.0.1";
    box.port = server.port();
    world->setNetworkConfigs({box});

    bool ready = false;
    world->setup([&] { ready = true; });
    while (!ready) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The pass that builds the reader runs after set-up's end.
    std::shared_ptr<QelReaderCallbacks> callbacks;
    while (!callbacks) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      const auto found = world->sourceSupervisor().readers().find(box.id);
      if (found != world->sourceSupervisor().readers().end()) callbacks = found->second.callbacks;
    }

    using Clock = std::chrono::steady_clock;
    std::atomic<bool> sampling{true};
    std::atomic<size_t> largest{0};
    std::atomic<double> largestResident{0};
    std::atomic<int64_t> intakeClosedTicks{0}, ticks{0};
    const auto intake = world->sourceSupervisor().intake();
    const double idleResident = qelResidentBytes();
    std::thread sampler([&] {
      for (int tick = 0; sampling; ++tick) {
        const size_t pending = callbacks->pendingCount();
        if (pending > largest) largest = pending;
        ++ticks;
        if (!intake->isOpen()) ++intakeClosedTicks;
        if (tick % 100 == 0) largestResident = std::max(largestResident.load(), qelResidentBytes());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });

    const auto start = Clock::now();
    const double cpuAtStart = threadCpuSeconds();
    const double readerAtStart = threadsCpuSeconds("QelTcpReader");
    const double recorderAtStart = threadsCpuSeconds("QelHistory.reco");
    server.run(seconds);
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const double busy = threadCpuSeconds() - cpuAtStart;
    const double readerBusy = threadsCpuSeconds("QelTcpReader") - readerAtStart;
    const double recorderBusy = threadsCpuSeconds("QelHistory.reco") - recorderAtStart;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const size_t pendingAtEnd = callbacks->pendingCount();
    const double residentAtEnd = qelResidentBytes();
    sampling = false;
    sampler.join();

    state.counters["main_busy_fraction"] = busy / wall;
    state.counters["reader_busy_fraction"] = readerBusy / wall;
    state.counters["recorder_busy_fraction"] = recorderBusy / wall;
    state.counters["intake_closed_fraction"] = double(intakeClosedTicks.load()) / double(std::max<int64_t>(ticks, 1));
    state.counters["largest_handoff_queue"] = double(largest.load());
    state.counters["handoff_queue_at_end"] = double(pendingAtEnd);
    state.counters["lines_per_second_sent"] = double(server.sent()) / wall;
    state.counters["tracks"] = double(world->trackStore().tracks().size());
    state.counters["resident_idle_MB"] = idleResident / 1e6;
    state.counters["resident_end_MB"] = residentAtEnd / 1e6;
    state.counters["resident_peak_MB"] = std::max(largestResident.load(), residentAtEnd) / 1e6;

    bool finished = false;
    world->terminate([&] { finished = true; });
    while (!finished) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    world.reset();
    history.reset();
  }
}

}  // namespace

int main(int argc, char** argv) {
  // --run_seconds=N shortens (or lengthens) the run; the benchmark's own flags follow.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--run_seconds=", 14) == 0) {
      runSeconds = std::max(1, std::atoi(argv[i] + 14));
      continue;
    }
    argv[kept++] = argv[i];
  }
  argc = kept;
  // As the application sets it up.
  qelSetUpAllocator();
  QCoreApplication application(argc, argv);
  benchmark::RegisterBenchmark("BM_ReadsbLinesEndToEnd", BM_ReadsbLinesEndToEnd)
      ->ArgNames({"seconds", "aircraft", "lines_per_second"})
      ->Args({runSeconds, 1000, 5000})
      ->Args({runSeconds, 5000, 20000})
      ->Args({runSeconds, 5000, 50000})
      ->Iterations(1)
      ->Unit(benchmark::kSecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
