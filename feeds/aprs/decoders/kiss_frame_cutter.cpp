/*
 * Splits a byte stream that arrives in arbitrary chunks into frames. feed() goes from one FEND to
 * the next; a frame that lies within one chunk goes to finishFrame as a view of that chunk, while
 * one that crosses chunks gathers in unfinished_ first. finishFrame unescapes into frame_ and
 * calls the frame handler. inFrame_ and unfinished_ carry the state from one call to the next.
 */
#include "feeds/aprs/decoders/kiss_frame_cutter.h"

#include <cstring>
#include <utility>

QelKissFrameCutter::QelKissFrameCutter(FrameHandler onFrame, InvalidHandler onInvalid)
    : onFrame_(std::move(onFrame)), onInvalid_(std::move(onInvalid)) {}

void QelKissFrameCutter::reset() {
  inFrame_ = false;
  unfinished_.clear();
}

void QelKissFrameCutter::unescape(std::span<const uint8_t> escaped, std::vector<uint8_t>& out) {
  out.clear();
  out.reserve(escaped.size());
  for (size_t i = 0; i < escaped.size(); ++i) {
    const uint8_t byte = escaped[i];
    if (byte != kFesc) {
      out.push_back(byte);
      continue;
    }
    if (i + 1 == escaped.size()) {
      out.push_back(kFesc);
      break;
    }
    const uint8_t next = escaped[++i];
    if (next == kTfend) {
      out.push_back(kFend);
    } else if (next == kTfesc) {
      out.push_back(kFesc);
    } else {
      out.push_back(byte);
      out.push_back(next);
    }
  }
}

void QelKissFrameCutter::reportInvalid(std::span<const uint8_t> bytes) {
  // A stream that begins with a FEND has no bytes before it, so empty runs are dropped here
  // instead of at each caller.
  if (onInvalid_ && !bytes.empty()) onInvalid_(bytes);
}

void QelKissFrameCutter::finishFrame(std::span<const uint8_t> escaped) {
  if (escaped.empty()) return;
  unescape(escaped, frame_);
  if (onFrame_) onFrame_(frame_);
}

void QelKissFrameCutter::feed(std::string_view chunk) {
  const auto* data = reinterpret_cast<const uint8_t*>(chunk.data());
  size_t at = 0;
  const size_t size = chunk.size();
  while (at < size) {
    const void* found = std::memchr(data + at, kFend, size - at);
    const size_t fend = found ? static_cast<size_t>(static_cast<const uint8_t*>(found) - data) : size;
    if (!inFrame_) {
      // Bytes outside any frame: a stream joined mid-frame, or the rest of an endless frame.
      reportInvalid({data + at, fend - at});
      if (!found) return;
      inFrame_ = true;
      at = fend + 1;
      continue;
    }
    if (!found) {
      unfinished_.insert(unfinished_.end(), data + at, data + size);
      // The limit counts escaped bytes: 4096 are still held, 4097 are reported and dropped.
      if (unfinished_.size() > kMaxUnfinishedBytes) {
        reportInvalid(unfinished_);
        unfinished_.clear();
        inFrame_ = false;  // resynchronise at the next FEND
      }
      return;
    }
    if (unfinished_.empty()) {
      // The whole frame is in this chunk: no copy.
      if (fend - at <= kMaxUnfinishedBytes) finishFrame({data + at, fend - at});
      else reportInvalid({data + at, fend - at});
    } else {
      unfinished_.insert(unfinished_.end(), data + at, data + fend);
      if (unfinished_.size() <= kMaxUnfinishedBytes) finishFrame(unfinished_);
      else reportInvalid(unfinished_);
      // Cleared only after the call, as unescape and the invalid handler read from this buffer.
      unfinished_.clear();
    }
    // The closing FEND opens the next frame.
    at = fend + 1;
  }
}
