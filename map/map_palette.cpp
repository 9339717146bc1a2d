/*
 * Holds the colour values of the two built-in palettes and derives the radar colours from
 * whichever palette is asked. The accessors run a maker function on their first call and
 * afterwards return a reference to the same object. The equality operator at the end is what
 * radarColors() uses to recognise the dark palette, so recognition goes by value and not by
 * address.
 */
#include "map/map_palette.h"

#include <array>

namespace map_palette_detail {

// Channels run from 0 to 255, opacity from 0 to 1. The alpha is set afterwards because fromRgb()
// gives an opaque colour by default.
QColor rgb(int red, int green, int blue, double opacity = 1.0) {
  QColor colour = QColor::fromRgb(red, green, blue);
  colour.setAlphaF(float(opacity));
  return colour;
}

// The halo and the label plate repeat the water colour at reduced opacity, so a change to the
// water here usually means changing those two as well.
QelMapPalette makeDark() {
  QelMapPalette p;
  p.water = rgb(7, 11, 20);
  p.land = rgb(24, 35, 53);
  p.coast = rgb(46, 61, 85);
  p.stateBorder = rgb(39, 53, 75);
  p.countryBorder = rgb(92, 109, 136);
  p.road = rgb(47, 62, 87);
  p.aeroway = rgb(132, 148, 173);
  p.aircraft = rgb(255, 180, 58);
  p.station = rgb(58, 216, 188);
  p.vessel = rgb(255, 127, 184);
  p.drone = rgb(173, 156, 255);
  p.balloon = rgb(181, 232, 83);
  p.transit = rgb(255, 138, 102);
  p.glider = rgb(249, 193, 253);
  p.me = rgb(76, 162, 255);
  p.quiet = rgb(110, 122, 140);
  p.halo = rgb(7, 11, 20, 0.85);
  p.selection = QColor(Qt::white);
  p.emergency = rgb(255, 59, 48);
  p.labelBackground = rgb(7, 11, 20, 0.78);
  p.labelText = rgb(244, 246, 250);
  p.labelSecondaryText = rgb(244, 246, 250, 0.6);
  return p;
}

// The emergency red is the same as in the dark palette; selection and label text share one dark
// tone.
QelMapPalette makeLight() {
  QelMapPalette p;
  p.water = rgb(207, 221, 232);
  p.land = rgb(243, 241, 234);
  p.coast = rgb(180, 190, 200);
  p.stateBorder = rgb(205, 211, 218);
  p.countryBorder = rgb(140, 151, 164);
  p.road = rgb(220, 203, 174);
  p.aeroway = rgb(111, 124, 140);
  p.aircraft = rgb(217, 132, 0);
  p.station = rgb(11, 154, 132);
  p.vessel = rgb(194, 69, 127);
  p.drone = rgb(107, 79, 216);
  p.balloon = rgb(95, 158, 0);
  p.transit = rgb(178, 74, 42);
  p.glider = rgb(103, 56, 108);
  p.me = rgb(26, 124, 245);
  p.quiet = rgb(154, 163, 174);
  p.halo = rgb(255, 255, 255, 0.95);
  p.selection = rgb(17, 24, 39);
  p.emergency = rgb(255, 59, 48);
  p.labelBackground = rgb(255, 255, 255, 0.88);
  p.labelText = rgb(17, 24, 39);
  p.labelSecondaryText = rgb(17, 24, 39, 0.55);
  return p;
}

}  // namespace map_palette_detail

const QelMapPalette& QelMapPalette::dark() {
  static const QelMapPalette palette = map_palette_detail::makeDark();
  return palette;
}

const QelMapPalette& QelMapPalette::light() {
  static const QelMapPalette palette = map_palette_detail::makeLight();
  return palette;
}

QList<QColor> QelMapPalette::radarColors() const {
  static constexpr std::array<std::array<int, 3>, 6> levels = {{
      {46, 184, 46}, {242, 214, 0}, {242, 140, 0}, {229, 34, 34}, {216, 27, 180}, {138, 31, 191}}};
  // A copy of the dark palette also gets 0.62, while changing a single field of that copy drops it
  // to 0.55.
  const double opacity = *this == dark() ? 0.62 : 0.55;
  QList<QColor> colours;
  colours.reserve(qsizetype(levels.size()));
  for (const auto& [red, green, blue] : levels)
    colours.append(map_palette_detail::rgb(red, green, blue, opacity));
  return colours;
}

// A new field must be added here too, or palettes that differ only in it compare equal. QColor
// compares its colour model and alpha as well as the channels.
bool operator==(const QelMapPalette& a, const QelMapPalette& b) {
  return a.water == b.water && a.land == b.land && a.coast == b.coast &&
         a.stateBorder == b.stateBorder && a.countryBorder == b.countryBorder &&
         a.road == b.road && a.aeroway == b.aeroway && a.aircraft == b.aircraft &&
         a.station == b.station && a.vessel == b.vessel && a.drone == b.drone &&
         a.balloon == b.balloon && a.transit == b.transit && a.glider == b.glider &&
         a.me == b.me && a.quiet == b.quiet && a.halo == b.halo && a.selection == b.selection &&
         a.emergency == b.emergency && a.labelBackground == b.labelBackground &&
         a.labelText == b.labelText && a.labelSecondaryText == b.labelSecondaryText;
}
