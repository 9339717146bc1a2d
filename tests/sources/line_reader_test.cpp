// Line cutting: the CR/LF rules, chunk boundaries, decoding and the buffer limit; the line reader
// over a byte source.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sources/decoders/line_buffer.h"
#include "sources/line_reader.h"
#include "tests/support/fake_data_reader.h"

namespace line_reader_test {

using Lines = std::vector<std::string>;
using Decoding = QelLineBuffer::Decoding;

// Cuts `chunks` with a fresh buffer; the lines, and what stays buffered.
struct Cut {
  Lines lines;
  size_t buffered = 0;
};

Cut cut(const std::vector<std::string>& chunks, Decoding decoding = Decoding::utf8,
        int64_t limit = QelLineBuffer::kFeedLimit) {
  Cut result;
  QelLineBuffer buffer(limit, decoding,
                       [&](std::string_view line) { result.lines.emplace_back(line); });
  for (const auto& chunk : chunks) buffer.ingest(chunk);
  result.buffered = buffer.bufferedBytes();
  return result;
}

struct CutCase {
  const char* name;
  std::string bytes;
  Lines lines;
  size_t buffered;
  Decoding decoding = Decoding::utf8;
};

const std::vector<CutCase>& cutCases() {
  static const std::vector<CutCase> cases = {
      {"crlf and lf", "one\r\ntwo\n", {"one", "two"}, 0},
      {"empty line kept", "a\n\nb\n", {"a", "", "b"}, 0},
      {"inner cr stays", "x\ry\n", {"x\ry"}, 0},
      {"only one cr removed", "z\r\r\n", {"z\r"}, 0},
      {"bare crlf", "\r\n", {""}, 0},
      {"bare cr ends nothing", "a\rb\r", {}, 4},
      {"tail waits", "done\npart", {"done"}, 4},
      {"invalid utf8 replaced", "a\xFF" "b\n", {"a\xEF\xBF\xBD" "b"}, 0},
      {"truncated sequence is one replacement", "\xE2\x82\n", {"\xEF\xBF\xBD"}, 0},
      {"valid utf8 kept", "caf\xC3\xA9\n", {"caf\xC3\xA9"}, 0},
      {"latin1 decoded", "caf\xE9\xFF\n", {"caf\xC3\xA9\xC3\xBF"}, 0, Decoding::latin1},
      {"latin1 ascii unchanged", "plain\r\n", {"plain"}, 0, Decoding::latin1},
  };
  return cases;
}

TEST(LineBuffer, CutsLinesTheSameWhereverChunksEnd) {
  for (const CutCase& c : cutCases()) {
    SCOPED_TRACE(c.name);
    const Cut whole = cut({c.bytes}, c.decoding);
    EXPECT_EQ(whole.lines, c.lines);
    EXPECT_EQ(whole.buffered, c.buffered);
    // Every split into two chunks (between CR and LF, inside a line, inside a UTF-8 sequence).
    for (size_t at = 0; at <= c.bytes.size(); ++at) {
      SCOPED_TRACE(at);
      EXPECT_EQ(cut({c.bytes.substr(0, at), c.bytes.substr(at)}, c.decoding).lines, c.lines);
    }
    std::vector<std::string> bytewise;
    for (char ch : c.bytes) bytewise.emplace_back(1, ch);
    EXPECT_EQ(cut(bytewise, c.decoding).lines, c.lines);
  }
}

// A stream whose every byte tells its position, to check which bytes survive a cut.
std::string patterned(size_t from, size_t count) {
  std::string bytes(count, 'a');
  for (size_t i = 0; i < count; ++i) bytes[i] = char('a' + (from + i) % 26);
  return bytes;
}

TEST(LineBuffer, StreamWithoutLineFeedIsCutBackToHalfTheLimit) {
  Lines lines;
  QelLineBuffer buffer(QelLineBuffer::kFeedLimit, Decoding::utf8,
                       [&](std::string_view line) { lines.emplace_back(line); });
  const size_t chunk = 65'536;
  size_t fed = 0;
  size_t largest = 0;
  bool cutSeen = false;
  while (fed < 3 * 1'048'576) {
    buffer.ingest(patterned(fed, chunk));
    fed += chunk;
    largest = std::max(largest, buffer.bufferedBytes());
    if (!cutSeen && fed > 2'097'152) {
      // The first chunk past the limit leaves exactly the last 1 MiB.
      EXPECT_EQ(buffer.bufferedBytes(), 1'048'576u);
      cutSeen = true;
    }
  }
  EXPECT_TRUE(cutSeen);
  EXPECT_LE(largest, 2'097'152u);
  buffer.ingest("\n");
  ASSERT_EQ(lines.size(), 1u);
  // The line is the stream's tail: it lost its beginning, nothing else.
  EXPECT_EQ(lines[0], patterned(fed - lines[0].size(), lines[0].size()));
  EXPECT_EQ(lines[0].size(), 1'048'576u + 15 * chunk);
}

TEST(LineBuffer, SmallLimitCases) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    Lines lines;
    size_t buffered;
  };
  const std::vector<Case> cases = {
      {"at the limit nothing is cut", {"0123456789"}, {}, 10},
      {"one past the limit keeps half", {"0123456789A"}, {}, 5},
      {"cut tail then delivered", {"0123456789A", "B\n"}, {"6789AB"}, 0},
      // An over-long line loses its beginning; the complete lines after it in the same chunk are
      // all delivered.
      {"long line then short ones", {"abcdefgh", "ij\nkl\nmn\n"}, {"ghij", "kl", "mn"}, 0},
      {"long line inside one chunk", {"0123456789ABCDEF\nok\n"}, {"CDEF", "ok"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Cut result = cut(c.chunks, Decoding::utf8, 10);
    EXPECT_EQ(result.lines, c.lines);
    EXPECT_EQ(result.buffered, c.buffered);
  }
}

TEST(LineBuffer, CompleteLinesAreNeverDroppedByTheLimit) {
  // 64 KiB limit (APRS-IS): an unterminated byte, then a full 64 KiB chunk of lines.
  std::string chunk;
  Lines expected;
  while (chunk.size() + 100 <= 65'536) {
    std::string line = "N0CALL>APRS:" + std::to_string(expected.size()) + std::string(80, 'x');
    chunk += line + "\r\n";
    expected.push_back(line);
  }
  chunk.resize(65'536, 'y');
  expected[0] = "z" + expected[0];
  const Cut result = cut({"z", chunk}, Decoding::latin1, QelLineBuffer::kAprsIsLimit);
  EXPECT_EQ(result.lines, expected);
}

TEST(LineBuffer, HandlerMayClearTheBuffer) {
  QelLineBuffer* self = nullptr;
  Lines lines;
  QelLineBuffer buffer(100, Decoding::utf8, [&](std::string_view line) {
    lines.emplace_back(line);
    if (line == "stop") self->clear();
  });
  self = &buffer;
  buffer.ingest("a\nstop\nb\npartial");
  EXPECT_EQ(lines, (Lines{"a", "stop"}));
  EXPECT_EQ(buffer.bufferedBytes(), 0u);
}

TEST(LineReader, CutsTheSourcesChunksAndDropsTheTailOnStop) {
  auto source = std::make_shared<QelFakeDataReader>();
  Lines lines;
  QelLineReader reader(source, QelLineBuffer::kFeedLimit, Decoding::utf8,
                       [&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_FALSE(source->hasHandler());

  reader.start();
  EXPECT_EQ(source->starts, 1);
  source->feed("one\r");
  source->feed("\ntw");
  source->feed("o\nunterminated");
  EXPECT_EQ(lines, (Lines{"one", "two"}));

  reader.stop();
  EXPECT_EQ(source->stops, 1);
  // A chunk that still reaches the stopped reader is not cut.
  source->feed("late\n");
  EXPECT_EQ(lines.size(), 2u);

  reader.start();
  source->feed("\n");
  EXPECT_EQ(lines, (Lines{"one", "two", ""}));  // the old tail is gone, never delivered
}

// A connection that ends inside a line: its unfinished tail is dropped, never glued to the next
// connection's first line, which would spoil that line too. "|" ends the connection.
TEST(LineReader, AConnectionsUnfinishedLineGoesWithIt) {
  const struct {
    const char* name;
    std::vector<std::string> chunks;
    Lines lines;
  } cases[] = {
      {"tail dropped at the end", {"one\ntw", "|", "o\n"}, {"one", "o"}},
      {"whole lines either side", {"a\n", "|", "b\n"}, {"a", "b"}},
      {"cr before the end", {"x\r", "|", "\ny\n"}, {"", "y"}},
      {"ends in a row", {"partial", "|", "|", "\n"}, {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = std::make_shared<QelFakeDataReader>();
    Lines lines;
    QelLineReader reader(source, QelLineBuffer::kFeedLimit, Decoding::utf8,
                         [&](std::string_view line) { lines.emplace_back(line); });
    reader.start();
    for (const std::string& chunk : c.chunks) {
      if (chunk == "|")
        source->endStream();
      else
        source->feed(chunk);
    }
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(LineReader, StopFromInsideOnLineEndsTheChunk) {
  auto source = std::make_shared<QelFakeDataReader>();
  Lines lines;
  std::unique_ptr<QelLineReader> reader;
  reader = std::make_unique<QelLineReader>(source, 1000, Decoding::utf8, [&](std::string_view line) {
    lines.emplace_back(line);
    reader->stop();
  });
  reader->start();
  source->feed("first\nsecond\n");
  EXPECT_EQ(lines, (Lines{"first"}));
  EXPECT_EQ(source->stops, 1);
}

// A decoder that hands its lines over in runs learns where each chunk's lines end, also after a
// chunk that ended no line; never after a stop.
TEST(LineReader, TellsWhereEachChunksLinesEnd) {
  auto source = std::make_shared<QelFakeDataReader>();
  Lines events;
  std::unique_ptr<QelLineReader> reader;
  reader = std::make_unique<QelLineReader>(
      source, 1000, Decoding::utf8,
      [&](std::string_view line) {
        events.emplace_back(line);
        if (line == "stop") reader->stop();
      },
      [&] { events.emplace_back("|"); });
  reader->start();
  source->feed("a\nb\nc");
  source->feed("d");
  source->feed("\n");
  source->feed("stop\nlost\n");
  EXPECT_EQ(events, (Lines{"a", "b", "|", "|", "cd", "|", "stop"}));
}

TEST(DataReader, DefaultSendIsUnsupported) {
  QelFakeDataReader source;
  try {
    source.send("x");
    FAIL() << "send must throw";
  } catch (const QelDataReaderSendError& error) {
    EXPECT_EQ(error.kind(), QelDataReaderSendError::Kind::unsupported);
  }
}

}  // namespace line_reader_test
