// Reads arbitrary bytes as an autostart entry and as an Exec value. Any path that can be written
// into an Exec line must read back as exactly one argument equal to the path.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "history/qt/autostart_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  for (const std::string_view key : {"Exec", "Hidden", "X-GNOME-Autostart-enabled"}) {
    const auto value = qelDesktopEntryValue(input, key);
    (void)qelDesktopEntryBool(value);
    if (value) (void)qelDesktopExecArguments(*value);
  }
  (void)qelDesktopExecArguments(input);

  std::string path = "/";
  path.append(input);
  if (const auto exec = qelDesktopExecValue(path)) {
    const auto arguments = qelDesktopExecArguments(*exec);
    if (!arguments || arguments->size() != 1 || arguments->front() != path) std::abort();
    // The written value survives being read back as the entry's Exec key.
    const std::string entry = "[Desktop Entry]\nExec=" + *exec + "\n";
    if (qelDesktopEntryValue(entry, "Exec") != *exec) std::abort();
  }
  return 0;
}
