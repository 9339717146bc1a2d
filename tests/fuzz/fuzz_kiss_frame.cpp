// KISS frame cutting over arbitrary bytes in arbitrary chunks, checked against a plain restatement
// of the rule over the whole stream: the bytes between two FENDs are a frame, unescaped, unless
// they pass the bound on an unfinished frame; bytes before the first FEND and frames past the
// bound are invalid. However the stream is cut, the same frames arrive in the same order, the
// invalid bytes joined are the same, and no frame is empty or longer than the bound.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "feeds/aprs/decoders/kiss_frame_cutter.h"

namespace fuzz_kiss_frame {

using Bytes = std::vector<uint8_t>;
using Cutter = QelKissFrameCutter;

Bytes unescaped(std::span<const uint8_t> escaped) {
  Bytes out;
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] != Cutter::kFesc) out.push_back(escaped[i]);
    else if (i + 1 == escaped.size()) out.push_back(Cutter::kFesc);
    else if (escaped[i + 1] == Cutter::kTfend) out.push_back(Cutter::kFend), ++i;
    else if (escaped[i + 1] == Cutter::kTfesc) out.push_back(Cutter::kFesc), ++i;
    else out.push_back(escaped[i]), out.push_back(escaped[i + 1]), ++i;
  }
  return out;
}

void reference(std::span<const uint8_t> stream, std::vector<Bytes>& frames, Bytes& invalid) {
  size_t start = 0;
  bool open = false;
  for (size_t i = 0; i <= stream.size(); ++i) {
    const bool end = i == stream.size();
    if (!end && stream[i] != Cutter::kFend) continue;
    const auto piece = stream.subspan(start, i - start);
    if (!open) {
      invalid.insert(invalid.end(), piece.begin(), piece.end());
    } else if (piece.size() > Cutter::kMaxUnfinishedBytes) {
      invalid.insert(invalid.end(), piece.begin(), piece.end());
    } else if (!end && !piece.empty()) {
      frames.push_back(unescaped(piece));
    }
    open = true;
    start = i + 1;
  }
}

}  // namespace fuzz_kiss_frame

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_kiss_frame;
  if (size < 1) return 0;
  // First byte: chunk-size seed; the rest: the stream.
  uint32_t seed = data[0] | 1u;
  const std::span<const uint8_t> stream(data + 1, size - 1);

  std::vector<Bytes> frames;
  Bytes invalid;
  Cutter cutter(
      [&](std::span<const uint8_t> frame) {
        if (frame.empty() || frame.size() > Cutter::kMaxUnfinishedBytes) __builtin_trap();
        frames.emplace_back(frame.begin(), frame.end());
      },
      [&](std::span<const uint8_t> bytes) {
        if (bytes.empty()) __builtin_trap();
        invalid.insert(invalid.end(), bytes.begin(), bytes.end());
      });
  for (size_t at = 0; at < stream.size();) {
    seed = seed * 1103515245u + 12345u;
    const size_t n = std::min<size_t>(1 + (seed >> 16) % 301, stream.size() - at);
    cutter.feed(std::string_view(reinterpret_cast<const char*>(stream.data() + at), n));
    at += n;
  }

  std::vector<Bytes> expectedFrames;
  Bytes expectedInvalid;
  reference(stream, expectedFrames, expectedInvalid);
  if (frames != expectedFrames) __builtin_trap();
  // The reference never reports an unfinished last frame within the bound; the cutter reports
  // one past the bound as soon as it passes, so the joined invalid bytes agree.
  if (invalid != expectedInvalid) __builtin_trap();
  return 0;
}
