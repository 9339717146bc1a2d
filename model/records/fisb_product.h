#pragma once
// One FIS-B product as the store keeps it: what it is filed under, when it was last heard, the
// place it is about and the outlines of its graphic records. The product decoders fill it; the
// world reads when it was heard, its place and the centre of its graphics for the history.

#include <optional>
#include <string>
#include <vector>

#include "common/date.h"
#include "common/location.h"

struct QelFisbProduct {
  // One graphic record: its vertices in the order sent.
  struct Graphic {
    std::vector<QelLocation> vertices;
    friend bool operator==(const Graphic&, const Graphic&) = default;
  };

  // What the store files the product under; a product heard again replaces the one before.
  std::string key;
  QelDate lastHeard;
  // The place the product is about (a station identifier or a region name).
  std::optional<std::string> location;
  std::vector<Graphic> graphics;
  // How long after it was last heard the product stays; its decoder sets it by product type.
  double keepSeconds = 3600;

  // The centre of the bounding box of every vertex of every graphic; none without vertices.
  // Non-finite vertices are skipped.
  std::optional<QelLocation> graphicsCentre() const;

  friend bool operator==(const QelFisbProduct&, const QelFisbProduct&) = default;
};
