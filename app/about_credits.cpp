/*
 * Reduces long Markdown source notes to a short plain-text list of who is credited under which
 * licence. creditsText() finds the note files, condense() turns each into a Section, and text()
 * prints the sections. Inside condense(), lines are gathered into items, and a finished item loses
 * its markup first, so that licenceOf() and subjectOf() search bare text. An item without a
 * licence yields nothing; one without a subject of its own falls back to its heading, then to the
 * section title.
 */
#include "app/about_credits.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "common/bundled_resource.h"
#include "common/text.h"

namespace about_credits_detail {

namespace fs = std::filesystem;

// Dots are stripped only at the end, so "CC BY 4.0." becomes "CC BY 4.0" and the dot inside the
// number stays.
std::string trimmed(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '.')) --end;
  return std::string(text.substr(begin, end - begin));
}

// Inline markup removed: code ticks, emphasis stars, and links reduced to their text.
std::string plain(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '`' || c == '*') continue;
    if (c == ']' && i + 1 < text.size() && text[i + 1] == '(') {
      // Jumping to the closing parenthesis drops the link target along with the bracket: "[Natural
      // Earth](page)" leaves "Natural Earth". Without a closing parenthesis the bracket is kept as
      // text.
      const size_t close = text.find(')', i + 2);
      if (close != std::string_view::npos) {
        i = close;
        continue;
      }
    }
    if (c == '[') {
      const size_t close = text.find(']', i + 1);
      if (close != std::string_view::npos && close + 1 < text.size() && text[close + 1] == '(') continue;
    }
    out.push_back(c);
  }
  return out;
}

// Position of the first case-insensitive occurrence of `needle` (ASCII), or npos.
size_t findNoCase(std::string_view text, std::string_view needle) {
  if (needle.empty() || text.size() < needle.size()) return std::string_view::npos;
  // Only the text is lowered, so the needle must already be in lower case.
  const std::string lower = qelAsciiLower(text);
  return lower.find(needle);
}

// Cuts `text` at the first of `stops` that is outside double quotes.
std::string_view cutOutsideQuotes(std::string_view text, std::initializer_list<std::string_view> stops) {
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    // A stop inside quotes is passed over, and an unclosed quote shields everything after it.
    if (text[i] == '"') quoted = !quoted;
    if (quoted) continue;
    for (std::string_view stop : stops)
      if (text.substr(i, stop.size()) == stop) return text.substr(0, i);
  }
  return text;
}

// The licence an item states: the words after its first "licence"/"license", up to the end of
// that clause; a closing parenthesis opened before the word ends it too.
std::optional<std::string> licenceOf(std::string_view item) {
  size_t at = findNoCase(item, "licence");
  const size_t american = findNoCase(item, "license");
  // npos is the largest size_t, so this comparison picks the earlier spelling and also copes with
  // either one missing. Both spellings have seven letters, which is why one offset serves below.
  if (american < at) at = american;
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = item.substr(at + 7);
  while (!rest.empty() && (rest.front() == ':' || rest.front() == ' ')) rest.remove_prefix(1);
  // A full stop ends the clause only with a space after it, so "4.0" is not split.
  rest = cutOutsideQuotes(rest, {";", ". "});
  int depth = 0;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '(') ++depth;
    // Depth is counted from the licence word on, so it falls below zero at the end of a
    // parenthesis opened earlier: "Icons (licence: CC0) by hand" gives "CC0", while "licence: CC0
    // (see notes)" keeps its pair.
    if (rest[i] == ')' && --depth < 0) {
      rest = rest.substr(0, i);
      break;
    }
  }
  std::string licence = trimmed(rest);
  if (licence.empty()) return std::nullopt;
  return licence;
}

// What an item credits: a quoted credit it asks for, else its "Source:", else nothing.
std::optional<std::string> subjectOf(std::string_view item) {
  const size_t credit = findNoCase(item, "credit \"");
  if (credit != std::string_view::npos) {
    const size_t begin = credit + 8;
    const size_t end = item.find('"', begin);
    // An empty or unclosed quoted credit is ignored and the source is tried instead.
    if (end != std::string_view::npos && end > begin) return std::string(item.substr(begin, end - begin));
  }
  const size_t source = item.find("Source:");
  if (source != std::string_view::npos) {
    std::string subject = trimmed(cutOutsideQuotes(item.substr(source + 7), {" (", ",", ";", ". "}));
    if (!subject.empty()) return subject;
  }
  return std::nullopt;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Whether `word` names a folder of the notes ("Countries/"): the reader of the About window
// knows nothing of the shipped files' layout.
bool isFolderName(std::string_view word) { return word.size() > 1 && word.back() == '/' && word.find(' ') == word.npos; }

// "Boundaries/ — first-level administrative rings" names its folder and then what it holds: the
// credit is for what it holds ("First-level administrative rings").
std::string headingSubject(const std::string& heading) {
  static constexpr std::string_view kDash = " \u2014 ";
  const size_t dash = heading.find(kDash);
  if (dash == std::string::npos || !isFolderName(std::string_view(heading).substr(0, dash))) return heading;
  std::string subject = heading.substr(dash + kDash.size());
  if (!subject.empty() && subject[0] >= 'a' && subject[0] <= 'z') subject[0] = char(subject[0] - 'a' + 'A');
  return subject;
}

// "as Countries/ (Natural Earth 1:10m admin-1, public domain)" refers to another folder's licence
// and then states it: the statement alone.
std::string licenceWithoutFolder(const std::string& licence) {
  if (!startsWith(licence, "as ")) return licence;
  const size_t open = licence.find(" (");
  if (open == std::string::npos || !isFolderName(std::string_view(licence).substr(3, open - 3)) || licence.back() != ')')
    return licence;
  // Leaves out the " (" in front and the ")" behind. In the example above the text has 58
  // characters and " (" stands at 13, so 58 - 13 - 3 = 42 characters remain, the statement alone.
  return licence.substr(open + 2, licence.size() - open - 3);
}

}  // namespace about_credits_detail

namespace QelAboutCredits {

Section condense(std::string_view markdown, std::string_view fallbackTitle) {
  namespace detail = about_credits_detail;
  Section section;
  std::string heading;  // the current "## " heading
  std::string item;     // the bullet or paragraph being collected
  bool inFence = false;

  // Closes the item in hand. It has to run before the heading changes, so that the item is
  // credited under the heading it stood below. With nothing collected it adds nothing, so callers
  // need not check first.
  const auto finishItem = [&] {
    const std::string text = detail::plain(item);
    item.clear();
    const std::optional<std::string> licence = detail::licenceOf(text);
    if (!licence) return;
    std::string subject = detail::subjectOf(text).value_or(detail::headingSubject(heading));
    if (subject.empty()) subject = section.title;
    Credit credit{std::move(subject), detail::licenceWithoutFolder(*licence)};
    if (std::find(section.credits.begin(), section.credits.end(), credit) == section.credits.end())
      section.credits.push_back(std::move(credit));
  };

  size_t start = 0;
  while (start <= markdown.size()) {
    size_t end = markdown.find('\n', start);
    if (end == std::string_view::npos) end = markdown.size();
    std::string_view line = markdown.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view bare = qelTrimSpacesAndTabs(line);

    if (detail::startsWith(bare, "```") || detail::startsWith(bare, "~~~")) {
      finishItem();
      inFence = !inFence;
      continue;
    }
    if (inFence) continue;
    if (bare.empty() || detail::startsWith(bare, "|")) {
      finishItem();
      continue;
    }
    if (detail::startsWith(bare, "#")) {
      finishItem();
      const size_t level = bare.find_first_not_of('#');
      if (level == std::string_view::npos) continue;
      const std::string title = detail::trimmed(detail::plain(bare.substr(level)));
      // The first level-one heading with text names the section; a later one, like the deeper
      // levels, becomes the heading for the items below it.
      if (level == 1 && section.title.empty()) section.title = title;
      else heading = title;
      continue;
    }
    const bool bullet = detail::startsWith(bare, "- ") || detail::startsWith(bare, "* ") ||
                        detail::startsWith(bare, "+ ");
    if (bullet) {
      finishItem();
      item = std::string(bare.substr(2));
    } else {
      // Joined with a space so that a licence wrapped onto the next line still reads as one
      // clause. Markup is removed only after joining, so a wrapped link is still recognised.
      if (!item.empty()) item.push_back(' ');
      item += bare;
    }
  }
  // The last item may have no blank line or heading after it to close it.
  finishItem();
  if (section.title.empty()) section.title = std::string(fallbackTitle);
  // Credits collected before a title was known may still have an empty subject here.
  for (Credit& credit : section.credits)
    if (credit.subject.empty()) credit.subject = section.title;
  return section;
}

std::vector<std::filesystem::path> sourceFiles(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code error;
  // The error_code overloads keep a missing or unreadable folder from throwing; a failure midway
  // ends the walk and keeps the files found so far.
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  if (error) return files;
  for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    if (it->path().filename() == "SOURCES.md" && it->is_regular_file(error)) files.push_back(it->path());
  }
  // Directory order is unspecified, so sorting keeps the sections in the same order from run to
  // run.
  std::sort(files.begin(), files.end());
  return files;
}

std::string text(const std::vector<Section>& sections) {
  std::string out;
  for (const Section& section : sections) {
    if (section.credits.empty()) continue;
    if (!out.empty()) out += "\n";
    out += section.title + "\n";
    for (const Credit& credit : section.credits) out += "\u2022 " + credit.subject + " \u2014 " + credit.licence + "\n";
  }
  return out;
}

std::string creditsText(const std::filesystem::path& folder) {
  std::vector<Section> sections;
  for (const std::filesystem::path& file : sourceFiles(folder)) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) continue;
    const std::string markdown((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad()) continue;
    // A note without a title takes its folder's name, so "credits/Countries/SOURCES.md" is listed
    // as "Countries".
    sections.push_back(condense(markdown, file.parent_path().filename().string()));
  }
  return text(sections);
}

std::filesystem::path stagedFolder() { return QelBundledResource::directory() / "credits"; }

}  // namespace QelAboutCredits
