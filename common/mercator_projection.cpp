/*
 * Turns map points back into locations and grows the window that both directions of the mapping
 * depend on. location() undoes the header's pointOf() step by step, so a change to one needs the
 * matching change in the other.
 */
#include "common/mercator_projection.h"

std::optional<QelLocation> QelMercatorProjection::location(double x, double y) const {
  const double dy = yRatio == 0 ? 0.0 : (height - y) / yRatio;
  const double northing = (minY + dy) * zoom;

  // Invert the conformal latitude by fixed-point iteration; it converges in a few steps.
  const double t = std::exp(northing / -kEquatorialRadius);
  // The first guess is the latitude on a sphere; each pass below corrects it for the ellipsoid.
  double phi = kHalfPi - 2.0 * std::atan(t);
  for (int i = 0; i < 12; ++i) {
    const double s = kEccentricity * std::sin(phi);
    const double next =
        kHalfPi - 2.0 * std::atan(t * std::pow((1.0 - s) / (1.0 + s), kHalfEccentricity));
    if (std::fabs(next - phi) < 1e-12) break;
    phi = next;
  }
  const double latitude = phi * 180.0 / kPi;

  const double dx = xRatio == 0 ? 0.0 : x / xRatio;
  const double longitude = (minX + dx) * zoom / kEquatorialRadius * 180.0 / kPi;
  return QelLocation{latitude, longitude};
}

void QelMercatorProjection::extend(const QelLocation& location) {
  const double x = location.longitude * kRadiansPerDegree * kEquatorialRadius / zoom;
  const double y = mercatorY(location.latitude) / zoom;
  if (!isInitialized) {
    minX = maxX = x;
    minY = maxY = y;
    isInitialized = true;
    ++revision;
  }

  // The window runs from min to min + extent; max only records what widened it.
  const double dx = x - minX;
  // How far x lies outside the window. With minX = 10 and width = 1, x = 13 gives 2 and width 3; x
  // = 8 then gives 2, minX 8 and width 5, so the right edge stays at 13.
  const double overX = dx < 0 ? -dx : (width < dx ? dx - width : 0.0);
  if (overX > 0) {
    if (x < minX) minX = x;
    if (x > maxX) maxX = x;
    width += overX;
    ++revision;
  }
  const double dy = y - minY;
  const double overY = dy < 0 ? -dy : (height < dy ? dy - height : 0.0);
  if (overY > 0) {
    if (y < minY) minY = y;
    if (y > maxY) maxY = y;
    height += overY;
    ++revision;
  }
}
