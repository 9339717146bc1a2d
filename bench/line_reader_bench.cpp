// Line cutting on its own, and bytes per second from a loopback TCP peer through the TCP reader
// into the line reader.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sources/decoders/line_buffer.h"
#include "sources/line_reader.h"
#include "sources/tcp_reader.h"

namespace line_reader_bench {

// About `total` bytes of whole 200-byte lines (199 characters and a line feed) that look like feed
// JSON.
std::string feedLines(size_t total) {
  std::string line = R"({"hex":"a1b2c3","flight":"TST123  ","alt_baro":37000,"gs":451.2,"track":87.1,)"
                     R"("lat":47.123456,"lon":8.654321,"seen":0.1,"rssi":-21.3,"messages":1234})";
  line.resize(199, ' ');
  line += '\n';
  std::string bytes;
  bytes.reserve(total + line.size());
  while (bytes.size() + line.size() <= total) bytes += line;
  return bytes;
}

// Cutting 100 MB of 200-byte lines that arrive in chunks of random sizes (1 byte to 64 KiB).
void lineCutting(benchmark::State& state) {
  const std::string bytes = feedLines(100'000'000);
  std::vector<std::string_view> chunks;
  std::mt19937 random(42);
  std::uniform_int_distribution<size_t> size(1, 65'536);
  for (size_t at = 0; at < bytes.size();) {
    const size_t n = std::min(size(random), bytes.size() - at);
    chunks.emplace_back(bytes.data() + at, n);
    at += n;
  }
  size_t lines = 0, characters = 0;
  QelLineBuffer buffer(QelLineBuffer::kFeedLimit, QelLineBuffer::Decoding::utf8,
                       [&](std::string_view line) {
                         ++lines;
                         characters += line.size();
                       });
  for (auto _ : state) {
    for (std::string_view chunk : chunks) buffer.ingest(chunk);
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  state.counters["lines"] = double(lines) / double(state.iterations());
  benchmark::DoNotOptimize(characters);
}
BENCHMARK(lineCutting)->Unit(benchmark::kMillisecond);

// A plain blocking TCP peer on 127.0.0.1 that sends `bytes` to the first connection and closes.
class Peer {
 public:
  explicit Peer(const std::string& bytes) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
    ::listen(listener_, 1);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, &bytes] {
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      for (size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::send(connection, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) break;
        at += size_t(n);
      }
      ::close(connection);
    });
  }
  ~Peer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

// Bytes per second from the peer, through the TCP reader's thread, cut into lines there.
void tcpIntoLineReader(benchmark::State& state) {
  const std::string bytes = feedLines(size_t(state.range(0)));
  for (auto _ : state) {
    Peer peer(bytes);
    std::mutex mutex;
    std::condition_variable done;
    std::atomic<size_t> received{0};  // bytes of lines cut, line feeds included
    auto reader = std::make_shared<QelTcpReader>("127.0.0.1", peer.port());
    QelLineReader lines(reader, QelLineBuffer::kFeedLimit, QelLineBuffer::Decoding::utf8,
                        [&](std::string_view line) {
                          received += line.size() + 1;
                          if (received == bytes.size()) {
                            std::lock_guard lock(mutex);
                            done.notify_all();
                          }
                        });
    lines.start();
    {
      std::unique_lock lock(mutex);
      done.wait(lock, [&] { return received == bytes.size(); });
    }
    lines.stop();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(tcpIntoLineReader)->Arg(256 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace line_reader_bench

int main(int argc, char** argv) {
  // The TCP reader's thread runs a Qt event loop, which wants an application object.
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
