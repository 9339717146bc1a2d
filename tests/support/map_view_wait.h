#pragma once
// Waiting for a map view's exact picture: its layers draw their exact images on workers, so a test
// that checks what a change drew paints until every layer shows its exact image.

#include <QtGui/QImage>

#include "map/view/map_view.h"
#include "tests/support/loopback_tcp_server.h"

// Paints the view until a paint shows every layer's exact image, and returns that frame (a null
// image when it never came).
inline QImage qelGrabExactMap(QelMapView& view) {
  QImage shot;
  const bool exact = qelRunEventsUntil([&] {
    shot = view.grab().toImage();
    return view.showedExactPicture();
  });
  return exact ? shot : QImage();
}

// The same before a picture of the window around the view is taken: whether the view got there.
inline bool qelSettleMap(QelMapView& view) { return !qelGrabExactMap(view).isNull(); }
