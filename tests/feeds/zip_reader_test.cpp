// The ZIP reader: archives written by Python's zipfile (tests/data/gtfs) read as they should, and
// archives that lie (sizes, counts, offsets, CRCs, methods, flags, ZIP64 values) end in their
// error without reading outside the buffer or allocating what they claim.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <variant>

#include "feeds/transit/decoders/zip_reader.h"
#include "tests/support/zip_writer.h"

namespace zip_reader_test {

using Error = QelZipReader::ZipError;
using Z = QelZipWriter;

// Reads in binary so no byte is translated. A file that cannot be opened yields an empty string,
// not an error, which is why the first test asserts that its bytes are not empty.
std::string fixture(const char* name) {
  std::ifstream in(std::string(QEL_TEST_SOURCE_DIR) + "/tests/data/gtfs/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds the reader and drops it at once, so only errors thrown while the directory is read show
// up here; no entry is extracted. An archive that opens gives nullopt.
std::optional<Error> openError(const std::string& archive) {
  try {
    QelZipReader{archive};
  } catch (const Error& error) {
    return error;
  }
  return std::nullopt;
}

// The first entry's contents, or the error of opening or extracting it.
std::variant<std::string, Error> first(const std::string& archive) {
  try {
    const QelZipReader zip(archive);
    // Extraction runs inside the same try as opening, so the caller cannot tell which of the two
    // steps failed. An archive without entries makes at(0) throw std::out_of_range, which the
    // catch below does not take, so callers must supply at least one entry.
    return zip.data(zip.entries().at(0));
  } catch (const Error& error) {
    return error;
  }
}

using Outcome = std::variant<std::string, Error>;

TEST(ZipReader, ReadsArchivesWrittenByPythonsZipfile) {
  for (const char* name : {"folder.zip", "root.zip", "zip64.zip"}) {
    const std::string bytes = fixture(name);
    ASSERT_FALSE(bytes.empty()) << name;
    const QelZipReader zip(bytes);
    const auto* routes = zip.entry("routes.txt");
    // Stops the test on a missing table, since the pointer is dereferenced on the next line.
    ASSERT_TRUE(routes) << name;
    const std::string text = zip.data(*routes);
    EXPECT_NE(text.find("Harbour \xE2\x80\x93 Airport"), std::string::npos) << name;
    EXPECT_EQ(zip.data(*zip.entry("trips.txt")).substr(0, 9), "route_id,") << name;
    // The directory entry "agency.txt/" of root.zip is never the table.
    EXPECT_EQ(zip.entry("agency.txt")->name.back(), 't') << name;
  }
  const QelZipReader zip64(fixture("zip64.zip"));
  EXPECT_GT(zip64.entry("trips.txt")->localHeaderOffset, 0);
  // The standard check value of CRC-32: the checksum of the nine ASCII digits.
  EXPECT_EQ(QelZipReader::crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(QelZipReader::crc32(""), 0u);
}

TEST(ZipReader, FindsTheEndRecordWithinACommentsReach) {
  // One byte short of the 22 that an end record takes without a comment.
  EXPECT_EQ(openError(std::string(21, '\0')), Error::notAZip());
  EXPECT_TRUE(QelZipReader(Z().finish()).entries().empty());  // 22 bytes, no entries

  Z one;
  one.add("a.txt", "alpha");
  // 65,535 is the longest comment a 16-bit length can state, so the end record lies as far from
  // the end as it may. The next case puts 65,536 bytes after it, one more than that, and the
  // record must no longer be found.
  EXPECT_EQ(first(one.finish({.comment = std::string(65535, 'c')})), Outcome("alpha"));
  EXPECT_EQ(openError(one.finish({.trailing = std::string(65536, 't')})), Error::notAZip());
  // An end signature inside the comment is nearer the end, and wins: its fields say 0 entries.
  std::string fake;
  Z::u32(fake, 0x06054B50);
  // With the 4-byte signature these 18 zeros make 22 bytes, a complete end record that finishes
  // exactly where the archive does.
  fake += std::string(18, '\0');
  EXPECT_TRUE(QelZipReader(one.finish({.comment = "xx" + fake})).entries().empty());
}

TEST(ZipReader, LooksUpExactNamesFirstThenNamesInsideFolders) {
  Z zip;
  zip.add("feed/routes.txt", "inner");
  zip.add("routes.txt/", "");
  zip.add("routes.txt", "outer");
  zip.add("a/b/trips.txt", "trips");
  const std::string bytes = zip.finish();
  const QelZipReader reader(bytes);
  // The exact name wins although feed/routes.txt was added before it, so the order of the entries
  // does not decide.
  EXPECT_EQ(reader.data(*reader.entry("routes.txt")), "outer");
  EXPECT_EQ(reader.data(*reader.entry("trips.txt")), "trips");
  EXPECT_EQ(reader.entry("feed/routes.txt")->name, "feed/routes.txt");
  EXPECT_EQ(reader.entry("agency.txt"), nullptr);

  // Without an exact match the folder entry, though it comes first and differs only by its slash,
  // must be passed over for the file inside x/.
  Z onlyFolder;
  onlyFolder.add("routes.txt/", "");
  onlyFolder.add("x/routes.txt", "found");
  const std::string second = onlyFolder.finish();
  EXPECT_EQ(QelZipReader(second).entry("routes.txt")->name, "x/routes.txt");
}

TEST(ZipReader, EveryLieEndsInItsError) {
  const std::string text = "route_id,route_short_name\nR1,12\n";
  // Packs the same 32-byte table each time; a case overrides only the fields it lies about, in the
  // entry or in the end record.
  const auto archive = [&](Z::Entry entry, Z::End end = {}) {
    Z zip;
    zip.add("routes.txt", text, entry);
    return zip.finish(end);
  };
  // Sizes are judged against the 32 bytes of text. A claim of 33 is never reached and fails in
  // inflating; a claim of 31 fills its buffer, and only the CRC shows the loss. 536870912 is 512 *
  // 1024 * 1024 and still allowed, one more is too large. That case also has a bad header offset,
  // so its error proves that the size is checked first.
  const struct {
    const char* name;
    std::string archive;
    Outcome expected;
  } cases[] = {
      {"deflated", archive({}), text},
      {"stored", archive({.method = 0}), text},
      {"altered stored bytes", archive({.method = 0, .rawData = "route_id,route_short_name\nR1,13\n"}),
       Error::crcMismatch("routes.txt")},
      {"empty deflated", archive({.crc = 0, .uncompressedSize = 0}), ""},
      {"encrypted", archive({.method = 0, .flags = 1}), Error::encrypted()},
      {"method 12", archive({.method = 12}), Error::unsupportedMethod(12)},
      {"above 512 MiB, before the local header",
       archive({.uncompressedSize = 536870913, .localHeaderOffset = 0xFFFFFF}), Error::tooLarge()},
      {"exactly 512 MiB claimed by a few bytes", archive({.uncompressedSize = 536870912}), Error::inflateFailed()},
      {"more than the stream yields", archive({.uncompressedSize = text.size() + 1}), Error::inflateFailed()},
      {"less than the stream yields", archive({.uncompressedSize = text.size() - 1}), Error::crcMismatch("routes.txt")},
      {"not a DEFLATE stream", archive({.rawData = std::string(40, char(0xFF))}), Error::inflateFailed()},
      {"compressed size past the end", archive({.compressedSize = 100000}), Error::truncated()},
      {"local header past the end", archive({.localHeaderOffset = 0xFFFFFFF0}), Error::badLocalHeader()},
      {"local header elsewhere", archive({.localHeaderOffset = 3}), Error::badLocalHeader()},
      {"count above the headers", archive({}, {.total = 3}), Error::truncated()},
      {"directory offset past the end", archive({}, {.directoryOffset = 0xFFFFFF00}), Error::truncated()},
      {"directory size past the end", archive({}, {.directorySize = 0xFFFFFF00}), Error::truncated()},
      {"directory offset off its headers", archive({}, {.directoryOffset = 1}), Error::truncated()},
      {"ZIP64 sizes and offset", archive({.zip64 = true}), text},
      {"ZIP64 end record", archive({}, {.zip64 = true}), text},
      {"ZIP64 offset with its top bit", archive({.localHeaderOffset = 0x8000000000000000ull, .zip64 = true}),
       Error::badLocalHeader()},
      {"ZIP64 size near 2^64", archive({.compressedSize = 0xFFFFFFFFFFFFFFF0ull, .zip64 = true}), Error::truncated()},
      {"ZIP64 count near 2^64", archive({}, {.total = 0xFFFFFFFFFFFFFFFFull, .zip64 = true}), Error::truncated()},
      {"ZIP64 directory offset near 2^64", archive({}, {.directoryOffset = 0x7FFFFFFFFFFFFFFFull, .zip64 = true}),
       Error::truncated()},
  };
  // Opening and extracting both count, so a lie may be caught at either step as long as the error
  // is the expected one.
  for (const auto& c : cases) EXPECT_EQ(first(c.archive), c.expected) << c.name;
}

TEST(ZipReader, Zip64RecordsAndExtraBlocksReplaceTheirMaximumFields) {
  // A locator whose record lies past the end, or lacks its signature.
  std::string bytes = Z().finish({.zip64 = true});
  // The archive ends with the 20-byte ZIP64 locator and then the 22-byte end record.
  const size_t locator = bytes.size() - 22 - 20;
  std::string past = bytes;
  // The locator holds the 8-byte offset of the ZIP64 end record from its byte 8 on. Filling it
  // with 0x7F keeps the value positive when read as signed, yet far past the end.
  for (int i = 0; i < 8; ++i) past[locator + 8 + i] = char(0x7F);
  EXPECT_EQ(openError(past), Error::truncated());
  std::string unsigned_ = bytes;
  // The ZIP64 end record takes 56 bytes just before the locator, so this spoils the first byte of
  // its signature.
  unsigned_[locator - 56] = 'X';
  EXPECT_EQ(openError(unsigned_), Error::truncated());
  // The unaltered bytes open, so the two errors above come from the changes alone.
  EXPECT_TRUE(QelZipReader(bytes).entries().empty());

  // Entries sharing one local header and one stream both extract it (and nothing more).
  Z shared;
  const uint64_t offset = shared.add("a.txt", "same bytes");
  // Writes only a directory entry, pointing at the local header of a.txt. The text is given again
  // so that the entry's sizes and CRC fit the shared stream.
  shared.add("b.txt", "same bytes", {.localHeaderOffset = offset, .directoryOnly = true});
  const std::string archive = shared.finish();
  const QelZipReader reader(archive);
  ASSERT_EQ(reader.entries().size(), 2u);
  EXPECT_EQ(reader.data(reader.entries()[1]), "same bytes");
  EXPECT_EQ(reader.entries()[1].localHeaderOffset, reader.entries()[0].localHeaderOffset);
}

TEST(ZipReader, InflateProducesExactlyTheExpectedSize) {
  const std::string text(10000, 'a');
  const std::string stream = Z::deflateRaw(text);
  EXPECT_EQ(QelZipReader::inflate(stream, 10000), text);
  EXPECT_EQ(QelZipReader::inflate(stream, 100), text.substr(0, 100));  // cut at the buffer's end
  EXPECT_THROW(QelZipReader::inflate(stream, 10001), Error);
  EXPECT_EQ(QelZipReader::inflate("", 0), "");
  try {
    // The length is passed explicitly because the second byte is a NUL, which would end a C string
    // after one byte.
    QelZipReader::inflate(std::string_view("\x03\x00", 2), int64_t(1) << 29);  // an empty stream claiming 512 MiB
    FAIL();
  } catch (const Error& error) {
    EXPECT_EQ(error, Error::inflateFailed());
  }
}

TEST(ZipReader, ReadHandsAnEntryOnInPiecesAndVouchesForThemAtTheEnd) {
  std::string text;
  // Stops at the first line that reaches three chunks and 100 bytes, so the text splits into three
  // full pieces and a short fourth.
  for (int i = 0; text.size() < 3 * QelZipReader::kChunkBytes + 100; ++i) text += "R" + std::to_string(i) + ",line\n";
  Z zip;
  zip.add("deflated.txt", text);
  zip.add("stored.txt", text, {.method = 0});
  // Only the recorded CRC is wrong, by one bit; the data itself is intact and still joins to the
  // full text.
  zip.add("damaged.txt", text, {.crc = Z::crc(text) ^ 1});
  const std::string archive = zip.finish();
  const QelZipReader reader(archive);
  for (const auto& entry : reader.entries()) {
    std::string joined;
    size_t pieces = 0, largest = 0;
    const auto read = [&] {
      reader.read(entry, [&](std::string_view piece) {
        ++pieces;
        largest = std::max(largest, piece.size());
        joined += piece;
      });
    };
    if (entry.name == "damaged.txt") {
      EXPECT_THROW(read(), Error) << "the CRC is compared after the last piece";
    } else {
      read();
      EXPECT_EQ(reader.data(entry), text) << entry.name;
    }
    // Holds for the damaged entry too: every piece has been handed over before the error is
    // thrown. A consumer must therefore not rely on the pieces until read returns.
    EXPECT_EQ(joined, text) << entry.name;
    EXPECT_EQ(pieces, 4u) << entry.name;
    // The largest piece fills a chunk exactly, for stored and deflated entries alike.
    EXPECT_EQ(largest, QelZipReader::kChunkBytes) << entry.name;
  }
}

}  // namespace zip_reader_test
