/*
 * Checks how boundary outlines are parsed from text and loaded from plain or LZFSE files, and how
 * boundaries and aeroways compare and hash. Parsing is tried on strings alone, while the loading
 * tests write files into a temporary directory that the fixture sets as the bundled resource
 * directory. That setting is static, so it has to be in place before a load and cleared after each
 * test. The text has the longitude first and QelLocation the latitude, so expected pairs look
 * swapped.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/bundled_resource.h"
#include "map/aeroway.h"
#include "map/boundary.h"

namespace base_map_boundary_test {

namespace fs = std::filesystem;
using Locations = std::vector<QelLocation>;

// The stream closes on return, so the file is complete before a test loads it. An existing file of
// that name is replaced.
void writeFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// An LZFSE stream of one stored block ("bvx-", raw length, the bytes) and the end marker.
std::string storedLzfse(std::string_view raw) {
  std::string out = "bvx-";
  const uint32_t n = uint32_t(raw.size());
  // The length goes out lowest byte first: 20 bytes of text give 14 00 00 00 in hexadecimal.
  for (int i = 0; i < 4; ++i) out.push_back(char((n >> (8 * i)) & 0xFF));
  out += raw;
  out += "bvx$";
  return out;
}

// A fresh resource directory with an empty "Boundaries" folder, removed afterwards.
class BoundaryLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tolvane-boundaries-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X characters, so the pattern must be a
    // modifiable string and is the real path only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    fs::create_directory(dir / "Boundaries");
    QelBundledResource::setDirectory(dir);
  }
  void TearDown() override {
    // The setting outlives the fixture object, so without this reset later tests would look in a
    // deleted directory.
    QelBundledResource::setDirectory(std::nullopt);
    fs::remove_all(dir);
  }
  fs::path folder() const { return dir / "Boundaries"; }

  fs::path dir;
};

TEST(BoundaryText, KeepsOnlyLinesOfExactlyTwoNumbers) {
  struct Case {
    const char* name;
    std::string text;
    Locations expected;
  };
  const std::vector<Case> cases = {
      {"plain line", "10.5,47.25", {{47.25, 10.5}}},
      {"final newline and header are harmless", "lon,lat\n10.5,47.25\n", {{47.25, 10.5}}},
      {"leading space", " 10.5,47.25", {}},
      {"space before the comma", "10.5 ,47.25", {}},
      {"trailing space", "10.5,47.25 ", {}},
      {"third field", "10.5,47.25,3", {}},
      {"semicolon", "10.5;47.25", {}},
      {"empty field", "10.5,", {}},
      {"not finite", "nan,1\ninf,2\n1,-inf", {}},
      {"exponent and sign", "-1e1,+2.5E-1", {{0.25, -10}}},
      {"windows line ends", "1,2\r\n3,4\r\n", {{2, 1}, {4, 3}}},
      {"old mac line ends", "1,2\r3,4", {{2, 1}, {4, 3}}},
      {"unicode line separators", "1,2\u20283,4\u20295,6\u00857,8", {{2, 1}, {4, 3}, {6, 5}, {8, 7}}},
      {"blank lines", "\n\n1,2\n\n", {{2, 1}}},
      {"empty text", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(QelBoundary::parseLocations(c.text), c.expected) << c.name;
}

TEST_F(BoundaryLoading, ReadsPlainAndCompressedFilesInNameOrder) {
  // Written before "a", so that the expected order can't come from the order of creation.
  writeFile(folder() / "b", "1,2\n3,4\n5,6\n");
  writeFile(folder() / "a.lzfse", storedLzfse("-1.5,2.5\r\n-3.5,4.5\r\n"));
  // A plain file beside its compressed twin is read instead, and listed once.
  writeFile(folder() / "c", "7,8\n");
  // These bytes would fail to decompress, so a successful load shows that the compressed twin is
  // never opened.
  writeFile(folder() / "c.lzfse", "not lzfse at all");

  const std::vector<QelBoundary> loaded = QelBoundary::loadBoundaries();
  // The .lzfse ending is not part of the name. The last value is the revision, which here equals
  // the number of points.
  const std::vector<QelBoundary> expected = {
      {"a", {{2.5, -1.5}, {4.5, -3.5}}, 2},
      {"b", {{2, 1}, {4, 3}, {6, 5}}, 3},
      {"c", {{8, 7}}, 1},
  };
  EXPECT_EQ(loaded, expected);
}

TEST_F(BoundaryLoading, AFileWithoutPointsGivesAnEmptyBoundary) {
  writeFile(folder() / "empty", "longitude,latitude\n");
  const std::vector<QelBoundary> loaded = QelBoundary::loadBoundaries();
  // The file is still listed despite having no points. The size is asserted first because the next
  // lines index the vector.
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_TRUE(loaded[0].locations.empty());
  EXPECT_EQ(loaded[0].revision, 0u);
}

TEST_F(BoundaryLoading, ABadFileFailsTheWholeLoad) {
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    QelBundledResource::Error::Kind kind;
  };
  // The second case decompresses properly and fails only at the text check: C0 80 is an overlong
  // form, which UTF-8 forbids.
  const std::vector<Case> cases = {
      {"not UTF-8", "x", "1,2\n\xff\xfe,3\n", QelBundledResource::Error::Kind::invalidUTF8},
      {"compressed not UTF-8", "x.lzfse", storedLzfse("1,2\n\xc0\x80\n"), QelBundledResource::Error::Kind::invalidUTF8},
      {"damaged compression", "x.lzfse", "bvx2garbage", QelBundledResource::Error::Kind::decompressionFailed},
  };
  for (const Case& c : cases) {
    writeFile(folder() / "a", "1,2\n");  // a good file before the bad one returns nothing either
    writeFile(folder() / c.file, c.bytes);
    try {
      QelBoundary::loadBoundaries();
      // This records the failure without leaving the loop, so the bad file is still removed below.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const QelBundledResource::Error& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.name;
    }
    // Each case must start without the previous bad file. A plain "x" left behind would be read in
    // place of "x.lzfse" and hide the errors of the next two cases.
    fs::remove(folder() / c.file);
  }
}

TEST_F(BoundaryLoading, NoBoundariesFolderMeansNoBoundaries) {
  // Only the folder goes; the resource directory itself stays set and present.
  fs::remove_all(folder());
  EXPECT_TRUE(QelBoundary::loadBoundaries().empty());
  // A file that is missing altogether cannot be read.
  EXPECT_THROW(QelBoundary::readBoundaryFile((dir / "missing").string(), "missing"), QelBundledResource::Error);
}

TEST(BaseMapFeatures, EqualityAndHashCoverNamePointsAndRevision) {
  const QelBoundary a{"DE-BY.1.txt", {{47.25, 10.5}, {48, 11}}, 2};
  QelBoundary b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<QelBoundary>()(a), std::hash<QelBoundary>()(b));
  // A millionth of a degree is enough to change both equality and hash, so points are compared
  // without tolerance.
  b.locations[1].longitude = 11.000001;
  EXPECT_NE(a, b);
  EXPECT_NE(std::hash<QelBoundary>()(a), std::hash<QelBoundary>()(b));
  // Starting again from a copy leaves the revision as the only difference.
  b = a;
  b.revision = 3;
  EXPECT_NE(a, b);

  const QelAeroway runway{"R1", {{47.25, 10.5}, {48, 11}, {47, 11}}, 0};
  QelAeroway other = runway;
  EXPECT_EQ(std::hash<QelAeroway>()(runway), std::hash<QelAeroway>()(other));
  other.id = "R2";
  EXPECT_NE(runway, other);
}

}  // namespace base_map_boundary_test
