// What a desktop's menu reads of the installed application: its desktop entry names it, says
// what it is for, files it under registered categories and starts the installed executable, with
// an icon of the project's own that the install puts into the icon theme under the same name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The keys of the [Desktop Entry] group.
std::map<std::string, std::string> desktopEntry(const fs::path& file) {
  std::map<std::string, std::string> keys;
  std::istringstream lines(read(file));
  std::string line;
  bool inGroup = false;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inGroup = line == "[Desktop Entry]";
      continue;
    }
    const size_t equals = line.find('=');
    if (inGroup && equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return keys;
}

}  // namespace

TEST(DesktopEntry, TheApplicationIsInTheMenuWithItsOwnIcon) {
  const fs::path source(QEL_TEST_SOURCE_DIR);
  const auto keys = desktopEntry(source / "resources/tolvane.desktop");
  EXPECT_EQ(keys.at("Type"), "Application");
  EXPECT_EQ(keys.at("Name"), "Tolvane");
  EXPECT_FALSE(keys.at("Comment").empty());
  EXPECT_EQ(keys.at("Exec"), "tolvane");
  EXPECT_EQ(keys.count("NoDisplay"), 0u);
  // A registered main category first, then a registered additional one.
  EXPECT_EQ(keys.at("Categories"), "Network;HamRadio;");
  EXPECT_EQ(keys.at("Icon"), "tolvane");

  const std::string icon = read(source / "resources/icons/tolvane.svg");
  EXPECT_NE(icon.find("<svg"), std::string::npos);
  EXPECT_NE(icon.find("viewBox=\"0 0 256 256\""), std::string::npos);

  // Installed beside the sign-in handler's entry, the icon into the theme's scalable apps.
  const std::string install = read(source / "app/CMakeLists.txt");
  EXPECT_NE(install.find("resources/tolvane.desktop ${CMAKE_SOURCE_DIR}/resources/tolvane-sign-in.desktop"),
            std::string::npos);
  EXPECT_NE(install.find("resources/icons/tolvane.svg DESTINATION share/icons/hicolor/scalable/apps"),
            std::string::npos);
}
