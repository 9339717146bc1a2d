/*
 * Checks how shipped files are found, listed, decompressed and decoded as text. A name first
 * becomes a plain path, which is then resolved to the file really on disk, compressed or not, and
 * read. Most of the disk tests point the process-wide resource directory at a temporary folder and
 * must put it back, since the last test relies on the default location. Failures are checked by
 * kind as well as by message.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/bundled_resource.h"

namespace bundled_resource_test_detail {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Holds sample files next to their .lzfse forms, so the plain file is the expected output for the
// compressed one.
const fs::path kVectors = fs::path(QEL_TEST_VECTORS_DIR) / "lzfse-vectors";

Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing sample is reported here, but the test goes on with empty bytes.
  EXPECT_TRUE(in) << path;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The stream closes on return, so the file is complete when the test reads it.
void writeFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A fresh resource directory for each test, removed afterwards.
class BundledResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tolvane-resources-XXXXXX").string();
    // A fatal failure in SetUp keeps the test body from running without a folder.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    QelBundledResource::setDirectory(dir);
  }
  void TearDown() override {
    // Back to the default before the folder goes, so later tests do not search a deleted
    // directory.
    QelBundledResource::setDirectory(std::nullopt);
    fs::remove_all(dir);
  }
  std::string at(const std::string& name) const { return (dir / name).string(); }

  fs::path dir;
};

namespace res = QelBundledResource;

TEST_F(BundledResourceTest, FindsSingleFilesOnlyThroughTheirCompressedName) {
  const Bytes compressed = readFile(kVectors / "text-small.txt.lzfse");
  writeFile(dir / "Only.json.lzfse", compressed);
  writeFile(dir / "Both.json.lzfse", compressed);
  writeFile(dir / "Both.json", bytesOf("plain"));
  writeFile(dir / "Plain.json", bytesOf("plain"));

  // Shipped only compressed: found, read compressed.
  EXPECT_EQ(res::path("Only.json"), at("Only.json"));
  // path() answers with the plain name although no such file exists; resolve() is the step that
  // finds the compressed one and says so in its flag.
  EXPECT_EQ(res::resolve(at("Only.json")), (res::Resolved{at("Only.json.lzfse"), true}));
  EXPECT_EQ(res::readResource("Only.json"), readFile(kVectors / "text-small.txt"));

  // A plain file beside its compressed twin wins.
  EXPECT_EQ(res::path("Both.json"), at("Both.json"));
  EXPECT_EQ(res::resolve(at("Both.json")), (res::Resolved{at("Both.json"), false}));
  EXPECT_EQ(res::readResource("Both.json"), bytesOf("plain"));

  // Present only uncompressed: not a resource.
  EXPECT_EQ(res::path("Plain.json"), std::nullopt);
  EXPECT_EQ(res::readResource("Plain.json"), std::nullopt);

  // A path that itself ends in the suffix is read compressed.
  EXPECT_EQ(res::resolve(at("Only.json.lzfse")), (res::Resolved{at("Only.json.lzfse"), true}));

  // Nothing there: the path comes back unchanged and the read fails.
  EXPECT_EQ(res::resolve(at("Gone.json")), (res::Resolved{at("Gone.json"), false}));
  // Caught by hand instead of with EXPECT_THROW, because the kind and the text are checked too.
  try {
    res::readResolved(at("Gone.json"));
    ADD_FAILURE() << "read of a missing file succeeded";
  } catch (const res::Error& e) {
    EXPECT_EQ(e.kind(), res::Error::Kind::fileNotFound);
    EXPECT_EQ(std::string(e.what()), "File not found: " + at("Gone.json"));
  }

  // Only names inside the resource directory are looked up.
  writeFile(dir.parent_path() / "Outside.json.lzfse", compressed);
  // "../Outside.json" does have a compressed file one level up, so its refusal comes from the name
  // and not from a missing file.
  for (const char* name : {"", "..", "../Outside.json", "sub/Only.json"})
    EXPECT_EQ(res::path(name), std::nullopt) << name;
  // Lies outside the test's own folder, so TearDown would leave it behind.
  fs::remove(dir.parent_path() / "Outside.json.lzfse");
}

TEST_F(BundledResourceTest, ListsFoldersByPlainNamesWithTwinsMerged) {
  const fs::path folder = dir / "Boundaries";
  fs::create_directory(folder);
  const Bytes compressed = readFile(kVectors / "one-byte.bin.lzfse");
  writeFile(folder / "b.json.lzfse", compressed);
  writeFile(folder / "a.json.lzfse", compressed);
  writeFile(folder / "a.json", bytesOf("{}"));
  writeFile(folder / "C.json", bytesOf("{}"));
  fs::create_directory(dir / "Empty");

  EXPECT_EQ(res::folderPath("Boundaries"), folder.string());
  EXPECT_EQ(res::folderPath("Missing"), std::nullopt);
  writeFile(dir / "NotAFolder", bytesOf("x"));
  EXPECT_EQ(res::folderPath("NotAFolder"), std::nullopt);

  // Four files give three names, as the two forms of a.json count once. The order is by byte
  // value, which puts the capital C before a.
  EXPECT_EQ(res::loadDirectory(folder.string()),
            (std::vector<std::string>{"C.json", "a.json", "b.json"}));
  EXPECT_EQ(res::resolve(folder.string() + "/a.json"),
            (res::Resolved{folder.string() + "/a.json", false}));
  EXPECT_EQ(res::resolve(folder.string() + "/b.json"),
            (res::Resolved{folder.string() + "/b.json.lzfse", true}));
  EXPECT_EQ(res::readResolved(folder.string() + "/b.json"), readFile(kVectors / "one-byte.bin"));

  // An empty folder is a valid answer, unlike a missing one or a plain file, which throw.
  EXPECT_TRUE(res::loadDirectory(at("Empty")).empty());
  EXPECT_THROW(res::loadDirectory(at("NotAFolder")), fs::filesystem_error);
  EXPECT_THROW(res::loadDirectory(at("Missing")), fs::filesystem_error);
}

TEST(BundledResource, DecompressesWholeOrFails) {
  for (const char* name : {"exact-65536.bin", "text-large.txt", "empty.bin"})
    EXPECT_EQ(res::decompress(readFile(kVectors / (std::string(name) + ".lzfse"))),
              readFile(kVectors / name))
        << name;

  const Bytes whole = readFile(kVectors / "text-large.txt.lzfse");
  // The data blocks are still there, so a decoder that ignored the missing end would return the
  // full text. A cut stream has to fail instead.
  const Bytes cut(whole.begin(), whole.end() - 4);  // without its end block
  for (const Bytes& bad : {Bytes{}, cut, readFile(kVectors / "invalid/random.lzfse")}) {
    try {
      res::decompress(bad);
      ADD_FAILURE() << "decompressed " << bad.size() << " bad bytes";
    } catch (const res::Error& e) {
      EXPECT_EQ(e.kind(), res::Error::Kind::decompressionFailed);
      EXPECT_STREQ(e.what(), "Decompression failed");
    }
  }
}

TEST(BundledResource, ErrorTextsAndUtf8Text) {
  const res::Error notFound = res::Error::fileNotFound("x.json");
  EXPECT_STREQ(notFound.what(), "File not found: x.json");
  EXPECT_EQ(notFound.name(), "x.json");
  EXPECT_STREQ(res::Error::invalidUTF8().what(), "Invalid UTF-8");

  // Covers sequences of two, three and four bytes beside plain ASCII.
  EXPECT_EQ(res::text(bytesOf("Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x9B\xA9")),
            "Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x9B\xA9");
  EXPECT_EQ(res::text({}), "");
  // In order: an overlong encoding of zero, a continuation byte on its own, a sequence cut short,
  // the surrogate U+D800, and U+110000, just past the last code point.
  for (const char* bad : {"\xC0\x80", "\x80", "a\xC3", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
    try {
      res::text(bytesOf(bad));
      ADD_FAILURE() << "accepted " << bad;
    } catch (const res::Error& e) {
      EXPECT_EQ(e.kind(), res::Error::Kind::invalidUTF8);
    }
  }
}

TEST(BundledResource, DefaultDirectoryHoldsTheStagedData) {
  // Linux gives the running program's path through this link. The expected directory is worked out
  // from it as text: a program in /opt/x/bin gives /opt/x/share/tolvane.
  const fs::path exeDir = fs::read_symlink("/proc/self/exe").parent_path();
  EXPECT_EQ(res::directory(), (exeDir / ".." / "share" / "tolvane").lexically_normal());
  EXPECT_EQ(res::path("Airports.json"), (res::directory() / "Airports.json").string());
  const auto countries = res::folderPath("Countries");
  ASSERT_TRUE(countries.has_value());
  EXPECT_FALSE(res::loadDirectory(*countries).empty());
}

}  // namespace bundled_resource_test_detail
