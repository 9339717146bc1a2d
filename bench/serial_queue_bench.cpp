// Cost of handing work to a serial queue and of walking a sequence asynchronously.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "common/async_iteration.h"
#include "common/executor.h"
#include "common/serial_queue.h"

namespace serial_queue_bench {

// Many small items posted from one thread, then one sync to wait for them.
void asyncThroughput(benchmark::State& state) {
  QelSerialQueue queue("bench");
  const int64_t batch = state.range(0);
  int64_t counter = 0;
  for (auto _ : state) {
    for (int64_t i = 0; i < batch; ++i) queue.async([&counter] { ++counter; });
    queue.sync([] {});
  }
  benchmark::DoNotOptimize(counter);
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(asyncThroughput)->Arg(1000);

// A round trip: the caller waits for the queue each time.
void syncRoundTrip(benchmark::State& state) {
  QelSerialQueue queue("bench");
  int value = 0;
  for (auto _ : state) value = queue.sync([&value] { return value + 1; });
  benchmark::DoNotOptimize(value);
}
BENCHMARK(syncRoundTrip);

// Per-element overhead of asyncMap with bodies that complete at once.
void asyncMapInline(benchmark::State& state) {
  std::vector<int> items(size_t(state.range(0)));
  for (size_t i = 0; i < items.size(); ++i) items[i] = int(i);
  QelAsyncContext context{std::make_shared<QelInlineExecutor>(), {}};
  for (auto _ : state) {
    size_t produced = 0;
    asyncMap<int>(context, items, [](int v, QelAsyncReply<int> reply) { reply(v * 2); },
                  [&produced](std::exception_ptr, std::vector<int> values) { produced = values.size(); });
    benchmark::DoNotOptimize(produced);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(asyncMapInline)->Arg(10000);

}  // namespace serial_queue_bench

BENCHMARK_MAIN();
