// The resting picture composed of the layers' images: a picture kept after it was composed is
// found again for the same placements, and holds none of the layers' images, which go as soon as
// the layers and the picture asked for last let them go.
#include <gtest/gtest.h>

#include <QtCore/QThreadPool>
#include <QtGui/QImage>

#include <chrono>
#include <thread>

#include "map/view/flat_frame.h"
#include "tests/support/map_view_fixtures.h"

namespace flat_frame_test {

TEST(FlatFrame, AKeptPictureIsFoundAgainAndHoldsNoLayerImage) {
  qelEnsureWidgetTestApplication();
  QThreadPool pool;
  QelFlatFrame frame;
  frame.setPool(&pool, [] {});
  const int layer = 0;
  const auto layerImage = [](QRgb colour) {
    QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
  };
  const auto picture = [&](const QImage& image) {
    return QelFlatPicture{QSize(60, 40), 1, 1, QPointF(), QColor(Qt::white), {&layer},
                          {QelPlacedImage{image, image.rect(), QPointF()}}};
  };
  const auto composed = [&](const QImage& image, int compositions) -> QRgb {
    if (frame.find(picture(image))) return 0;  // not before it was asked for
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (frame.compositions() < compositions && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const QImage* found = frame.find(picture(image));
    return found ? found->pixel(30, 20) : 0;
  };
  const QImage red = layerImage(0xffff0000), blue = layerImage(0xff0000ff);
  EXPECT_EQ(composed(red, 1), 0xffff0000);
  EXPECT_EQ(composed(blue, 2), 0xff0000ff);
  // The picture of the red image is kept, but the red image is held here alone.
  EXPECT_TRUE(red.isDetached());
  const QImage* again = frame.find(picture(red));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->pixel(30, 20), 0xffff0000);
  EXPECT_EQ(frame.compositions(), 2);
  frame.stop();
}

}  // namespace flat_frame_test
