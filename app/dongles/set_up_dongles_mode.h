#pragma once
// What the dongle set-up guide is opened for: listening on some dongles (all of them without a
// list), or the whole set-up. A mode keys the guide's sheet, so it has an identity: "setUp", or
// "listen:" and the keys joined with "," (no list and an empty list share "listen:" but are not
// equal).

#include <optional>
#include <string>
#include <vector>

struct QelSetUpDonglesMode {
  enum class Kind { listen, setUp };

  Kind kind = Kind::setUp;
  std::optional<std::vector<std::string>> keys;  // listen only

  static QelSetUpDonglesMode setUp() { return {Kind::setUp, std::nullopt}; }
  static QelSetUpDonglesMode listen(std::optional<std::vector<std::string>> keys = std::nullopt) {
    return {Kind::listen, std::move(keys)};
  }

  std::string id() const {
    if (kind == Kind::setUp) return "setUp";
    std::string joined = "listen:";
    if (keys)
      for (size_t i = 0; i < keys->size(); ++i) joined += (i ? "," : "") + (*keys)[i];
    return joined;
  }

  friend bool operator==(const QelSetUpDonglesMode&, const QelSetUpDonglesMode&) = default;
};
