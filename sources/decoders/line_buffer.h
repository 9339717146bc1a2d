#pragma once
// Cuts a byte stream into text lines. Only a line feed ends a line; one carriage return right
// before it is dropped, any other carriage return stays in the line. Lines are handed on as UTF-8:
// bytes that are not valid in the chosen encoding become U+FFFD, so no text is ever lost.
//
// Memory is bounded: only the unterminated last line is kept between chunks, and when it grows past
// `maxBufferedBytes` it is cut back to its last `maxBufferedBytes / 2` bytes (a line that long
// loses its beginning; its tail is delivered once its line feed arrives). Complete lines of a chunk
// are handed on straight from the chunk, without copying, and are never dropped: the limit is
// applied as if every chunk were split just after each of its line feeds.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class QelLineBuffer {
 public:
  enum class Decoding { utf8, latin1 };
  // One line without its line feed, as UTF-8; the text is valid only during the call.
  using LineHandler = std::function<void(std::string_view line)>;

  // The limits the readers use: 2 MiB for the receiver feeds, 64 KiB for APRS-IS.
  static constexpr int64_t kFeedLimit = 2'097'152;
  static constexpr int64_t kAprsIsLimit = 65'536;

  // A limit below 2 is taken as 2, so that cutting back always keeps a byte.
  QelLineBuffer(int64_t maxBufferedBytes, Decoding decoding, LineHandler onLine);

  // Appends a chunk and delivers every line it completes, in order, each before the next is looked
  // for. The handler may call clear(): the rest of the chunk is then dropped.
  void ingest(std::string_view chunk);
  // Drops the unterminated last line; it is never delivered.
  void clear();

  size_t bufferedBytes() const { return buffer_.size(); }
  int64_t maxBufferedBytes() const { return max_; }
  Decoding decoding() const { return decoding_; }

 private:
  void deliver(std::string_view line);
  void appendBounded(std::string_view bytes);

  int64_t max_;
  Decoding decoding_;
  LineHandler onLine_;
  std::string buffer_;   // the unterminated last line
  std::string scratch_;  // a line re-encoded for delivery
  uint64_t clears_ = 0;  // tells ingest() that the handler cleared the buffer
};

// How many lines every line buffer of the process has re-encoded since it started because they
// were not valid UTF-8: a diagnostic (a feed that sends ASCII never adds to it).
uint64_t qelRepairedUtf8Lines() noexcept;

// Whether the bytes are well-formed UTF-8.
bool qelIsValidUtf8(std::string_view bytes) noexcept;
// Appends the bytes as UTF-8, each maximal malformed subsequence replaced by one U+FFFD.
void qelAppendRepairedUtf8(std::string& out, std::string_view bytes);
// The bytes as UTF-8 text, repaired as above (a copy as it stands when it is well-formed).
std::string qelRepairedUtf8(std::string_view bytes);
// Appends ISO Latin-1 bytes as UTF-8 (every byte is one character; this cannot fail).
void qelAppendLatin1AsUtf8(std::string& out, std::string_view bytes);
