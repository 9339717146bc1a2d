#pragma once
// One recorded source (a row of `source`): its id in the file, the configured source's UUID text,
// type and feed raw names, name, whether it is an internet source, and when it was removed.

#include <cstdint>
#include <optional>
#include <string>

struct QelHistorySourceRow {
  int64_t id = 0;
  std::string configId;
  std::string type;
  std::optional<std::string> feed;
  std::string name;
  bool isInternet = false;
  std::optional<int64_t> removed;  // ms since 1970, once removed

  friend bool operator==(const QelHistorySourceRow&, const QelHistorySourceRow&) = default;
};
