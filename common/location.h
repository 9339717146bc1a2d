#pragma once
// A position in degrees, the type every report, track, decoder and view uses.

struct QelLocation {
  double latitude = 0;
  double longitude = 0;

  friend bool operator==(const QelLocation&, const QelLocation&) = default;
};
