// The map's own focus ring, drawn just inside its edge over the shipped base map: where country
// borders run under it, every pixel of the ring still stands out 3:1 from what it covers, in both
// appearances (a focus indicator's least contrast, WCAG 2.1, 1.4.11).
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <optional>

#include "map/map_palette.h"
#include "map/track_path.h"
#include "map/view/map_view.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/map_view_fixtures.h"
#include "tests/support/map_view_wait.h"
#include "ui/controls/focus_ring.h"
#include "ui/theme/theme.h"

namespace map_focus_ring_test {

// Each pass grabs the same view twice, once with the ring and once without, so every ring pixel
// can be measured against the map pixel it hides.
TEST(MapFocusRing, StandsOutOverCountryBordersInBothAppearances) {
  qelEnsureWidgetsTestApplication();
  const QelRestoredPalette restore;
  const QelMapTestBaseMap& base = qelMapTestBaseMap();
  QelMapController controller;
  QelTrackPath cache;
  QelFakeTrackSource world;
  for (const auto& [appearance, palette] : {std::pair{"light", restore.palette}, std::pair{"dark", qelDarkTestPalette()}}) {
    SCOPED_TRACE(appearance);
    QApplication::setPalette(palette);
    QWidget window;
    // The window owns the view and is declared after the controller, cache and track source, so
    // the view is destroyed before the objects it was given.
    auto* view = new QelMapView(controller, cache, 0.01, 400, &window);
    view->setWorldSource(&world);
    view->setProjection(base.projection);
    view->setMapGeometry(base.geometry);
    view->setFocusRingPainter(&QelFocusRing::paintInside);
    view->setFocusPolicy(Qt::StrongFocus);
    window.resize(1000, 600);
    view->resize(1000, 600);
    window.show();
    window.activateWindow();
    // A widget gets the keyboard focus only in the active window, so the wait must come before
    // setFocus.
    ASSERT_TRUE(qelRunEventsUntil([&] { return QApplication::activeWindow() == &window; }));
    // Central Europe, with borders crossing all four edges.
    const std::optional<QPointF> basel = view->mapPoint(47.56, 7.59);
    ASSERT_TRUE(basel);
    const double zoom = 0.1;
    // The offset is the scaled map point less half of the 1000 by 600 view, which puts that point
    // at the centre.
    view->setCamera(zoom, *basel * zoom - QPointF(500, 300));
    view->setFocus(Qt::TabFocusReason);
    window.setAttribute(Qt::WA_KeyboardFocusChange, true);
    const QImage ringed = qelGrabExactMap(*view);
    ASSERT_FALSE(ringed.isNull());
    // Only this attribute changes between the two grabs; focus and camera stay put, so the
    // pictures match pixel for pixel outside the ring.
    window.setAttribute(Qt::WA_KeyboardFocusChange, false);
    const QImage bare = qelGrabExactMap(*view);
    ASSERT_FALSE(bare.isNull());

    const QColor tint = QelTheme::focusRingTint.resolved(view->palette());
    const QColor border = view->mapPalette().countryBorder;
    std::optional<double> weakest;
    int overBorders = 0;
    for (int y = 0; y < ringed.height(); ++y)
      for (int x = 0; x < ringed.width(); ++x) {
        // The outer two pixels on each side: in a picture 1000 wide, columns 0, 1, 998 and 999.
        const bool edge = x < 2 || y < 2 || x >= ringed.width() - 2 || y >= ringed.height() - 2;
        if (!edge || ringed.pixelColor(x, y) != tint) continue;
        const QColor under = bare.pixelColor(x, y);
        const double contrast = qelContrastRatio(tint, under);
        weakest = std::min(weakest.value_or(contrast), contrast);
        // Equal luminance gives a ratio of 1, so the 1.2 limit also counts pixels slightly off the
        // border colour.
        overBorders += qelContrastRatio(under, border) < 1.2;
      }
    ASSERT_TRUE(weakest) << "no ring";
    EXPECT_GT(overBorders, 0) << "no border runs under the ring";
    EXPECT_GE(*weakest, 3.0);
  }
}

}  // namespace map_focus_ring_test
