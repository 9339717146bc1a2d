#pragma once
// Cuts the bytes of a byte source into text lines for a line-based decoder. Lines are cut inside
// the source's data handler, on the source's own thread, and handed to `onLine` there, in order,
// one at a time: while the decoder is busy the source reads nothing more (see data_reader.h). A
// decoder that hands its values over in runs is told when a chunk's lines are all cut, so that
// no value waits for bytes that may be long in coming.
//
// Every receiver feed reads through a 2 MiB limit with UTF-8; the APRS-IS client through 64 KiB
// with ISO Latin-1. See QelLineBuffer for the cutting rules. An unterminated last line is dropped
// when the source's stream ends (a reconnecting source's connection closed) as at stop().

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "sources/data_reader.h"
#include "sources/decoders/line_buffer.h"

class QelLineReader {
 public:
  using Decoding = QelLineBuffer::Decoding;
  using LineHandler = QelLineBuffer::LineHandler;
  using ChunkEndHandler = std::function<void()>;

  // Holds `reader` for its lifetime. Nothing runs until start(). `onChunkEnd`, when given, is
  // called on the source's thread after the lines of each chunk.
  QelLineReader(std::shared_ptr<QelDataReader> reader, int64_t maxBufferedBytes, Decoding decoding,
                LineHandler onLine, ChunkEndHandler onChunkEnd = {});
  // Stops the byte source when still running.
  ~QelLineReader();

  QelLineReader(const QelLineReader&) = delete;
  QelLineReader& operator=(const QelLineReader&) = delete;

  // Installs the cutting handler on the byte source and starts it. May be called again after
  // stop(); a second call while running installs the handler again and starts the source again
  // (which a byte source takes as a no-op while it runs).
  void start();
  // Stops the byte source (so no line follows once this returns) and drops an unterminated last
  // line. Safe to call from inside `onLine`.
  void stop();

  const std::shared_ptr<QelDataReader>& reader() const { return reader_; }

 private:
  struct Cutter;

  std::shared_ptr<QelDataReader> reader_;
  std::shared_ptr<Cutter> cutter_;
  std::mutex mutex_;  // guards `running_` against start() and stop() from two threads
  bool running_ = false;
};
