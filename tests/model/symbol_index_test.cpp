/*
 * Checks how an APRS symbol, a table character plus a code, is sorted into a category, described,
 * derived from a destination or an SSID, and carried through JSON, and how the symbol index is
 * read from disk. The symbol tests build small indexes in memory, so their lookups can be followed
 * from the entries beside them. The index tests read the test data file once through a cached
 * copy, or write fixtures into temporary folders. The resource test also changes an environment
 * variable and the shared bundle directory, and has to undo both before later tests run.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "common/bundled_resource.h"
#include "common/json_value.h"
#include "model/aprs/symbol.h"
#include "model/aprs/symbol_index.h"

namespace symbol_index_test {

namespace fs = std::filesystem;
using Category = QelAprsSymbol::Category;
using Source = QelAprsSymbol::Source;

// Splits the text after its first byte: "/>>" becomes table "/" and the two-character code ">>",
// and "/" alone gets an empty code. The text must not be empty, since substr(1) would then throw.
QelAprsSymbol symbol(std::string_view text, Source source = Source::information) {
  return QelAprsSymbol{std::string(text.substr(0, 1)), std::string(text.substr(1)), source};
}

// Loaded on the first call and shared by later ones, so the file is parsed once per process.
const QelAprsSymbolIndex& realIndex() {
  static const QelAprsSymbolIndex index = QelAprsSymbolIndex::load(fs::path(QEL_TEST_DATA_DIR) / "aprs/symbols.dense.json");
  return index;
}

// A fresh folder for fixture files, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    // The process id keeps test processes running side by side apart, and the counter keeps
    // folders within one process apart, as when a test holds two at once.
    path_ = fs::temp_directory_path() / ("tolvane-symbols-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    // The overload with an error code is needed here: an exception leaving a destructor would end
    // the process, while a folder left behind does no harm to the result.
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path write(const std::string& name, const std::string& text) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a caller can open the returned path. Writing the same name again replaces the earlier
    // content.
    std::ofstream(path_ / name, std::ios::binary) << text;
    return path_ / name;
  }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

// Sets or clears TOLVANE_RESOURCES for one test and puts the old value back.
class ResourcesVariable {
 public:
  explicit ResourcesVariable(const std::optional<std::string>& value) {
    // Copied into a string because the pointer from getenv may no longer be valid after setenv. An
    // unset variable leaves old_ empty, which lets the destructor tell it from one set to an empty
    // text.
    if (const char* old = std::getenv(kName)) old_ = old;
    if (value) ::setenv(kName, value->c_str(), 1);
    else ::unsetenv(kName);
  }
  ~ResourcesVariable() {
    if (old_) ::setenv(kName, old_->c_str(), 1);
    else ::unsetenv(kName);
  }

 private:
  static constexpr const char* kName = "TOLVANE_RESOURCES";
  std::optional<std::string> old_;
};


// The table can change what a code means: "/[" is a person but "\[" is other. An overlay character
// stands in for the alternate table, so "E!" is an emergency like "\!" and not other like "/!". An
// absent code, or one of two characters, falls to other.
TEST(AprsSymbol, CategoryFollowsTheTableAndCode) {
  const struct {
    const char* symbol;
    Category expected;
  } cases[] = {
      {"/_", Category::weather},     {"\\_", Category::weather},    {"/W", Category::weather},
      {"\\H", Category::weather},    {"/H", Category::home},        {"\\!", Category::emergency},
      {"E!", Category::emergency},   {"/!", Category::other},       {"/>", Category::vehicle},
      {"\\>", Category::vehicle},    {"E>", Category::vehicle},     {"/k", Category::vehicle},
      {"/[", Category::person},      {"\\[", Category::other},      {"/e", Category::person},
      {"/O", Category::balloon},     {"\\O", Category::balloon},    {"/^", Category::aircraft},
      {"\\^", Category::aircraft},   {"/X", Category::aircraft},    {"\\X", Category::other},
      {"/'", Category::aircraft},    {"/g", Category::aircraft},    {"/s", Category::boat},
      {"\\s", Category::boat},       {"\\N", Category::boat},       {"/N", Category::other},
      {"/Y", Category::boat},        {"/-", Category::home},        {"\\-", Category::home},
      {"5-", Category::home},        {"\\y", Category::other},      {"/y", Category::home},
      {"/#", Category::digipeater},  {"I#", Category::digipeater},  {"/&", Category::gateway},
      {"I&", Category::gateway},     {"/*", Category::vehicle},     {"\\k", Category::vehicle},
      {"/", Category::other},        {"/>>", Category::other},
  };
  for (const auto& c : cases) EXPECT_EQ(symbol(c.symbol).category(), c.expected) << c.symbol;

  // Moving stations are exactly the categories before weather.
  EXPECT_LT(symbol("/[").category(), Category::weather);
  // The exact sizes make an added or dropped code fail here, so a change to either set has to be
  // repeated in this test.
  EXPECT_EQ(QelAprsSymbol::mobileCodes().size(), 27u);
  EXPECT_EQ(QelAprsSymbol::alternateMobileCodes().size(), 10u);
  EXPECT_TRUE(QelAprsSymbol::mobileCodes().contains("*"));
  EXPECT_TRUE(QelAprsSymbol::alternateMobileCodes().contains("N"));
}

// The category alone does not settle this: "E>" and "\k" are both vehicles, yet the second does
// not use its course. The table counts too, as "\n" does and "/n" does not.
TEST(AprsSymbol, UsesCourseForMovingGlyphsOnly) {
  for (const char* yes : {"/>", "/g", "\\n", "E>", "/^", "\\s", "/v"})
    EXPECT_TRUE(symbol(yes).usesCourse()) << yes;
  for (const char* no : {"/[", "/O", "\\k", "/n", "\\g", "/"})
    EXPECT_FALSE(symbol(no).usesCourse()) << no;
}

TEST(AprsSymbol, DescriptionPrefersOverlaysThenTheIndex) {
  const QelAprsSymbolIndex index({{"\\&", "Gateway station"}, {"/>", "Car"}, {"\\>", "Car (alt)"}}, {});
  // "I&" has an overlay text of its own, which wins over the index. "Q&" has none, so its lookup
  // falls back to the alternate table's "\&". "/&" belongs to the primary table and does not
  // borrow that entry.
  EXPECT_EQ(symbol("I&").symbolDescription(index), "iGate");
  EXPECT_EQ(symbol("Q&").symbolDescription(index), "Gateway station");
  EXPECT_EQ(symbol("/>").symbolDescription(index), "Car");
  EXPECT_EQ(symbol("\\>").symbolDescription(index), "Car (alt)");
  EXPECT_EQ(symbol("/&").symbolDescription(index), std::nullopt);
  // Overlays still work with an empty index.
  EXPECT_EQ(symbol("KY").symbolDescription(QelAprsSymbolIndex()), "Kenwood radio");
  EXPECT_EQ(symbol("Q&").symbolDescription(QelAprsSymbolIndex()), std::nullopt);

  const auto& overlays = QelAprsSymbol::overlayDescriptions();
  EXPECT_EQ(overlays.size(), 110u);
  // A key is an overlay character followed by a code, as in "W#". The loop catches a mistyped key
  // or a blank text anywhere in the table.
  for (const auto& [key, text] : overlays) {
    EXPECT_EQ(key.size(), 2u) << key;
    EXPECT_FALSE(text.empty()) << key;
  }
  EXPECT_EQ(overlays.at("W#"), "WIDEn-N and SSn-N digipeater with trapping");
  EXPECT_EQ(overlays.at("R_"), "Weather station with radiation sensor");
}

TEST(AprsSymbol, FromDestinationReadsNumberedAndTwoCharacterForms) {
  // The last three entries test the shape of the stored symbol: "\kk" has two characters after the
  // table and "\" has none, so both are refused, while the two bytes after the backslash in "IJ"
  // are one UTF-8 character and are accepted.
  const QelAprsSymbolIndex index({}, {{"AB", "\\k"}, {"CD", "/k"}, {"C9", "/9"}, {"12", "/1"}, {"C4", "/4"},
                                      {"EF", "\\kk"}, {"GH", "\\"}, {"IJ", "\\\xC3\xA9"}});
  // In the numbered form C picks the primary table and E the alternate, and the number plus 32 is
  // the character code: GPSC43 gives 75, "K". Numbers outside 1 to 94, too large to hold, or
  // followed by other text fall through to the two characters after the prefix, so GPSC95 looks up
  // "C9" and GPSC43-2 looks up "C4". A sixth character that is a digit or capital becomes the
  // overlay, but only on an alternate-table symbol: SPCABZ gives "Zk", SPCCDZ stays "/k".
  const struct {
    const char* destination;
    std::optional<const char*> expected;  // table followed by code
  } cases[] = {
      {"GPSC43", "/K"},      {"GPSE01", "\\!"},     {"GPSC0043", "/K"},  {"GPSC94", "/~"},
      {"GPSC95", "/9"},      {"GPSC00", std::nullopt}, {"GPS12", "/1"},  {"GPSC43-2", "/4"},
      {"GPSC99999999999999999999", "/9"},
      {"SPCABZ", "Zk"},      {"SYMAB1", "1k"},      {"SPCAB", "\\k"},    {"SPCABz", "\\k"},
      {"SPCCDZ", "/k"},      {"SPCEF", std::nullopt}, {"SPCGH", std::nullopt}, {"SPCIJ", "\\\xC3\xA9"},
      {"APRS", std::nullopt}, {"GPSC", std::nullopt}, {"GPSXY", std::nullopt}, {"XYZAB", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto found = QelAprsSymbol::fromDestination(c.destination, false, index);
    if (!c.expected) {
      EXPECT_EQ(found, std::nullopt) << c.destination;
      continue;
    }
    // ASSERT ends the test here, since the lines below dereference the result.
    ASSERT_TRUE(found) << c.destination;
    EXPECT_EQ(found->table + found->code, *c.expected) << c.destination;
    EXPECT_EQ(found->source, Source::destination);
  }
  // Both destinations resolve in the table above; with the second argument true neither form is
  // read.
  EXPECT_EQ(QelAprsSymbol::fromDestination("GPSC43", true, index), std::nullopt);
  EXPECT_EQ(QelAprsSymbol::fromDestination("SPCABZ", true, index), std::nullopt);
  // Without the index only the numbered form is left.
  EXPECT_EQ(QelAprsSymbol::fromDestination("GPSC43", false, QelAprsSymbolIndex()), symbol("/K", Source::destination));
  EXPECT_EQ(QelAprsSymbol::fromDestination("SPCAB", false, QelAprsSymbolIndex()), std::nullopt);
}

TEST(AprsSymbol, FromSsidCoversOneToFifteen) {
  const struct {
    const char* ssid;
    const char* code;
  } cases[] = {{"1", "a"}, {"2", "U"}, {"3", "f"}, {"4", "b"}, {"5", "Y"}, {"6", "X"}, {"7", "'"}, {"8", "s"},
               {"9", ">"}, {"10", "<"}, {"11", "O"}, {"12", "j"}, {"13", "R"}, {"14", "k"}, {"15", "v"}};
  for (const auto& c : cases)
    EXPECT_EQ(QelAprsSymbol::fromSsid(c.ssid), (QelAprsSymbol{"/", c.code, Source::ssid})) << c.ssid;
  EXPECT_EQ(QelAprsSymbol::fromSsid("9"), symbol("/>", Source::ssid));
  EXPECT_EQ(QelAprsSymbol::fromSsid("+9"), symbol("/>", Source::ssid));
  // The SSID is read as a number, which is why "+9" passes as 9 above. 0, 16 and -1 lie outside 1
  // to 15, and the empty text and "A" are not numbers.
  for (const char* none : {"", "0", "16", "-1", "A"}) EXPECT_EQ(QelAprsSymbol::fromSsid(none), std::nullopt) << none;
}

TEST(AprsSymbol, JsonFormAndIdentity) {
  const QelAprsSymbol s{"\\", "k", Source::ssid};
  // The whole text is compared, so the order of the keys and the escaped backslash are part of
  // what is fixed here.
  EXPECT_EQ(s.toJson().jsonText(), R"({"table":"\\","code":"k","source":"ssid"})");
  EXPECT_EQ(QelAprsSymbol::fromJson(s.toJson()), s);
  for (Source source : {Source::information, Source::destination, Source::ssid}) {
    const QelAprsSymbol t{"/", ">", source};
    EXPECT_EQ(QelAprsSymbol::fromJson(t.toJson()), t);
  }
  EXPECT_EQ(symbol("/>", Source::destination).toJson().jsonText(), R"({"table":"/","code":">","source":"destination"})");
  EXPECT_EQ(symbol("/>").toJson().jsonText(), R"({"table":"/","code":">","source":"information"})");
  // All five are well-formed JSON, so the error has to come from fromJson: no source, a source in
  // the wrong case, no code, a table that is a number, and an array in place of an object.
  for (const char* bad : {R"({"table":"/","code":">"})", R"({"table":"/","code":">","source":"SSID"})",
                          R"({"table":"/","source":"ssid"})", R"({"table":1,"code":">","source":"ssid"})", "[]"})
    EXPECT_THROW(QelAprsSymbol::fromJson(*QelJsonValue::parse(bad)), QelJsonDecodeError) << bad;

  EXPECT_NE(s, (QelAprsSymbol{"\\", "k", Source::information}));
  // Hashes of unequal values may collide in general; this pair shows that the source takes part in
  // the hash, as it does in equality.
  EXPECT_NE(std::hash<QelAprsSymbol>{}(s), std::hash<QelAprsSymbol>{}(QelAprsSymbol{"\\", "k", Source::information}));
  EXPECT_EQ(std::hash<QelAprsSymbol>{}(s), std::hash<QelAprsSymbol>{}(QelAprsSymbol{"\\", "k", Source::ssid}));
}

TEST(AprsSymbolIndex, LoadsTheShippedFile) {
  const auto& index = realIndex();
  // Lower bounds rather than exact counts, so that the data file can grow without breaking the
  // test.
  EXPECT_GT(index.descriptions().size(), 150u);
  EXPECT_GT(index.destinationCodes().size(), 150u);
  EXPECT_EQ(index.descriptions().at("/U"), "Bus");
  EXPECT_FALSE(index.descriptions().contains("\\]"));  // listed without a description
  EXPECT_EQ(index.destinationCodes().at("PU"), "/U");
  // "PU" is not a numbered form, so this goes through both loaded maps: destination "PU" gives
  // "/U", and "/U" gives "Bus" below.
  EXPECT_EQ(QelAprsSymbol::fromDestination("GPSPU", false, index), symbol("/U", Source::destination));
  EXPECT_EQ(symbol("/U").symbolDescription(index), "Bus");
}

TEST(AprsSymbolIndex, BrokenFilesLeaveTheirMapsEmpty) {
  const TempFolder folder;
  std::string diagnostic;
  const auto load = [&](const std::string& text) {
    // Cleared first because a good load leaves the text alone or empty; otherwise the message of
    // the previous broken file could be taken for this one's.
    diagnostic.clear();
    return QelAprsSymbolIndex::load(folder.write("symbols.dense.json", text), &diagnostic);
  };
  const std::string expectedDiagnostic = "No APRS symbol index at " + (folder.path() / "symbols.dense.json").string();

  // An empty file, broken or cut-off JSON, and valid JSON whose top level is not an object are all
  // reported just like a file that is not there.
  for (const char* unusable : {"", "not json", "[1,2]", "\"x\"", R"({"symbols":{})"}) {
    const auto index = load(unusable);
    EXPECT_TRUE(index.descriptions().empty() && index.destinationCodes().empty()) << unusable;
    EXPECT_EQ(diagnostic, expectedDiagnostic) << unusable;
  }

  // Symbols that are objects without a usable description are skipped one by one: "/b" has none
  // and "/c" has a number, yet "/a" stays. The unknown key "other" is ignored.
  auto index = load(R"({"symbols":{"/a":{"description":"A"},"/b":{"tocall":"x"},"/c":{"description":3}},)"
                    R"("tocalls":{"AB":"/a"},"other":7})");
  EXPECT_EQ(index.descriptions(), (QelAprsSymbolIndex::Texts{{"/a", "A"}}));
  EXPECT_EQ(index.destinationCodes(), (QelAprsSymbolIndex::Texts{{"AB", "/a"}}));
  EXPECT_EQ(diagnostic, "");

  // A symbol that is not an object at all is treated more strictly: "/b" empties the whole
  // description map, "/a" included. The destination map is judged separately and survives.
  index = load(R"({"symbols":{"/a":{"description":"A"},"/b":"B"},"tocalls":{"AB":"/a"}})");
  EXPECT_TRUE(index.descriptions().empty());
  EXPECT_EQ(index.destinationCodes().size(), 1u);

  // The same holds the other way round: the number under "CD" costs the whole destination map,
  // while the descriptions stay.
  index = load(R"({"symbols":{"/a":{"description":"A"}},"tocalls":{"AB":"/a","CD":1}})");
  EXPECT_EQ(index.descriptions().size(), 1u);
  EXPECT_TRUE(index.destinationCodes().empty());

  index = load(R"({"symbols":[],"tocalls":"x"})");
  EXPECT_TRUE(index.descriptions().empty() && index.destinationCodes().empty());

  index = QelAprsSymbolIndex::load(folder.path() / "missing.json", &diagnostic);
  EXPECT_TRUE(index.descriptions().empty());
  EXPECT_EQ(diagnostic, "No APRS symbol index at " + (folder.path() / "missing.json").string());
  index = QelAprsSymbolIndex::load(folder.path(), &diagnostic);  // a folder, not a file
  EXPECT_TRUE(index.descriptions().empty());
  // With no path the message says "nil". The returned index is dropped, as the message is what is
  // tested.
  QelAprsSymbolIndex::load(std::nullopt, &diagnostic);
  EXPECT_EQ(diagnostic, "No APRS symbol index at nil");
}

TEST(AprsSymbolIndex, ResourceUrlPrefersTheEnvironmentFolder) {
  const TempFolder bundle, override_;
  bundle.write("symbols.dense.json", R"({"symbols":{"/a":{"description":"A"}}})");
  QelBundledResource::setDirectory(bundle.path());
  {
    // Unset explicitly, so that a value in the environment running the tests cannot steer the
    // lookup away from the bundle.
    const ResourcesVariable unset(std::nullopt);
    EXPECT_EQ(QelAprsSymbolIndex::resourceUrl("symbols.dense", "json"), bundle.path() / "symbols.dense.json");
    // The bundle lookup yields no path for a file it lacks, unlike the environment folder below,
    // whose path is returned without the file being there.
    EXPECT_EQ(QelAprsSymbolIndex::resourceUrl("tocalls.dense", "json"), std::nullopt);
    EXPECT_EQ(QelAprsSymbolIndex::load(QelAprsSymbolIndex::resourceUrl("symbols.dense", "json")).descriptions().size(), 1u);
  }
  {
    // Set, the folder wins even when it lacks the file: the bundle is not consulted.
    const ResourcesVariable set(override_.path().string());
    const auto url = QelAprsSymbolIndex::resourceUrl("symbols.dense", "json");
    EXPECT_EQ(url, override_.path() / "symbols.dense.json");
    EXPECT_TRUE(QelAprsSymbolIndex::load(url).descriptions().empty());
  }
  // Cleared before the TempFolder destructors delete the bundle folder, so later tests are not
  // pointed at a directory that is gone.
  QelBundledResource::setDirectory(std::nullopt);
}

}  // namespace symbol_index_test
