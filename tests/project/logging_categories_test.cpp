// Every logging category of the application is named under "Tolvane." and is quiet below warnings
// unless the user's logging rules turn it up: a category without a default level would print its
// debug output (requests, protocol traffic) to everyone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(LoggingCategories, EachIsNamedUnderTolvaneAndDefaultsToWarnings) {
  const fs::path root = QEL_TEST_SOURCE_DIR;
  const std::regex category(R"re(\bQ_LOGGING_CATEGORY\s*\(([^)]*)\))re");
  const std::regex expected(R"re(^\s*\w+\s*,\s*"Tolvane\.[^"]+"\s*,\s*QtWarningMsg\s*$)re");
  std::vector<std::string> faults;
  int found = 0;
  for (const char* folder : {"common", "model", "texts", "history", "sources", "feeds", "map", "world", "ui",
                             "receiver", "nembrel", "app"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const auto ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      std::ifstream in(entry.path());
      std::string line;
      while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, category)) continue;
        ++found;
        if (!std::regex_match(m[1].str(), expected))
          faults.push_back(fs::relative(entry.path(), root).generic_string() + ": " + line);
      }
    }
  }
  EXPECT_GT(found, 0);
  EXPECT_TRUE(faults.empty()) << [&] {
    std::string all;
    for (const auto& f : faults) all += f + "\n";
    return all;
  }();
}
