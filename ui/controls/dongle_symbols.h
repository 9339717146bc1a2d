#pragma once
// The symbols of a receiver's dongle views and the set-up guide, drawn as our own vector outlines
// in the 24 × 24 symbol box: listening ("waveform"), the dongle's cable ("cable.connector",
// "cable.connector.slash"), the jobs ("slider.horizontal.3"), the region ("globe.americas.fill")
// and a locked receiver ("lock.fill"). Painted through QelSymbols.

#include <string_view>

class QColor;
class QPainter;

class QelDongleSymbols {
 public:
  QelDongleSymbols() = delete;

  static bool has(std::string_view name);
  // Draws the symbol into the 24 × 24 box at the painter's origin; `stroke` is the line width.
  static void draw(QPainter& painter, std::string_view name, const QColor& color, double stroke);
};
