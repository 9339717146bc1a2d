#pragma once
// The application's resource files: finding one (a single file is found only through its
// compressed name NAME.lzfse; a plain NAME beside it wins when read), decompressing it, and
// listing a resource folder by plain names. Reading and interpreting the bytes is the caller's
// business; readResource/readResolved/text do the usual sequence for those that want it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace QelBundledResource {

// The suffix of a compressed resource, compared and removed as a whole.
inline constexpr std::string_view kCompressedSuffix = ".lzfse";

class Error : public std::runtime_error {
 public:
  enum class Kind { fileNotFound, decompressionFailed, invalidUTF8 };

  // "File not found: " followed by the name.
  static Error fileNotFound(std::string name);
  // "Decompression failed".
  static Error decompressionFailed();
  // "Invalid UTF-8".
  static Error invalidUTF8();

  Kind kind() const noexcept { return kind_; }
  // The payload of fileNotFound; empty for the others.
  const std::string& name() const noexcept { return name_; }

 private:
  Error(Kind kind, std::string name, const std::string& text);
  Kind kind_;
  std::string name_;
};

// Whether resolve() found the bytes compressed.
struct Resolved {
  std::string path;
  bool compressed = false;

  friend bool operator==(const Resolved&, const Resolved&) = default;
};

// The resource directory: <directory of the running executable>/../share/tolvane, unless a test
// has pointed it elsewhere.
std::filesystem::path directory();
// Points every look-up at `folder` (tests); nothing goes back to the default.
void setDirectory(std::optional<std::filesystem::path> folder);

// The full path of the resource `name` (extension included, e.g. "Airports.json") without the
// compressed suffix, when NAME.lzfse lies in the resource directory; otherwise nothing (a resource
// present only uncompressed is not found). Names that are not a single file name give nothing.
std::optional<std::string> path(std::string_view name);

// The path of the resource folder `name` (looked up by its plain name), or nothing.
std::optional<std::string> folderPath(std::string_view name);

// The file to read for `path` (a full path without the compressed suffix): the plain file when it
// exists (compressed only if `path` itself ends in ".lzfse"), else the compressed twin, else
// `path` unchanged with the flag clear (the caller's read then fails).
Resolved resolve(const std::string& path);

// The decompressed bytes of a compressed file; throws Error::decompressionFailed when the stream
// is empty, truncated, damaged or lacks its end block. Nothing partial is returned.
std::vector<uint8_t> decompress(std::span<const uint8_t> bytes);

// The plain names of the folder's entries, each once, sorted by byte order: NAME.lzfse lists as
// NAME, and a plain NAME beside it is the same name. Throws std::filesystem::filesystem_error
// when the folder cannot be listed.
std::vector<std::string> loadDirectory(const std::string& folderPath);

// resolve + read the whole file + decompress when compressed. Throws Error::fileNotFound (with
// the resolved path) when the file cannot be read, Error::decompressionFailed as decompress.
std::vector<uint8_t> readResolved(const std::string& path);

// path + readResolved: nothing when the resource is not shipped; throws as readResolved.
std::optional<std::vector<uint8_t>> readResource(std::string_view name);

// The bytes as UTF-8 text; throws Error::invalidUTF8 when they are not well-formed UTF-8
// (overlong forms, surrogates and values beyond U+10FFFF included).
std::string text(std::span<const uint8_t> bytes);

}  // namespace QelBundledResource
