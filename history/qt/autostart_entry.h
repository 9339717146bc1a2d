#pragma once
// Reading and writing the few parts of an XDG desktop entry that the login item needs: the value
// of a key in the [Desktop Entry] group, and an Exec line that starts exactly one program.
//
// Plain C++ and header only, so that the fuzz build (which has no Qt) can exercise the parsers:
// the autostart folder is the user's, and anything may have been written there.
//
// Two escaping layers apply to an Exec value, in this order when reading: the general escapes of
// string values ("\\", "\s", "\n", "\t", "\r"), then the quoting of arguments (inside double
// quotes, '"', '`', '$' and '\' are preceded by a backslash). "%%" stands for a literal '%'.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace autostart_entry_detail {

inline std::string_view trimSpacesAndTabs(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

inline bool needsQuoteEscape(char c) { return c == '"' || c == '`' || c == '$' || c == '\\'; }

}  // namespace autostart_entry_detail

// The raw (still escaped) value of `key` in the file's [Desktop Entry] group; the first one when
// the key is repeated. Other groups, comments and localized variants ("Name[de]") are skipped.
inline std::optional<std::string> qelDesktopEntryValue(std::string_view file, std::string_view key) {
  using autostart_entry_detail::trimSpacesAndTabs;
  bool inMainGroup = false;
  while (!file.empty()) {
    const size_t end = file.find('\n');
    std::string_view line = file.substr(0, end);
    file = end == std::string_view::npos ? std::string_view() : file.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view trimmed = trimSpacesAndTabs(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    if (trimmed.front() == '[') {
      inMainGroup = trimmed == "[Desktop Entry]";
      continue;
    }
    if (!inMainGroup) continue;
    const size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos) continue;
    if (trimSpacesAndTabs(trimmed.substr(0, equals)) != key) continue;
    return std::string(trimSpacesAndTabs(trimmed.substr(equals + 1)));
  }
  return std::nullopt;
}

// A boolean value as the desktop entry format writes it; anything else gives nothing.
inline std::optional<bool> qelDesktopEntryBool(const std::optional<std::string>& value) {
  if (value == "true") return true;
  if (value == "false") return false;
  return std::nullopt;
}

// The Exec value that starts the program at `programPath` with no arguments: the path quoted,
// '"', '`', '$' and '\' escaped inside the quotes, '%' doubled, then every backslash escaped again
// as a string value. Nothing when the path is not absolute or holds a control character, which no
// Exec line can carry safely.
inline std::optional<std::string> qelDesktopExecValue(std::string_view programPath) {
  if (programPath.empty() || programPath.front() != '/') return std::nullopt;
  std::string quoted = "\"";
  for (const char c : programPath) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return std::nullopt;
    if (autostart_entry_detail::needsQuoteEscape(c)) quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  value.reserve(quoted.size() + 8);
  for (const char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

// The arguments of an Exec value, undoing both escaping layers and "%%"; other field codes are
// kept as written. Nothing when a quote is left open or a quoted backslash escapes nothing valid.
inline std::optional<std::vector<std::string>> qelDesktopExecArguments(std::string_view value) {
  std::string unescaped;
  unescaped.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c != '\\' || i + 1 == value.size()) {
      unescaped += c;
      continue;
    }
    const char next = value[++i];
    switch (next) {
      case 's': unescaped += ' '; break;
      case 'n': unescaped += '\n'; break;
      case 't': unescaped += '\t'; break;
      case 'r': unescaped += '\r'; break;
      case '\\': unescaped += '\\'; break;
      default: unescaped += '\\'; unescaped += next; break;
    }
  }

  std::vector<std::string> arguments;
  std::string current;
  bool inArgument = false;
  bool inQuotes = false;
  for (size_t i = 0; i < unescaped.size(); ++i) {
    const char c = unescaped[i];
    if (inQuotes) {
      if (c == '"') {
        inQuotes = false;
      } else if (c == '\\') {
        if (i + 1 == unescaped.size() || !autostart_entry_detail::needsQuoteEscape(unescaped[i + 1]))
          return std::nullopt;
        current += unescaped[++i];
      } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
        current += '%';
        ++i;
      } else {
        current += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inArgument) arguments.push_back(std::move(current));
      current.clear();
      inArgument = false;
      continue;
    }
    inArgument = true;
    if (c == '"') {
      inQuotes = true;
    } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
      current += '%';
      ++i;
    } else {
      current += c;
    }
  }
  if (inQuotes) return std::nullopt;
  if (inArgument) arguments.push_back(std::move(current));
  return arguments;
}
