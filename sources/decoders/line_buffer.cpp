#include "sources/decoders/line_buffer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace line_buffer_detail {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr uint64_t kHighBits = 0x8080808080808080ull;

std::atomic<uint64_t> repairedLines{0};

// The length of the run of ASCII bytes at the start of [p, end), eight bytes at a time.
inline size_t asciiPrefix(const unsigned char* p, const unsigned char* end) noexcept {
  const unsigned char* start = p;
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if (word & kHighBits) break;
    p += 8;
  }
  while (p < end && *p < 0x80) ++p;
  return size_t(p - start);
}

// The UTF-8 sequence that starts with the non-ASCII byte at `p`: its length when it is well
// formed, otherwise minus the length of its maximal malformed subpart (what one U+FFFD replaces).
inline int sequence(const unsigned char* p, const unsigned char* end) noexcept {
  const unsigned c = p[0];
  int need;
  unsigned lo = 0x80, hi = 0xBF;
  if (c < 0xC2) return -1;  // a continuation byte or an overlong two-byte lead
  if (c < 0xE0) {
    need = 1;
  } else if (c < 0xF0) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;       // overlong
    else if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c < 0xF5) {
    need = 3;
    if (c == 0xF0) lo = 0x90;       // overlong
    else if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return -1;
  }
  if (end - p < 2 || p[1] < lo || p[1] > hi) return -1;
  for (int i = 2; i <= need; ++i)
    if (end - p <= i || (p[i] & 0xC0) != 0x80) return -i;
  return need + 1;
}

inline const unsigned char* bytesOf(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace line_buffer_detail

uint64_t qelRepairedUtf8Lines() noexcept {
  return line_buffer_detail::repairedLines.load(std::memory_order_relaxed);
}

bool qelIsValidUtf8(std::string_view bytes) noexcept {
  namespace d = line_buffer_detail;
  const unsigned char* p = d::bytesOf(bytes);
  const unsigned char* end = p + bytes.size();
  while (p < end) {
    p += d::asciiPrefix(p, end);
    if (p == end) break;
    const int n = d::sequence(p, end);
    if (n < 0) return false;
    p += n;
  }
  return true;
}

std::string qelRepairedUtf8(std::string_view bytes) {
  if (qelIsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  qelAppendRepairedUtf8(out, bytes);
  return out;
}

void qelAppendRepairedUtf8(std::string& out, std::string_view bytes) {
  namespace d = line_buffer_detail;
  const unsigned char* p = d::bytesOf(bytes);
  const unsigned char* end = p + bytes.size();
  const unsigned char* run = p;
  while (p < end) {
    p += d::asciiPrefix(p, end);
    if (p == end) break;
    const int n = d::sequence(p, end);
    if (n > 0) {
      p += n;
      continue;
    }
    out.append(reinterpret_cast<const char*>(run), size_t(p - run));
    out.append(d::kReplacement);
    p += -n;
    run = p;
  }
  out.append(reinterpret_cast<const char*>(run), size_t(p - run));
}

void qelAppendLatin1AsUtf8(std::string& out, std::string_view bytes) {
  out.reserve(out.size() + bytes.size() * 2);
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

QelLineBuffer::QelLineBuffer(int64_t maxBufferedBytes, Decoding decoding, LineHandler onLine)
    : max_(std::max<int64_t>(maxBufferedBytes, 2)), decoding_(decoding), onLine_(std::move(onLine)) {}

void QelLineBuffer::clear() {
  buffer_.clear();
  ++clears_;
}

void QelLineBuffer::appendBounded(std::string_view bytes) {
  const size_t max = size_t(max_);
  if (buffer_.size() + bytes.size() <= max) {
    buffer_.append(bytes);
    return;
  }
  // Past the limit: keep the last half of the limit of what the buffer would hold.
  const size_t keep = max / 2;
  if (bytes.size() >= keep) {
    buffer_.assign(bytes.substr(bytes.size() - keep));
  } else {
    buffer_.erase(0, buffer_.size() - (keep - bytes.size()));
    buffer_.append(bytes);
  }
}

void QelLineBuffer::ingest(std::string_view chunk) {
  if (chunk.empty()) return;
  const uint64_t clears = clears_;
  const size_t keep = size_t(max_) / 2;  // bytes kept when the limit is passed, line feed included
  const char* p = chunk.data();
  const char* end = p + chunk.size();
  while (p < end) {
    const void* found = std::memchr(p, '\n', size_t(end - p));
    if (!found) {
      appendBounded(std::string_view(p, size_t(end - p)));
      return;
    }
    const char* lf = static_cast<const char*>(found);
    std::string_view piece(p, size_t(lf - p));
    p = lf + 1;
    if (buffer_.empty()) {
      // The common case: the whole line lies in this chunk and is delivered from it.
      if (piece.size() + 1 > size_t(max_)) piece = piece.substr(piece.size() - (keep - 1));
      deliver(piece);
    } else {
      if (buffer_.size() + piece.size() + 1 > size_t(max_)) {
        const size_t lineBytes = keep - 1;
        if (piece.size() >= lineBytes) {
          buffer_.assign(piece.substr(piece.size() - lineBytes));
        } else {
          buffer_.erase(0, buffer_.size() - (lineBytes - piece.size()));
          buffer_.append(piece);
        }
      } else {
        buffer_.append(piece);
      }
      // Swapped out so that the handler may clear (or the next line refill) the buffer.
      std::string line;
      line.swap(buffer_);
      deliver(line);
      if (clears_ == clears && buffer_.empty()) {
        line.clear();
        buffer_.swap(line);  // keeps the capacity for the next long line
      }
    }
    if (clears_ != clears) return;
  }
}

void QelLineBuffer::deliver(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!onLine_) return;
  if (decoding_ == Decoding::utf8) {
    if (qelIsValidUtf8(line)) {
      onLine_(line);
      return;
    }
    line_buffer_detail::repairedLines.fetch_add(1, std::memory_order_relaxed);
    scratch_.clear();
    qelAppendRepairedUtf8(scratch_, line);
  } else {
    const unsigned char* p = line_buffer_detail::bytesOf(line);
    if (line_buffer_detail::asciiPrefix(p, p + line.size()) == line.size()) {
      onLine_(line);
      return;
    }
    scratch_.clear();
    qelAppendLatin1AsUtf8(scratch_, line);
  }
  onLine_(scratch_);
}
