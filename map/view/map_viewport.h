#pragma once
// What the map view shows in one paint, handed to each of its layers as a value: the map's
// projection and the camera (a map point p shows at p × zoom − offset), the device pixel ratio of
// the view, and the palette of the window's appearance. A layer draws by it and reads none of
// them from the view.

#include "common/mercator_projection.h"
#include "map/map_camera.h"
#include "map/map_palette.h"

struct QelMapViewport {
  QelMercatorProjection projection;  // not initialised until the owner sets one
  QelMapCamera camera;
  double devicePixelRatio = 1;
  QelMapPalette palette;
};
