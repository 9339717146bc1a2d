/*
 * Builds the dock's entries in one fixed order from two flags, and converts an entry to and from
 * its text through the QelEnumStrings table.
 */
#include "ui/main_window/dock_layout.h"

#include <algorithm>

QelDockLayout::QelDockLayout(bool showsWeather, bool showsMessages) {
  // Room for the longest list: five fixed entries plus the two optional ones.
  items.reserve(7);
  items.push_back(Item::traffic);
  items.push_back(Item::history);
  if (showsWeather) items.push_back(Item::weather);
  if (showsMessages) items.push_back(Item::messages);
  items.push_back(Item::layers);
  items.push_back(Item::sources);
  items.push_back(Item::more);
}

bool QelDockLayout::contains(Item item) const { return std::find(items.begin(), items.end(), item) != items.end(); }

std::optional<QelDockLayout::Item> QelDockLayout::itemFromRawValue(std::string_view text) {
  return qelFromString<Item>(text);
}

std::string_view QelDockLayout::rawValue(Item item) { return qelToString(item); }
