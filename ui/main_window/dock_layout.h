#pragma once
// Which entries the map dock shows, left to right. Five are always there; Weather needs a FIS-B
// source and Messages a datalink (ACARS, VDL2) source, configured whether enabled or not: the
// dock offers what the user set up, not what happens to have been heard.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/record_fields.h"

struct QelDockLayout {
  enum class Item { traffic, history, weather, messages, layers, sources, more };

  QelDockLayout(bool showsWeather, bool showsMessages);

  // The entries from left to right, each at most once.
  std::vector<Item> items;

  bool contains(Item item) const;

  // The item whose raw value (its case name) is exactly `text`, or nothing.
  static std::optional<Item> itemFromRawValue(std::string_view text);
  static std::string_view rawValue(Item item);

  friend bool operator==(const QelDockLayout&, const QelDockLayout&) = default;
};

template <>
struct QelEnumStrings<QelDockLayout::Item> {
  using I = QelDockLayout::Item;
  static constexpr std::pair<I, std::string_view> values[] = {
      {I::traffic, "traffic"}, {I::history, "history"}, {I::weather, "weather"}, {I::messages, "messages"},
      {I::layers, "layers"},   {I::sources, "sources"}, {I::more, "more"}};
};
