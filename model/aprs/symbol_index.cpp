/*
 * Finds, reads and parses the JSON symbol index into one map of descriptions and one of
 * destination codes. The shared index runs the whole chain on first use: resourceUrl picks the
 * path, load reads the file, and parse hands each section to its own reader. A missing or unusable
 * file gives an empty index, so look-ups simply find nothing. That outcome also lasts for the
 * process, so the environment variable and the file must be in place before the first call.
 */
#include "model/aprs/symbol_index.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <utility>

#include "common/bundled_resource.h"
#include "common/json_value.h"

namespace symbol_index_detail {

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// "symbols": every member an object; its string "description" becomes the entry.
std::optional<QelAprsSymbolIndex::Texts> readDescriptions(const QelJsonValue* symbols) {
  if (!symbols || !symbols->isObject()) return std::nullopt;
  QelAprsSymbolIndex::Texts out;
  for (const auto& member : symbols->members()) {
    // A member that is not an object discards the whole map, whereas a missing or non-string
    // description only leaves out its own entry.
    if (!member.value.isObject()) return std::nullopt;
    const QelJsonValue* description = member.value.find("description");
    if (description && description->isString()) out[member.key] = std::string(description->text());
  }
  return out;
}

// "tocalls": every member a string, copied as it is.
std::optional<QelAprsSymbolIndex::Texts> readDestinationCodes(const QelJsonValue* tocalls) {
  if (!tocalls || !tocalls->isObject()) return std::nullopt;
  QelAprsSymbolIndex::Texts out;
  for (const auto& member : tocalls->members()) {
    if (!member.value.isString()) return std::nullopt;
    out[member.key] = std::string(member.value.text());
  }
  return out;
}

}  // namespace symbol_index_detail

const QelAprsSymbolIndex& QelAprsSymbolIndex::shared() {
  // A function-local static is initialised once, concurrent first callers waiting for it.
  static const QelAprsSymbolIndex index = load(resourceUrl("symbols.dense", "json"));
  return index;
}

QelAprsSymbolIndex QelAprsSymbolIndex::load(const std::optional<std::filesystem::path>& file,
                                            std::string* diagnostic) {
  std::optional<QelAprsSymbolIndex> index;
  if (file) {
    if (const auto text = readFile(*file)) index = parse(*text);
  }
  // An index whose maps are both empty still counts as loaded, so the diagnostic is written only
  // when there is no file, it cannot be read or parse rejects it.
  if (index) return std::move(*index);
  if (diagnostic) *diagnostic = "No APRS symbol index at " + (file ? file->string() : std::string("nil"));
  return {};
}

std::optional<QelAprsSymbolIndex> QelAprsSymbolIndex::parse(std::string_view jsonText) {
  namespace detail = symbol_index_detail;
  const auto json = QelJsonValue::parse(jsonText);
  if (!json || !json->isObject()) return std::nullopt;
  auto descriptions = detail::readDescriptions(json->find("symbols"));
  auto codes = detail::readDestinationCodes(json->find("tocalls"));
  return QelAprsSymbolIndex(descriptions ? std::move(*descriptions) : Texts{},
                            codes ? std::move(*codes) : Texts{});
}

std::optional<std::filesystem::path> QelAprsSymbolIndex::resourceUrl(std::string_view name,
                                                                     std::string_view extension) {
  std::string fileName(name);
  fileName += '.';
  fileName += extension;
  // While the variable is set, the bundle is not consulted, even for a file missing there.
  if (const char* folder = std::getenv("TOLVANE_RESOURCES"))
    return std::filesystem::path(folder) / fileName;
  if (fileName.find('/') != std::string::npos) return std::nullopt;
  const auto path = QelBundledResource::directory() / fileName;
  // With an error code the check does not throw; a path that cannot be examined counts as absent.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  return path;
}

std::optional<std::string> QelAprsSymbolIndex::readFile(const std::filesystem::path& file) {
  std::unique_ptr<std::FILE, symbol_index_detail::FileCloser> handle(std::fopen(file.c_str(), "rb"));
  if (!handle) return std::nullopt;
  std::string out;
  char buffer[65536];
  for (;;) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, handle.get());
    out.append(buffer, n);
    // A short read means the end of the file or an error, which ferror tells apart below so that
    // partial text is not returned. A file of exactly 65536 bytes takes a second read that yields
    // 0.
    if (n < sizeof buffer) break;
  }
  if (std::ferror(handle.get())) return std::nullopt;
  return out;
}
