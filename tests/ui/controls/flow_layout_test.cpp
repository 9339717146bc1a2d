// The flow layout: the arrangement as a pure function of sizes, width and spacing, and the Qt
// layout that places real widgets by it.

#include <gtest/gtest.h>

#include <QtWidgets/QWidget>

#include <limits>
#include <vector>

#include "tests/support/app_fixtures.h"
#include "ui/controls/flow_layout.h"

namespace flow_layout_test {

// Checks the flow layout at two levels. First the static arrange() and extent() run on plain sizes
// from a table, which needs no application object. Then a fixture makes the application, fills a
// real container with fixed-size children and reads back the hints and geometries the layout gives
// them. The widget test reuses the table's three-child sizes, so its numbers are that case plus
// the rectangle's origin. Its steps share one layout and depend on their order. Infinity stands
// for a width without limit.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(FlowLayoutArrange, TableOfWidths) {
  struct Case {
    const char* name;
    std::vector<QSizeF> sizes;
    double maxWidth;
    double spacing;
    std::vector<QRectF> frames;
    QSizeF extent;
  };
  // Frames are x, y, width, height. In the second case 40 + 6 + 50 = 96 fits in 100, but 96 + 6 +
  // 30 = 132 does not, so the third child starts a line at y = 20 + 6.
  const Case cases[] = {
      {"no children", {}, 100, 6, {}, {0, 0}},
      {"three children wrap after two",
       {{40, 20}, {50, 20}, {30, 20}},
       100,
       6,
       {{0, 0, 40, 20}, {46, 0, 50, 20}, {0, 26, 30, 20}},
       {96, 46}},
      {"unbounded width keeps one line",
       {{40, 20}, {50, 10}, {30, 25}},
       kInfinity,
       4,
       {{0, 0, 40, 20}, {44, 0, 50, 10}, {98, 0, 30, 25}},
       {128, 25}},
      {"zero width puts every child on its own line",
       {{40, 20}, {50, 10}, {30, 25}},
       0,
       4,
       {{0, 0, 40, 20}, {0, 24, 50, 10}, {0, 38, 30, 25}},
       {50, 63}},
      {"a child ending exactly at the width stays",
       {{40, 20}, {54, 20}},
       100,
       6,
       {{0, 0, 40, 20}, {46, 0, 54, 20}},
       {100, 20}},
      {"an over-wide first child stays and the next wraps",
       {{150, 20}, {30, 20}},
       100,
       6,
       {{0, 0, 150, 20}, {0, 26, 30, 20}},
       {150, 46}},
      {"a line is as tall as its tallest child",
       {{30, 10}, {30, 30}, {30, 20}, {30, 5}},
       70,
       2,
       {{0, 0, 30, 10}, {32, 0, 30, 30}, {0, 32, 30, 20}, {32, 32, 30, 5}},
       {62, 52}},
  };
  for (const Case& c : cases) {
    const auto frames = QelFlowLayout::arrange(c.sizes, c.maxWidth, c.spacing);
    EXPECT_EQ(frames, c.frames) << c.name;
    EXPECT_EQ(QelFlowLayout::extent(frames), c.extent) << c.name;
  }
}

class FlowLayoutWidgets : public ::testing::Test {
 protected:
  FlowLayoutWidgets() { qelEnsureWidgetsTestApplication(); }

  static QWidget* child(QWidget* parent, int width, int height) {
    auto* widget = new QWidget(parent);
    widget->setFixedSize(width, height);
    return widget;
  }
};

TEST_F(FlowLayoutWidgets, PlacesChildrenByTheGrantedWidth) {
  QWidget container;
  auto* layout = new QelFlowLayout(6, &container);
  QWidget* a = child(&container, 40, 20);
  QWidget* b = child(&container, 50, 20);
  QWidget* hidden = child(&container, 70, 70);
  QWidget* c = child(&container, 30, 20);
  for (QWidget* w : {a, b, hidden, c}) layout->addWidget(w);
  // The container is never shown, so no child is visible on screen; only this explicit hide() sets
  // one apart.
  hidden->hide();

  // Hidden children take no place; with no width given everything is on one line.
  EXPECT_EQ(layout->sizeHint(), QSize(132, 20));
  EXPECT_TRUE(layout->hasHeightForWidth());
  EXPECT_EQ(layout->heightForWidth(100), 46);
  EXPECT_EQ(layout->heightForWidth(1000), 20);
  // The widest child that takes a place sets the minimum: 50, not the hidden 70.
  EXPECT_EQ(layout->minimumSize(), QSize(50, 20));

  layout->setGeometry(QRect(10, 5, 100, 46));
  EXPECT_EQ(a->geometry(), QRect(10, 5, 40, 20));
  // 10 + 40 + 6 = 56.
  EXPECT_EQ(b->geometry(), QRect(56, 5, 50, 20));
  EXPECT_EQ(c->geometry(), QRect(10, 31, 30, 20));

  // A wider grant re-arranges: the arrangement follows the width, not an earlier proposal.
  layout->setGeometry(QRect(0, 0, 200, 20));
  EXPECT_EQ(c->geometry(), QRect(102, 0, 30, 20));

  // Taking an item out leaves the others in order.
  QLayoutItem* taken = layout->takeAt(0);
  ASSERT_NE(taken, nullptr);
  // takeAt() hands the item to the caller; deleting it leaves the widget with the container.
  delete taken;
  // The hidden child still counts as an item.
  EXPECT_EQ(layout->count(), 3);
  EXPECT_EQ(layout->takeAt(7), nullptr);
  EXPECT_EQ(layout->sizeHint(), QSize(86, 20));
}

}  // namespace flow_layout_test
