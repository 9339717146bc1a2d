// LZFSE decode throughput, counted in decompressed bytes.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/lzfse.h"

namespace lzfse_bench_detail {

// A file that can't be opened gives an empty vector and no error, since the iterator then equals
// its end at once.
std::vector<uint8_t> readVector(const std::string& name) {
  std::ifstream in(std::string(QEL_TEST_VECTORS_DIR) + "/lzfse-vectors/" + name, std::ios::binary);
  // The buffer iterator takes the bytes as they are; a formatted stream iterator would skip those
  // that look like white space.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The file is read before timing starts. Each pass allocates and frees its own output vector, so
// that cost is included.
void decode(benchmark::State& state, const std::string& name) {
  const std::vector<uint8_t> compressed = readVector(name);
  size_t decodedSize = 0;
  for (auto _ : state) {
    std::vector<uint8_t> decoded = qelLzfseDecode(compressed);
    decodedSize = decoded.size();
    benchmark::DoNotOptimize(decoded.data());
  }
  // The input never changes, so the size from the last pass stands for all of them.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(decodedSize));
}

void BM_LzfseDecodeMixed1Mb(benchmark::State& state) { decode(state, "mixed-1mb.bin.lzfse"); }
void BM_LzfseDecodeTextLarge(benchmark::State& state) { decode(state, "text-large.txt.lzfse"); }
void BM_LzfseDecodeRepetitiveZeros(benchmark::State& state) {
  decode(state, "repetitive-zeros.bin.lzfse");
}

BENCHMARK(BM_LzfseDecodeMixed1Mb);
BENCHMARK(BM_LzfseDecodeTextLarge);
BENCHMARK(BM_LzfseDecodeRepetitiveZeros);

}  // namespace lzfse_bench_detail

BENCHMARK_MAIN();
