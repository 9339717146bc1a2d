// The folder layout is the architecture: a folder may include only the folders below it, and the
// plain C++ layers stay free of Qt, in their includes and in what they link, so they build and
// test without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Lowest first; a folder may include itself and anything earlier in this list. A file belongs to
// the longest folder of the list that holds it.
const std::vector<std::string> kLayers = {
    "common", "common/qt",
    "model/aprs", "model/records", "model",
    "texts", "history",
    "sources/decoders", "sources",
    "feeds",  // a feed folder not named below
    "feeds/adsb/decoders", "feeds/adsb", "feeds/uat/decoders", "feeds/uat",
    "feeds/aprs", "feeds/datalink", "feeds/weather", "feeds/bluetooth/decoders", "feeds/bluetooth",
    "feeds/ogn", "feeds/ais",
    "feeds/sonde", "feeds/transit",
    "history/qt", "map", "map/view", "world", "history/qt/replay",
    "ui/theme", "ui/controls", "ui/browser", "ui/messages", "ui/inspector", "ui/traffic",
    "ui/weather", "ui/history", "ui/main_window", "ui",
    "receiver", "nembrel", "app/decoders", "app/dongles", "app",
};
// Plain C++ folders (their subfolders included, but for "qt" ones), and any folder named
// "decoders".
const std::vector<std::string> kPlainLayers = {"common", "model", "texts", "history"};

int layerOf(const std::string& relative) {
  int found = -1;
  size_t longest = 0;
  for (size_t i = 0; i < kLayers.size(); ++i) {
    const std::string& layer = kLayers[i];
    if (relative.rfind(layer + "/", 0) == 0 && layer.size() > longest) {
      found = int(i);
      longest = layer.size();
    }
  }
  return found;
}

bool isPlain(const std::string& relative) {
  if (relative.find("/qt/") != std::string::npos) return false;
  if (relative.find("/decoders/") != std::string::npos) return true;
  for (const auto& layer : kPlainLayers)
    if (relative.rfind(layer + "/", 0) == 0) return true;
  return false;
}

}  // namespace

TEST(Layering, FoldersIncludeOnlyLowerLayersAndPlainLayersStayFreeOfQt) {
  const fs::path root = QEL_TEST_SOURCE_DIR;
  const std::regex quoted(R"re(^\s*#\s*include\s*"([^"]+)")re");
  const std::regex qtHeader(R"re(^\s*#\s*include\s*<Q[A-Za-z]*[/>])re");
  std::vector<std::string> faults;
  std::set<std::string> seen;  // a folder's files are also under the folders that hold it
  for (const auto& layer : kLayers) {
    const fs::path dir = root / layer;
    if (!fs::exists(dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      const auto ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      const std::string relative = fs::relative(entry.path(), root).generic_string();
      if (!seen.insert(relative).second) continue;
      const int own = layerOf(relative);
      std::ifstream in(entry.path());
      std::string line;
      while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, quoted)) {
          const int target = layerOf(m[1].str());
          if (target > own) faults.push_back(relative + " includes " + m[1].str());
        }
        if (isPlain(relative) && std::regex_search(line, qtHeader))
          faults.push_back(relative + " is plain C++ but includes Qt: " + line);
      }
    }
  }
  EXPECT_TRUE(faults.empty()) << [&] {
    std::string all;
    for (const auto& f : faults) all += f + "\n";
    return all;
  }();
}

// The build lists every library that a library marked PLAIN reaches through its link dependencies
// (cmake/QelTargets.cmake, qel_write_plain_link_closures); none of them may be Qt.
TEST(Layering, PlainLibrariesLinkNoQt) {
  std::ifstream in(QEL_PLAIN_LINK_CLOSURES);
  ASSERT_TRUE(in) << "no link closures at " << QEL_PLAIN_LINK_CLOSURES;
  const std::regex qt(R"re(^Qt[0-9]*::|(^|/)libQt[0-9])re");
  std::set<std::string> plain;
  std::vector<std::string> faults;
  std::string line;
  while (std::getline(in, line)) {
    const size_t first = line.find('\t');
    const size_t second = line.find('\t', first + 1);
    ASSERT_NE(second, std::string::npos) << line;
    const std::string library = line.substr(0, first);
    const std::string reached = line.substr(first + 1, second - first - 1);
    plain.insert(library);
    if (std::regex_search(reached, qt))
      faults.push_back(library + " is plain C++ but links " + reached + " (" +
                       line.substr(second + 1) + ")");
  }
  // The file is the build's own: the plain libraries are in it.
  EXPECT_TRUE(plain.contains("tolvane_common") && plain.contains("tolvane_history"));
  EXPECT_TRUE(faults.empty()) << [&] {
    std::string all;
    for (const auto& f : faults) all += f + "\n";
    return all;
  }();
}
