#pragma once
// The data credits of the About window. Every shipped data folder carries a SOURCES.md that says
// where its files come from and under which licence; those notes are long, so the About window
// shows them condensed: one line per licensed item ("APRS symbol index by OH7LZB — CC BY-SA
// 4.0"), grouped under each file's title. The staged copies live under <resources>/credits/.
//
// Plain text in, plain text out; the caller shows it as plain text.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace QelAboutCredits {

struct Credit {
  std::string subject;  // what is credited: the named credit, else the source, else the section
  std::string licence;
  friend bool operator==(const Credit&, const Credit&) = default;
};

struct Section {
  std::string title;  // the file's "# " heading
  std::vector<Credit> credits;
  friend bool operator==(const Section&, const Section&) = default;
};

// The credits one SOURCES.md names: every bullet or paragraph that states a licence, in the
// order they appear, each once. Code blocks and tables are skipped. `fallbackTitle` names the
// section when the file has no "# " heading.
Section condense(std::string_view markdown, std::string_view fallbackTitle = {});

// Every file named SOURCES.md in `folder` and below, sorted by path; nothing when the folder is
// missing or cannot be read.
std::vector<std::filesystem::path> sourceFiles(const std::filesystem::path& folder);

// The sections as text: a title line, then one "• subject — licence" line per credit, a blank
// line between sections.
std::string text(const std::vector<Section>& sections);

// The condensed credits of every SOURCES.md under `folder` (unreadable files are left out).
std::string creditsText(const std::filesystem::path& folder);

// The staged credits folder: <resource directory>/credits.
std::filesystem::path stagedFolder();

}  // namespace QelAboutCredits
