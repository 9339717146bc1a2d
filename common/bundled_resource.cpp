/*
 * Finds resource files, reads them whole and unpacks the LZFSE ones. A look-up by name goes
 * through path(), which accepts only a name whose compressed form exists in directory() and hands
 * back a path without the suffix. resolve() then picks the plain or the compressed file at that
 * path, readWholeFile() loads it, and decompress() runs when the flag is set. Look-ups by name
 * share one piece of state, the directory override, read and written under directoryMutex. A name
 * that is not found gives nothing, while failed reads and damaged data are thrown as Error.
 */
#include "common/bundled_resource.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>

#include "common/json_scan.h"
#include "common/lzfse.h"

namespace bundled_resource_detail {

namespace fs = std::filesystem;

std::mutex directoryMutex;
// Empty means that the default directory applies.
std::optional<fs::path> directoryOverride;

// The ".." is folded away as text, without touching the disk: an executable at /opt/x/bin/app
// gives /opt/x/share/tolvane. When the link cannot be read, the result is relative to the working
// directory.
fs::path defaultDirectory() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::path("share") / "tolvane";
  return (exe.parent_path() / ".." / "share" / "tolvane").lexically_normal();
}

bool endsWithSuffix(std::string_view s) { return s.ends_with(QelBundledResource::kCompressedSuffix); }

// The overload with an error code does not throw for a missing or unreadable path; such a path
// counts as no file.
bool isFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// A single file name: no separators, not "." or "..", not empty.
bool isPlainName(std::string_view name) {
  // An embedded NUL would cut the path short, suffix included, once it is passed on as a C string.
  return !name.empty() && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// unique_ptr calls this only for a non-null file, so a failed fopen needs no check here.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  // One byte more than the size, so a file that did not change is read to its end in one go.
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  std::vector<uint8_t> bytes(ec ? size_t(65536) : size_t(size) + 1);
  size_t used = 0;
  // A short read means the end of the file or an error, told apart by ferror below. A full buffer
  // means there may be more, so it doubles and reading goes on. The buffer starts with at least
  // one byte, even for an empty file, so doubling always enlarges it.
  for (;;) {
    used += std::fread(bytes.data() + used, 1, bytes.size() - used, file.get());
    if (used < bytes.size()) break;
    bytes.resize(bytes.size() * 2);
  }
  if (std::ferror(file.get())) return std::nullopt;
  bytes.resize(used);
  return bytes;
}

}  // namespace bundled_resource_detail

namespace QelBundledResource {

namespace detail = bundled_resource_detail;
namespace fs = std::filesystem;

Error::Error(Kind kind, std::string name, const std::string& text)
    : std::runtime_error(text), kind_(kind), name_(std::move(name)) {}

Error Error::fileNotFound(std::string name) {
  // Built before the move below, which may leave name empty.
  const std::string text = "File not found: " + name;
  return Error(Kind::fileNotFound, std::move(name), text);
}

Error Error::decompressionFailed() { return Error(Kind::decompressionFailed, {}, "Decompression failed"); }

Error Error::invalidUTF8() { return Error(Kind::invalidUTF8, {}, "Invalid UTF-8"); }

fs::path directory() {
  std::lock_guard lock(detail::directoryMutex);
  if (detail::directoryOverride) return *detail::directoryOverride;
  // Worked out once, on the first call without an override. Both returns copy under the lock, so a
  // later setDirectory() cannot change a path that a caller holds.
  static const fs::path fallback = detail::defaultDirectory();
  return fallback;
}

void setDirectory(std::optional<fs::path> folder) {
  std::lock_guard lock(detail::directoryMutex);
  detail::directoryOverride = std::move(folder);
}

std::optional<std::string> path(std::string_view name) {
  if (!detail::isPlainName(name)) return std::nullopt;
  const fs::path found = directory() / (std::string(name) + std::string(kCompressedSuffix));
  if (!detail::isFile(found)) return std::nullopt;
  std::string full = found.string();
  // The suffix was appended above, so cutting off its length leaves the path of the plain name,
  // which resolve() can extend again.
  full.resize(full.size() - kCompressedSuffix.size());
  return full;
}

std::optional<std::string> folderPath(std::string_view name) {
  if (!detail::isPlainName(name)) return std::nullopt;
  const fs::path found = directory() / std::string(name);
  std::error_code ec;
  if (!fs::is_directory(found, ec)) return std::nullopt;
  return found.string();
}

Resolved resolve(const std::string& path) {
  if (detail::isFile(path)) return {path, detail::endsWithSuffix(path)};
  std::string compressed = path + std::string(kCompressedSuffix);
  if (detail::isFile(compressed)) return {std::move(compressed), true};
  return {path, false};
}

std::vector<uint8_t> decompress(std::span<const uint8_t> bytes) {
  try {
    // Only the decoder's own error is translated; others, such as a failed allocation, pass
    // through.
    return qelLzfseDecode(bytes);
  } catch (const QelLzfseError&) {
    throw Error::decompressionFailed();
  }
}

std::vector<std::string> loadDirectory(const std::string& folderPath) {
  // A compressed entry and its plain twin give one name; only the names are returned, so the
  // order of listing cannot matter.
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folderPath)) {
    std::string name = entry.path().filename().string();
    if (detail::endsWithSuffix(name)) name.resize(name.size() - kCompressedSuffix.size());
    names.insert(std::move(name));
  }
  return std::vector<std::string>(names.begin(), names.end());
}

std::vector<uint8_t> readResolved(const std::string& path) {
  const Resolved resolved = resolve(path);
  std::optional<std::vector<uint8_t>> bytes = detail::readWholeFile(resolved.path);
  if (!bytes) throw Error::fileNotFound(resolved.path);
  if (resolved.compressed) return decompress(*bytes);
  // bytes is an optional, so the move is spelled out to hand its vector over instead of copying
  // it.
  return std::move(*bytes);
}

std::optional<std::vector<uint8_t>> readResource(std::string_view name) {
  const std::optional<std::string> found = path(name);
  if (!found) return std::nullopt;
  // A file that disappears between the look-up and the read throws fileNotFound instead of giving
  // nothing.
  return readResolved(*found);
}

std::string text(std::span<const uint8_t> bytes) {
  std::string result(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!json_scan::isValidUtf8(result)) throw Error::invalidUTF8();
  return result;
}

}  // namespace QelBundledResource
