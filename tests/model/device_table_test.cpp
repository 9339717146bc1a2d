/*
 * Checks how a sender's device is looked up, either from an APRS destination matched against
 * patterns or from the type byte and last two bytes of a Mic-E packet. Most tests build a small
 * table in memory or from JSON text, while two read the shipped table, which is loaded once and
 * shared. A table sorts its patterns as it is built and a lookup answers with the first that
 * matches, so the tests cover the matching, the order, and then the lookup that relies on both.
 * The rest settle how much of a damaged table survives reading, and what equality and hashing of a
 * device take into account.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/aprs/device_table.h"

namespace device_table_test {

namespace fs = std::filesystem;
using Device = QelAprsDevices::Device;

Device named(const char* model) {
  Device d;
  d.model = model;
  return d;
}

// Each pattern doubles as its device's model, so a test can read from the device it gets back
// which pattern won. Patterns may be passed in any order, since the table sorts them itself.
QelAprsDevices tableOf(std::vector<const char*> patterns) {
  std::vector<QelAprsDevices::Tocall> tocalls;
  for (const char* p : patterns) tocalls.push_back({p, named(p)});
  return QelAprsDevices(std::move(tocalls), {}, {}, {});
}

// The model (= pattern) of the device found for the destination, or "" when none.
std::string found(const QelAprsDevices& table, std::string_view destination) {
  // The result points at an entry inside the table, so it is good only while the table lives.
  const Device* d = table.deviceForTocall(destination);
  return d ? *d->model : "";
}

// Loaded on first use and then shared. A missing file would give an empty table and not an error,
// so a test that loops over the entries must first check that there are some.
const QelAprsDevices& realTable() {
  static const QelAprsDevices table = QelAprsDevices::load(fs::path(QEL_TEST_DATA_DIR) / "aprs/tocalls.dense.json");
  return table;
}

std::optional<QelAprsDevices> parse(const std::string& text) { return QelAprsDevices::parse(text); }


TEST(AprsDevices, PatternWildcards) {
  const struct {
    const char* pattern;
    const char* text;
    bool expected;
  } cases[] = {
      {"APnnn*", "AP123", true},      {"APnnn*", "AP1234", true},     {"APnnn*", "APK123", false},
      {"APnnn*", "AP12", false},      {"APDR??", "APDR16", true},     {"APDR??", "APDR16-1", false},
      {"APDR??", "APDR1", false},     {"APDR*", "APDR16-1", true},    {"APDR*", "APDR", true},
      {"APDR*", "APD", false},        {"n", "5", true},               {"n", "a", false},
      {"n", "55", false},             {"", "", true},                 {"", "A", false},
      {"*", "", true},                {"A*nn", "AXYZ", true},         {"apdr", "APDR", false},
      {"APRS", "APRS", true},         {"APRS", "APRSX", false},       {"?", "\xFF", true},
      {"N", "n", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QelAprsDevices::matches(c.pattern, c.text), c.expected) << c.pattern << " / " << c.text;
  // Only characters that stand for themselves count: A and P in the first pattern, A, P, K and 0
  // in the second.
  EXPECT_EQ(QelAprsDevices::literalCount("APnn?*"), 2u);
  EXPECT_EQ(QelAprsDevices::literalCount("APK0??"), 4u);
}

TEST(AprsDevices, MoreLiteralsThenLongerPatternsWin) {
  const auto table = tableOf({"APK0*", "APnnnn", "APK0??", "AP*"});
  EXPECT_EQ(found(table, "APK003"), "APK0??");
  EXPECT_EQ(found(table, "APK0"), "APK0*");
  EXPECT_EQ(found(table, "APK0123"), "APK0*");
  EXPECT_EQ(found(table, "AP1234"), "APnnnn");
  EXPECT_EQ(found(table, "APX"), "AP*");
  EXPECT_EQ(found(table, "XYZ"), "");
  EXPECT_EQ(found(table, ""), "");
  std::vector<std::string> order;
  for (const auto& t : table.tocalls()) order.push_back(t.pattern);
  EXPECT_EQ(order, (std::vector<std::string>{"APK0??", "APK0*", "APnnnn", "AP*"}));

  // Patterns that start with a wildcard are tried in their sorted place among the others.
  const auto mixed = tableOf({"APK*", "?PK0034", "APK00??", "", "nn"});
  EXPECT_EQ(found(mixed, "APK0034"), "?PK0034");
  EXPECT_EQ(found(mixed, "XPK0034"), "?PK0034");
  EXPECT_EQ(found(mixed, "APK0035"), "APK00??");
  EXPECT_EQ(found(mixed, "APK"), "APK*");
  EXPECT_EQ(found(mixed, "12"), "nn");
  // This would also hold if nothing were found, because the model of the empty pattern is itself
  // empty. The two checks below use the pointer to tell the cases apart.
  EXPECT_EQ(found(mixed, ""), "");
  // The temporary table lives until the comparison is done, so the pointer into it is still good
  // here.
  EXPECT_EQ(tableOf({"APK*", ""}).deviceForTocall("")->model, "");
  EXPECT_EQ(tableOf({"APK*", ""}).deviceForTocall("A"), nullptr);
}

TEST(AprsDevices, IndexedLookupAgreesWithALinearScanOfTheShippedTable) {
  const auto& table = realTable();
  // With an empty table both lookups would agree on nothing, and the comparison below would prove
  // nothing.
  ASSERT_GT(table.tocalls().size(), 300u);
  // Every pattern with its wildcards filled in, plus variations and random texts.
  std::vector<std::string> texts = {"", "A", "AP", "APRS", "APRS-1", "APDR16-1", "APZ", "APZ123456", "PSKAPR"};
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(7);
  // It holds the wildcard characters too, since in a destination they are plain text and mustn't
  // act as wildcards.
  const std::string alphabet = "AP0123456789KRSZDXN-?*n";
  for (const auto& entry : table.tocalls()) {
    std::string text;
    for (char c : entry.pattern) {
      // A * may stand for nothing, so the text can end here and still match its pattern.
      if (c == '*') break;
      text += c == 'n' ? char('0' + random() % 10) : c == '?' ? alphabet[random() % alphabet.size()] : c;
    }
    texts.push_back(text);
    // The added -9 makes the text too long for its own pattern unless that ends in *, and the half
    // below is usually too short. Both push the lookup on to other patterns or to none.
    texts.push_back(text + "-9");
    texts.push_back(text.substr(0, text.size() / 2));
  }
  for (int i = 0; i < 5000; ++i) {
    std::string text = random() % 2 ? "AP" : "";
    for (size_t n = random() % 6; n > 0; --n) text += alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  for (const auto& text : texts) {
    const Device* linear = nullptr;
    // tocalls() is in sorted order, so the first match is the right answer by definition.
    // Addresses are compared and not contents, so the index must find the very same entry, not
    // just an equal device.
    for (const auto& entry : table.tocalls())
      if (QelAprsDevices::matches(entry.pattern, text)) {
        linear = &entry.device;
        break;
      }
    EXPECT_EQ(table.deviceForTocall(text), linear) << text;
  }
}

TEST(AprsDevices, ShippedTableIdentifiesDevices) {
  const auto& table = realTable();
  const Device* droid = table.deviceForTocall("APDR16");
  ASSERT_TRUE(droid);
  EXPECT_EQ(droid->model, "APRSdroid");
  EXPECT_EQ(droid->deviceClass, "app");
  EXPECT_EQ(droid->os, "Android");
  // The destination is matched as it stands: a suffix such as -1 isn't cut off first.
  EXPECT_EQ(table.deviceForTocall("APDR16-1"), nullptr);
  EXPECT_EQ(table.deviceForTocall("APK004")->model, "TH-D74");
  EXPECT_EQ(table.deviceForTocall("APK009")->model, "TH-D7");
  EXPECT_EQ(table.deviceForTocall("APZ42")->model, "Experimental");
  EXPECT_EQ(table.deviceForTocall("AP123D")->model, "uSmartDigi D-Gate");
  EXPECT_EQ(table.deviceForTocall("APANC1")->features, std::vector<std::string>{"messaging"});
  EXPECT_EQ(table.classes().at("ht"), "HT");
  ASSERT_TRUE(table.deviceForMicE('`', '_', '3'));
  EXPECT_EQ(table.deviceForMicE('`', '_', '3')->device->model, "FT5D");
  EXPECT_EQ(table.deviceForMicE(']', std::nullopt, '=')->device->model, "TM-D710");
}

TEST(AprsDevices, MicELookUps) {
  QelAprsDevices::Devices mice{{"_3", named("FT5D")}};
  // A legacy key is the type byte, alone or followed by the packet's last byte. The keys of the
  // other list are the last two bytes, without the type.
  QelAprsDevices::Devices legacy{{"]=", named("TM-D710")}, {"]", named("TM-D700")}, {">", named("TH-D7A")},
                                 {">\xEF\xBF\xBD", named("replacement")}};
  const QelAprsDevices table({}, mice, legacy, {});
  const QelAprsDevices onlySuffixed({}, mice, {{"]=", named("TM-D710")}}, {});
  // Writes a result as model/suffixLength, where the length is how many of the last bytes the
  // match used: 2 for _3, 1 for =, and 0 when the type alone decided.
  const auto model = [](const std::optional<QelAprsDevices::MicEDevice>& d) {
    return d ? *d->device->model + "/" + std::to_string(d->suffixLength) : std::string("none");
  };
  using B = std::optional<uint8_t>;
  // Types 0x60 and 0x27 need both last bytes, in order. For ] and > the type with the last byte is
  // tried first, then the type alone, which is why onlySuffixed finds nothing for x. A last byte
  // of 0xFF is looked up as the replacement character, three bytes in the key but still a suffix
  // of 1.
  const struct {
    const QelAprsDevices& table;
    B type, secondToLast, last;
    const char* expected;
  } cases[] = {
      {table, 0x60, '_', '3', "FT5D/2"},
      {table, 0x27, '_', '3', "FT5D/2"},
      {table, 0x60, std::nullopt, '3', "none"},
      {table, 0x60, '_', std::nullopt, "none"},
      {table, 0x60, '3', '_', "none"},
      {table, ']', 'x', '=', "TM-D710/1"},
      {table, ']', std::nullopt, 'x', "TM-D700/0"},
      {table, ']', std::nullopt, std::nullopt, "TM-D700/0"},
      {onlySuffixed, ']', std::nullopt, 'x', "none"},
      {table, '>', std::nullopt, std::nullopt, "TH-D7A/0"},
      {table, '>', std::nullopt, 0xFF, "replacement/1"},
      {table, 'T', '_', '3', "none"},
      {table, std::nullopt, '_', '3', "none"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(model(c.table.deviceForMicE(c.type, c.secondToLast, c.last)), c.expected)
        << int(c.type.value_or(0)) << " " << int(c.secondToLast.value_or(0)) << " " << int(c.last.value_or(0));
}

TEST(AprsDevices, ReadsSectionsIndependentlyAndKeepsWellTypedMembers) {
  const auto table = parse(R"({
    "tocalls": {"APX": {"vendor": "V", "model": 7, "class": "ht", "os": "Linux", "features": ["messaging", 1],
                        "contact": "x"},
                "APY": {"features": ["messaging", "item-in-msg"]}},
    "mice": {"_3": {"vendor": "Yaesu"}},
    "micelegacy": {"]": "not an object"},
    "classes": {"ht": {"shown": "HT", "description": "d"}, "rig": {"description": "d"}, "app": {"shown": 1}},
    "extra": 1})");
  ASSERT_TRUE(table);
  const Device* x = table->deviceForTocall("APX");
  ASSERT_TRUE(x);
  // Comparing whole devices shows that the numeric model and the features list with a number in it
  // were both dropped, while the members beside them were kept.
  Device expected;
  expected.vendor = "V";
  expected.deviceClass = "ht";
  expected.os = "Linux";
  EXPECT_EQ(*x, expected);
  EXPECT_EQ(table->deviceForTocall("APY")->features, (std::vector<std::string>{"messaging", "item-in-msg"}));
  EXPECT_EQ(table->mice().size(), 1u);
  EXPECT_TRUE(table->micelegacy().empty());
  EXPECT_EQ(table->classes(), (QelAprsDevices::Texts{{"ht", "HT"}}));

  // One entry that isn't an object empties its whole section, so APX is lost along with APY, but
  // classes is still read.
  const auto wrongSections = parse(R"({"tocalls": {"APX": {}, "APY": []}, "mice": [], "classes": {"ht": {"shown": "HT"}}})");
  ASSERT_TRUE(wrongSections);
  EXPECT_TRUE(wrongSections->tocalls().empty());
  EXPECT_EQ(wrongSections->deviceForTocall("APX"), nullptr);
  EXPECT_TRUE(wrongSections->mice().empty());
  EXPECT_EQ(wrongSections->classes().size(), 1u);

  // A class that is no object empties the section, whereas one without a usable shown text, like
  // rig and app above, is merely left out.
  EXPECT_TRUE(parse(R"({"classes": {"ht": {"shown": "HT"}, "x": 1}})")->classes().empty());
  for (const char* unusable : {"", "[]", "null", "{", R"({"tocalls":{}} x)"}) EXPECT_FALSE(parse(unusable)) << unusable;
}

TEST(AprsDevices, MissingOrBrokenFileGivesAnEmptyTable) {
  // The process number keeps test runs at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("tolvane-devices-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // The temporary stream closes at the end of the statement, so the text is on disk before it is
  // loaded.
  std::ofstream(folder / "broken.json") << "{\"tocalls\": ";
  std::string diagnostic;
  // The folder itself stands for a path that exists but can't be read as a file.
  for (const fs::path& file : {folder / "missing.json", folder / "broken.json", folder}) {
    const auto table = QelAprsDevices::load(file, &diagnostic);
    EXPECT_TRUE(table.tocalls().empty() && table.mice().empty() && table.micelegacy().empty() && table.classes().empty());
    EXPECT_EQ(table.deviceForTocall("APRS"), nullptr);
    EXPECT_EQ(diagnostic, "No APRS device table at " + file.string());
  }
  QelAprsDevices::load(std::nullopt, &diagnostic);
  EXPECT_EQ(diagnostic, "No APRS device table at nil");
  fs::remove_all(folder);
}

TEST(AprsDevices, DeviceEqualityAndHash) {
  Device a = named("M"), b = named("M");
  a.features = b.features = {"messaging"};
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<Device>{}(a), std::hash<Device>{}(b));
  b.features = {};
  EXPECT_NE(a, b);
  b = a;
  b.vendor = "";
  EXPECT_NE(a, b);  // an empty text is not an absent one
  // Presence has to enter the hash as well: a vendor that is empty and one that is absent must
  // hash differently here.
  EXPECT_NE(std::hash<Device>{}(a), std::hash<Device>{}(b));
}

}  // namespace device_table_test
