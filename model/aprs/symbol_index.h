#pragma once
// The symbol index read from the resource file symbols.dense.json: symbol descriptions and the
// two-character destination symbol codes. Built once per process and read-only afterwards.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class QelAprsSymbolIndex {
 public:
  using Texts = std::map<std::string, std::string, std::less<>>;

  QelAprsSymbolIndex() = default;  // empty
  QelAprsSymbolIndex(Texts descriptions, Texts destinationCodes)
      : descriptions_(std::move(descriptions)), destinationCodes_(std::move(destinationCodes)) {}

  // Table character ("/" or "\") followed by the code -> description.
  const Texts& descriptions() const noexcept { return descriptions_; }
  // Two-character destination code -> table character followed by code character.
  const Texts& destinationCodes() const noexcept { return destinationCodes_; }

  // The one index of the process, loaded from resourceUrl("symbols.dense", "json") on first use.
  static const QelAprsSymbolIndex& shared();

  // The index in the file; empty when there is no file or it cannot be used, in which case
  // `diagnostic` (when given) receives "No APRS symbol index at " and the path, or "nil".
  static QelAprsSymbolIndex load(const std::optional<std::filesystem::path>& file,
                                 std::string* diagnostic = nullptr);
  // The index in JSON text; nothing when the text is not JSON or its top level is not an object.
  // A wrongly typed "symbols" or "tocalls" empties only its own map.
  static std::optional<QelAprsSymbolIndex> parse(std::string_view jsonText);

  // Where an APRS resource file is: NAME.EXT in the folder named by the environment variable
  // "TOLVANE_RESOURCES" when it is set (existence unchecked), else in the application's resource
  // directory when the file is there, else nothing.
  static std::optional<std::filesystem::path> resourceUrl(std::string_view name, std::string_view extension);

  // The whole file, or nothing when it cannot be read (shared with the device table's loader).
  static std::optional<std::string> readFile(const std::filesystem::path& file);

 private:
  Texts descriptions_;
  Texts destinationCodes_;
};
