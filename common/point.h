#pragma once
// A plain pair of map coordinates; it has no operations of its own.

struct QelPoint {
  double x = 0;
  double y = 0;
};
