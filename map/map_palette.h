#pragma once
// The map's colours. A palette is a plain value that the map view picks once per snapshot (dark or
// light) and hands to every canvas; canvases compare snapshots to decide whether to redraw, so the
// palette is equatable and cheap to compare.

#include <QtCore/QList>
#include <QtGui/QColor>

struct QelMapPalette {
  QColor water;               // sea and lakes
  QColor land;                // land areas
  QColor coast;               // coastlines
  QColor stateBorder;         // state and province borders
  QColor countryBorder;       // country borders
  QColor road;                // roads
  QColor aeroway;             // runways and taxiways
  QColor aircraft;            // aircraft tracks
  QColor station;             // APRS stations
  QColor vessel;              // ships
  QColor drone;               // drones
  QColor balloon;             // radiosonde balloons
  QColor transit;             // transit vehicles
  QColor glider;              // gliders
  QColor me;                  // the user's own position (and GPS tracks)
  QColor quiet;               // the subdued neutral colour (expired tracks)
  QColor halo;                // contrasting outline around symbols
  QColor selection;           // selection highlight
  QColor emergency;           // tracks in an emergency
  QColor labelBackground;     // plate behind track labels
  QColor labelText;           // track label text
  QColor labelSecondaryText;  // secondary track label text

  // The two built-in palettes, made once (thread-safe) and never changed.
  static const QelMapPalette& dark();
  static const QelMapPalette& light();

  // The six radar intensity colours, level 1 (green) to 6 (purple). The overlay is a little more
  // opaque over the dark map (0.62) than over any other palette (0.55).
  QList<QColor> radarColors() const;

  // Field by field in declared order.
  friend bool operator==(const QelMapPalette& a, const QelMapPalette& b);
};
