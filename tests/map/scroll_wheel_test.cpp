/*
 * Checks which wheel scrolls a monitor claims: those on a rectangle of its one window that no
 * sheet or cover takes. Most tests hand Input values straight to handle(), whose result says
 * whether the scroll was claimed, and compare the events the callback recorded, located relative
 * to the rectangle's corner. Others send real wheel events through Qt, where a claimed scroll
 * never reaches the window's own handler and an unclaimed one does.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>

#include <optional>
#include <vector>

#include "map/scroll_wheel_monitor.h"
#include "tests/support/gui_application.h"

namespace scroll_wheel_test {

using Monitor = QelScrollWheelMonitor;

// A monitor over the map rectangle (100, 50, 400, 300) of `window`, recording what it hands on.
struct Fixture {
  // The callback holds this, so a fixture has to stay at the address where it was built.
  explicit Fixture(QObject* window) {
    monitor.moveToWindow(window);
    monitor.setGeometry(QRectF(100, 50, 400, 300));
    monitor.setOnScroll([this](const Monitor::Event& e) { events.push_back(e); });
  }
  Monitor monitor;
  std::vector<Monitor::Event> events;
};

// Leaves the pixel delta null, which makes the scroll one of a stepping wheel; the default angle
// of 120 is one step.
Monitor::Input wheel(const QObject* window, QPointF position, QPoint angle = QPoint(0, 120)) {
  return Monitor::Input{window, position, QPoint(), angle};
}

TEST(ScrollWheelMonitorTest, ClaimsScrollsOverTheMapInItsOwnCoordinates) {
  QObject window;
  Fixture f(&window);
  // Both deltas are given and the pixels win: (3, -7) is handed on and the angle is ignored. (110,
  // 70) less the corner (100, 50) gives (10, 20).
  EXPECT_TRUE(f.monitor.handle(Monitor::Input{&window, QPointF(110, 70), QPoint(3, -7), QPoint(24, -56)}));
  // The last whole point inside, as the rectangle ends at (500, 350); -240 / 120 gives -2 steps.
  EXPECT_TRUE(f.monitor.handle(wheel(&window, QPointF(499, 349), QPoint(0, -240))));
  ASSERT_EQ(f.events.size(), 2u);
  // A trackpad reports pixels; a stepping wheel reports steps of 120 eighths of a degree.
  EXPECT_EQ(f.events[0].location, QPointF(10, 20));
  EXPECT_EQ(f.events[0].delta, QSizeF(3, -7));
  EXPECT_TRUE(f.events[0].isPrecise);
  EXPECT_EQ(f.events[1].location, QPointF(399, 299));
  EXPECT_EQ(f.events[1].delta, QSizeF(0, -2));
  EXPECT_FALSE(f.events[1].isPrecise);
}

TEST(ScrollWheelMonitorTest, LeavesOtherScrollsAlone) {
  QObject window;
  QObject otherWindow;
  Fixture f(&window);
  EXPECT_FALSE(f.monitor.handle(wheel(&otherWindow, QPointF(200, 200))));
  EXPECT_FALSE(f.monitor.handle(wheel(&window, QPointF(99, 200))));
  // The far edge is outside: 50 + 300 = 350, while y = 349 is still claimed in the test above.
  EXPECT_FALSE(f.monitor.handle(wheel(&window, QPointF(200, 350))));

  bool sheet = true;
  // The query reads sheet by reference and is asked anew at each scroll, so changing the variable
  // is enough to give scrolls back to the map.
  f.monitor.setSheetQuery([&](const QObject*) { return sheet; });
  EXPECT_FALSE(f.monitor.handle(wheel(&window, QPointF(200, 200))));
  sheet = false;
  EXPECT_TRUE(f.monitor.handle(wheel(&window, QPointF(200, 200))));

  f.monitor.moveToWindow(nullptr);
  EXPECT_FALSE(f.monitor.handle(wheel(&window, QPointF(200, 200))));
  EXPECT_EQ(f.events.size(), 1u);
}

TEST(ScrollWheelMonitorTest, ConsumesScrollsOverTheMapEvenWithoutAHandler) {
  QObject window;
  Monitor monitor;
  monitor.moveToWindow(&window);
  monitor.setGeometry(QRectF(0, 0, 100, 100));
  // No callback is set, yet the scroll is claimed: the result depends on where it fell, not on
  // whether somebody listens.
  EXPECT_TRUE(monitor.handle(wheel(&window, QPointF(50, 50))));
}

TEST(ScrollWheelMonitorTest, LeavesScrollsOverWhatCoversTheMapToIt) {
  QObject window;
  Fixture f(&window);
  // A panel over the map at (300, 100, 100, 100) of the window.
  const QRectF panel(300, 100, 100, 100);
  std::vector<QPointF> asked;
  f.monitor.setCoverQuery([&](QPointF inWindow) {
    asked.push_back(inWindow);
    return panel.contains(inWindow);
  });
  EXPECT_FALSE(f.monitor.handle(wheel(&window, QPointF(350, 150))));
  EXPECT_TRUE(f.monitor.handle(wheel(&window, QPointF(150, 150))));
  // Asked in window coordinates, and only about points on the map.
  EXPECT_FALSE(f.monitor.handle(wheel(&window, QPointF(20, 20))));
  // (20, 20) is missing because the map rectangle is tested before the cover query is called.
  EXPECT_EQ(asked, (std::vector{QPointF(350, 150), QPointF(150, 150)}));
  ASSERT_EQ(f.events.size(), 1u);
  EXPECT_EQ(f.events[0].location, QPointF(50, 100));
}

// A window that counts the wheel events that reach it.
class CountingWindow : public QWindow {
 public:
  int wheels = 0;

 protected:
  void wheelEvent(QWheelEvent* event) override {
    ++wheels;
    event->accept();
  }
};

class ScrollWheelWindowTest : public ::testing::Test {
 protected:
  // A QWindow needs a QGuiApplication, and the test bodies create their windows after SetUp.
  void SetUp() override { qelEnsureGuiTestApplication(); }

  // sendEvent delivers before it returns, so callers can check the counts right after.
  static void send(QWindow& window, QPointF position, QPoint pixel, QPoint angle) {
    QWheelEvent event(position, position, pixel, angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&window, &event);
  }
};

TEST_F(ScrollWheelWindowTest, WatchesOneWindowAtATime) {
  CountingWindow first;
  CountingWindow second;
  Fixture f(&first);
  send(first, QPointF(150, 100), QPoint(0, 5), QPoint(0, 10));
  ASSERT_EQ(f.events.size(), 1u);
  EXPECT_EQ(first.wheels, 0);  // claimed before the window saw it
  send(first, QPointF(10, 10), QPoint(0, 5), QPoint(0, 10));
  EXPECT_EQ(first.wheels, 1);  // outside the map
  EXPECT_EQ(f.events.size(), 1u);
  EXPECT_EQ(f.events[0].location, QPointF(50, 50));
  EXPECT_TRUE(f.events[0].isPrecise);

  f.monitor.moveToWindow(&second);
  EXPECT_TRUE(f.monitor.isMonitoring());
  // Moving to another window must also let go of the first: a scroll at a place claimed before now
  // reaches it.
  send(first, QPointF(150, 100), QPoint(), QPoint(0, 120));
  EXPECT_EQ(f.events.size(), 1u);
  EXPECT_EQ(first.wheels, 2);
  send(second, QPointF(150, 100), QPoint(), QPoint(0, 120));
  EXPECT_EQ(f.events.size(), 2u);

  f.monitor.dismantle();
  EXPECT_FALSE(f.monitor.isMonitoring());
  send(second, QPointF(150, 100), QPoint(), QPoint(0, 120));
  EXPECT_EQ(f.events.size(), 2u);
  // One, not two: the monitor claimed the earlier scroll on second, and only the one after
  // dismantle() got through.
  EXPECT_EQ(second.wheels, 1);
}

TEST_F(ScrollWheelWindowTest, AWindowOutlivingItsMonitorIsLeftAlone) {
  CountingWindow window;
  int calls = 0;
  {
    // The inner block destroys the monitor while the window lives on, so a watch left behind would
    // act on a dead object at the send below.
    Monitor monitor;
    monitor.moveToWindow(&window);
    monitor.setGeometry(QRectF(0, 0, 100, 100));
    monitor.setOnScroll([&](const Monitor::Event&) { ++calls; });
  }
  send(window, QPointF(50, 50), QPoint(), QPoint(0, 120));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(window.wheels, 1);
}

TEST_F(ScrollWheelWindowTest, AModalSheetOverTheWindowTakesTheScrolls) {
  QWindow window;
  window.resize(600, 400);
  window.show();
  QWindow sheet;
  sheet.setTransientParent(&window);
  sheet.setModality(Qt::WindowModal);
  // No sheet query is set, so the monitor has to notice the modal window by itself.
  Monitor monitor;
  monitor.moveToWindow(&window);
  monitor.setGeometry(QRectF(0, 0, 600, 400));
  EXPECT_TRUE(monitor.handle(wheel(&window, QPointF(50, 50))));
  sheet.show();
  ASSERT_EQ(QGuiApplication::modalWindow(), &sheet);
  EXPECT_FALSE(monitor.handle(wheel(&window, QPointF(50, 50))));
  sheet.hide();
  EXPECT_TRUE(monitor.handle(wheel(&window, QPointF(50, 50))));
}

}  // namespace scroll_wheel_test
