// The folder layout is the architecture: a folder may include only the folders below it, and the
// plain C++ layers stay free of Qt so they build and test without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Lowest first; a folder may include itself and anything earlier in this list.
const std::vector<std::string> kLayers = {
    "common", "common/qt", "model/aprs", "model/records", "model", "sources", "feeds",
    "ui/details", "history", "map", "world", "ui/controls", "ui", "receiver", "nembrel", "app",
};
// Plain C++ folders (their subfolders included), and any folder named "decoders".
const std::vector<std::string> kPlainLayers = {"common", "model", "history"};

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
  for (const auto& layer : kLayers) {
    const fs::path dir = root / layer;
    if (!fs::exists(dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      const auto ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      const std::string relative = fs::relative(entry.path(), root).generic_string();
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
