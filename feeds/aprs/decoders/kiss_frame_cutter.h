#pragma once
// Cuts a KISS byte stream into frames, chunk by chunk: the bytes between two FENDs are one frame,
// unescaped (FESC TFEND -> 0xC0, FESC TFESC -> 0xDB, FESC and any other byte -> both bytes, a
// trailing FESC -> 0xDB). An escape split across chunks decodes as if the chunk were whole, since
// an unfinished frame is kept escaped until its closing FEND.
//
// Everything that cannot be a frame goes to the invalid handler as raw bytes: bytes before the
// first FEND (a stream joined mid-frame), a chunk without any FEND while no frame is open, and an
// unfinished frame that grows past kMaxUnfinishedBytes (a peer sending FEND and then endless bytes
// must not grow memory without bound; no AX.25 UI frame comes near it). After such a frame the
// cutter waits for the next FEND. Two adjacent FENDs give nothing.
//
// Plain C++, not thread-safe: one byte source's thread feeds it. The frame view passed to the
// frame handler is valid only during the call.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

class QelKissFrameCutter {
 public:
  static constexpr uint8_t kFend = 0xC0;
  static constexpr uint8_t kFesc = 0xDB;
  static constexpr uint8_t kTfend = 0xDC;
  static constexpr uint8_t kTfesc = 0xDD;
  static constexpr size_t kMaxUnfinishedBytes = 4096;

  using FrameHandler = std::function<void(std::span<const uint8_t> frame)>;
  using InvalidHandler = std::function<void(std::span<const uint8_t> bytes)>;

  QelKissFrameCutter(FrameHandler onFrame, InvalidHandler onInvalid);

  void feed(std::string_view chunk);
  // Forgets an unfinished frame; the next bytes are read as a fresh stream.
  void reset();

  static void unescape(std::span<const uint8_t> escaped, std::vector<uint8_t>& out);

 private:
  void finishFrame(std::span<const uint8_t> escaped);
  void reportInvalid(std::span<const uint8_t> bytes);

  FrameHandler onFrame_;
  InvalidHandler onInvalid_;
  bool inFrame_ = false;             // a FEND opened a frame that has not closed yet
  std::vector<uint8_t> unfinished_;  // its escaped bytes so far
  std::vector<uint8_t> frame_;       // reused for the unescaped frame
};
