// Decodes arbitrary bytes as an LZFSE stream: a fault must be a QelLzfseError, never a crash or a
// read outside the input.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/lzfse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    // A few crafted blocks may legitimately expand to many megabytes; the limit keeps the runs
    // fast without hiding any path.
    const std::vector<uint8_t> out = qelLzfseDecode(std::span(data, size), size_t(64) << 20);
    if (out.size() > (size_t(64) << 20)) __builtin_trap();
  } catch (const QelLzfseError&) {
  }
  return 0;
}
