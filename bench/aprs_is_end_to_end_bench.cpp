// An APRS-IS source over loopback, end to end: a scripted server that answers the login and then
// sends 2,000 TNC2 lines a second (positions with comments, status reports, objects and messages
// of 800 stations around the filter's centre), through the real APRS-IS client (TCP reader,
// Latin-1 line reader, decoder), the hand-over to the main thread, the world's APRS handler,
// ingestion, the history inbox (the history is open and records) and the once-a-second
// publication. Reports how busy the main thread was (its CPU time over the run's wall time) and
// the largest number of values waiting in the hand-over, sampled every millisecond; goal: under
// 25 % busy, no growth of the queue.
//
// The run lasts 60 s; shorten it with --run_seconds=N (before the benchmark's own flags).

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "common/qt/location_service.h"
#include "common/qt/settings.h"
#include "history/qt/history.h"
#include "world/world.h"

namespace aprs_is_end_to_end_bench {

int runSeconds = 60;

// The server: one connection; it reads the login line, answers with a verified logresp, then
// sends `linesPerSecond` lines paced in 10 ms slices. A blocked send (the client stopped reading)
// holds the pace back, so the lines sent tell whether the world kept up.
class AprsIsServer {
 public:
  AprsIsServer(int stations, int linesPerSecond) : stations_(stations), linesPerSecond_(linesPerSecond) {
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
  ~AprsIsServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }

  uint16_t port() const { return port_; }
  int64_t sent() const { return sent_; }
  bool loggedIn() const { return loggedIn_; }

  // Waits for the client and its login, then sends for `seconds`.
  void run(double seconds) {
    thread_ = std::thread([this, seconds] {
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      std::string login;
      char byte = 0;
      while (!login.ends_with("\r\n") && ::recv(connection, &byte, 1, 0) == 1) login.push_back(byte);
      loggedIn_ = login.starts_with("user ");
      const std::string answer = "# logresp N0CALL verified, server BENCH\r\n";
      ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);

      const auto start = std::chrono::steady_clock::now();
      const auto end = start + std::chrono::duration<double>(seconds);
      const int slice = linesPerSecond_ / 100;
      std::string chunk;
      char line[256];
      for (int64_t step = 0; !stop_; ++step) {
        const auto due = start + std::chrono::milliseconds(10 * step);
        if (due >= end) break;
        std::this_thread::sleep_until(due);
        chunk.clear();
        for (int i = 0; i < slice; ++i) {
          const int64_t n = sent_ + i;
          const int station = int(n % stations_);
          const int lap = int(n / stations_);
          const double latitude = 47.5 + (station / 40) * 0.05 + lap * 0.0002;
          const double longitude = 10.5 + (station % 40) * 0.025;
          const int minutesLat = int((latitude - 47) * 60 * 100);
          const int minutesLon = int((longitude - 10) * 60 * 100);
          int length = 0;
          switch ((station + lap) % 20) {
            case 0:
              length = std::snprintf(line, sizeof line,
                                     "DB%04d>APRS,TCPIP*,qAC,T2BENCH:>Listening on 144.800 MHz \xB0\r\n",
                                     station);
              break;
            case 1:
              length = std::snprintf(line, sizeof line,
                                     "DB%04d>APRS,TCPIP*,qAC,T2BENCH:;OBJ%06d*111111z47%02d.%02dN/010%02d.%02dE-Meeting\r\n",
                                     station, station, minutesLat / 100, minutesLat % 100,
                                     minutesLon / 100, minutesLon % 100);
              break;
            case 2:
              length = std::snprintf(line, sizeof line,
                                     "DB%04d>APRS,TCPIP*,qAC,T2BENCH::DB%04d   :Hello number %lld{%d\r\n",
                                     station, (station + 1) % stations_, static_cast<long long>(n),
                                     int(n % 1000));
              break;
            default:
              length = std::snprintf(line, sizeof line,
                                     "DB%04d>APDR16,WIDE1-1,WIDE2-1,qAR,DB0IGT:=47%02d.%02dN/010%02d.%02dE>%03d/%03d/A=%06dMobile station %d\r\n",
                                     station, minutesLat / 100, minutesLat % 100, minutesLon / 100,
                                     minutesLon % 100, station % 360, 20 + station % 80, 1500 + station,
                                     station);
              break;
          }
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
  const int stations_;
  const int linesPerSecond_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> loggedIn_{false};
  std::atomic<int64_t> sent_{0};
};

// CPU time of the calling thread: for the main thread, the time it was busy.
double threadCpuSeconds() {
  timespec time{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
}

class NoLocationManager final : public QelLocationManager {
 public:
  void requestWhenInUseAuthorization() override {}
  void requestLocation() override {}
  void stopUpdatingLocation() override {}
  QelLocationAuthorization authorizationStatus() const override { return QelLocationAuthorization::denied; }
  void setDesiredAccuracy(double) override {}
};

void BM_AprsIsLinesEndToEnd(benchmark::State& state) {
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

    AprsIsServer server(int(state.range(1)), int(state.range(2)));
    QelWorld::Environment environment;
    environment.settings = &settings;
    environment.history = history.get();
    environment.conditions = std::make_shared<QelInternetConditions>();
    environment.loadsBaseMap = false;
    environment.makeLocationService = [](std::function<void(const QelLocation&)> handler) {
      return std::make_unique<QelLocationService>(std::make_unique<NoLocationManager>(), std::move(handler));
    };
    auto world = std::make_unique<QelWorld>(std::move(environment));
    QelNetworkConfig source;
    source.id = QelUuid::random();
    source.type = QelNetworkConfigType::aprsIs;
    source.enabled = true;
    source.name = "APRS-IS";
    source.host = "127.0.0.1";
    source.port = server.port();
    QelInternetOptions options = QelInternetOptions::defaults(QelInternetFeed::aprsIs);
    options.callsign = "N0CALL";
    options.radiusKm = 200;
    options.centre = QelInternetOptions::Centre::fixed(48, 11);
    source.internet = options;
    world->setSetting(QelWorldSettings::Key::internetSourcesEnabled, true);
    world->setNetworkConfigs({source});

    bool ready = false;
    world->setup([&] { ready = true; });
    while (!ready) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The pass that builds the reader runs after set-up's end.
    std::shared_ptr<QelReaderCallbacks> callbacks;
    while (!callbacks) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      const auto found = world->sourceSupervisor().readers().find(source.id);
      if (found != world->sourceSupervisor().readers().end()) callbacks = found->second.callbacks;
    }

    using Clock = std::chrono::steady_clock;
    std::atomic<bool> sampling{true};
    std::atomic<size_t> largest{0};
    std::thread sampler([&] {
      while (sampling) {
        const size_t pending = callbacks->pendingCount();
        if (pending > largest) largest = pending;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });

    const auto start = Clock::now();
    const double cpuAtStart = threadCpuSeconds();
    server.run(seconds);
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const double busy = threadCpuSeconds() - cpuAtStart;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const size_t pendingAtEnd = callbacks->pendingCount();
    sampling = false;
    sampler.join();

    state.counters["main_busy_fraction"] = busy / wall;
    state.counters["largest_handoff_queue"] = double(largest.load());
    state.counters["handoff_queue_at_end"] = double(pendingAtEnd);
    state.counters["lines_per_second_sent"] = double(server.sent()) / wall;
    state.counters["logged_in"] = server.loggedIn() ? 1 : 0;
    state.counters["tracks"] = double(world->trackStore().tracks().size());

    bool finished = false;
    world->terminate([&] { finished = true; });
    while (!finished) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    world.reset();
    history.reset();
  }
}

}  // namespace aprs_is_end_to_end_bench

int main(int argc, char** argv) {
  // --run_seconds=N shortens (or lengthens) the run; the benchmark's own flags follow.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--run_seconds=", 14) == 0) {
      aprs_is_end_to_end_bench::runSeconds = std::max(1, std::atoi(argv[i] + 14));
      continue;
    }
    argv[kept++] = argv[i];
  }
  argc = kept;
  QCoreApplication application(argc, argv);
  benchmark::RegisterBenchmark("BM_AprsIsLinesEndToEnd", aprs_is_end_to_end_bench::BM_AprsIsLinesEndToEnd)
      ->ArgNames({"seconds", "stations", "lines_per_second"})
      ->Args({aprs_is_end_to_end_bench::runSeconds, 800, 2000})
      ->Iterations(1)
      ->Unit(benchmark::kSecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
