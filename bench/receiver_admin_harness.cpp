// Holds a receiver box's administration connection open, as a receiver page on screen does, with
// the application's own client against a box on 127.0.0.1, so a hostile box can be measured
// without a window: scripts/hostile-peer's "admin-malformed" mode runs it and watches its memory
// and main thread from outside. Not a benchmark: it runs until it is stopped (or for --seconds)
// and then prints the main thread's processor time, what reached it and the peak resident memory.
//
//   receiver_admin_harness --port 30100 [--seconds 60]

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

#include "common/decimal_text.h"
#include "receiver/receiver_admin_client.h"
#include "receiver/receiver_admin_key_store.h"
#include "world/deferred_task.h"

namespace receiver_admin_harness {

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// VmHWM in MB, from /proc/self/status.
double peakResidentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  return 0;
}

volatile std::sig_atomic_t stopRequested = 0;
void requestStop(int) { stopRequested = 1; }

}  // namespace receiver_admin_harness

int main(int argc, char** argv) {
  using namespace receiver_admin_harness;
  QCoreApplication application(argc, argv);
  long port = 0;
  double seconds = 0;  // 0: until stopped
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--port") == 0) port = std::strtol(argv[i + 1], nullptr, 10);
    else if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::strtod(argv[i + 1], nullptr);
  }
  if (port < 1 || port > 65535) {
    std::fprintf(stderr, "usage: receiver_admin_harness --port PORT [--seconds SECONDS]\n");
    return 2;
  }
  // SIGTERM and SIGINT end the run with its figures; the handler only sets a flag, looked at ten
  // times a second.
  std::signal(SIGTERM, requestStop);
  std::signal(SIGINT, requestStop);
  QTimer stopWatch;
  QObject::connect(&stopWatch, &QTimer::timeout, [] {
    if (stopRequested) QCoreApplication::quit();
  });
  stopWatch.start(100);

  QelDelayQueue delays;
  QelReceiverAdminClient client("tcp:127.0.0.1", "Harness", std::make_shared<QelReceiverAdminMemoryKeys>(),
                                QelReceiverAdminClient::tcpReaderFactory("127.0.0.1", port), delays);
  int64_t receiverChanges = 0;
  int64_t accessChanges = 0;
  QObject::connect(&client, &QelReceiverAdmin::receiverChanged, [&] { ++receiverChanges; });
  QObject::connect(&client, &QelReceiverAdmin::accessChanged, [&] { ++accessChanges; });
  if (seconds > 0) QTimer::singleShot(int(seconds * 1000), &application, &QCoreApplication::quit);

  const double beganCpu = threadSeconds();
  const double began = monotonicSeconds();
  client.beginUse();
  QCoreApplication::exec();
  const double cpu = threadSeconds() - beganCpu;
  const double wall = monotonicSeconds() - began;
  client.endUse();

  std::printf("main thread %s s of %s s (%s %%), greetings %lld, receiver changes %lld, access changes %lld, "
              "peak VmHWM %s MB\n",
              qelFixedDecimalText(cpu, 2).c_str(), qelFixedDecimalText(wall, 1).c_str(),
              qelFixedDecimalText(wall > 0 ? 100 * cpu / wall : 0, 1).c_str(), (long long)client.helloCount(),
              (long long)receiverChanges, (long long)accessChanges, qelFixedDecimalText(peakResidentMb(), 1).c_str());
  return 0;
}
