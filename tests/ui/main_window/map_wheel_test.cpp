// Scrolling in the map window: a wheel turned over the browser sheet, a dock panel, a card or a
// control goes to it; only a wheel over the visible map zooms the map. The wheel events come to
// the window as the window system delivers them (spontaneous, to the QWindow), so the map's
// window-wide monitor sees each of them first.

#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <vector>

#include "map/map_controller.h"
#include "map/view/map_view.h"
#include "tests/support/app_fixtures.h"
#include "tests/support/find_child.h"
#include "tests/support/wheel_turn.h"
#include "tests/support/world_fixtures.h"
#include "ui/browser/browser_sheet.h"
#include "ui/controls/capsule_button.h"
#include "ui/controls/control_cluster.h"
#include "ui/main_window/dock_popover.h"
#include "ui/main_window/map_dock.h"
#include "ui/main_window/map_layers_panel.h"
#include "ui/main_window/map_root_view.h"
#include "ui/main_window/welcome_card.h"

namespace map_wheel_test {

// Records, in order, the widgets that wheel events are delivered to.
class WheelReceivers : public QObject {
 public:
  WheelReceivers() { qApp->installEventFilter(this); }
  ~WheelReceivers() override { qApp->removeEventFilter(this); }

  // The widget the window handed the last wheel to (before any propagation to its parents).
  QWidget* first() const { return receivers_.empty() ? nullptr : receivers_.front().data(); }
  void clear() { receivers_.clear(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Wheel && watched->isWidgetType())
      receivers_.emplace_back(static_cast<QWidget*>(watched));
    return false;
  }

 private:
  std::vector<QPointer<QWidget>> receivers_;
};

class WidgetsMapWheel : public ::testing::Test, public QelWidgetsTestApplication, public QelWorldFixture {
 protected:
  WidgetsMapWheel() {
    makeWorld();
    root = std::make_unique<QelMapRootView>(*world);
    dock = new QelMapDock(*world, root->controller(), QelMapDock::Actions{});
    root->setDock(dock);
    dock->setPanelHost(root.get());
    root->resize(1000, 700);
    root->show();
    QCoreApplication::processEvents();
  }
  ~WidgetsMapWheel() override { root.reset(); }

  // One wheel step away from the user (zooms in) at `at` in the root, delivered to its window.
  void turnWheel(QPointF at) {
    receivers.clear();
    qelTurnWheel(*root, at);
  }

  // The middle of `widget` in root coordinates.
  QPointF middleOf(const QWidget* widget) const {
    return QRectF(widget->rect()).center() + widget->mapTo(root.get(), QPoint());
  }

  std::unique_ptr<QelMapRootView> root;
  QelMapDock* dock = nullptr;
  WheelReceivers receivers;
};

TEST_F(WidgetsMapWheel, OnlyTheVisibleMapZoomsEverythingOverItTakesItsOwnScrolls) {
  QelMapView& map = *root->mapView();
  ASSERT_NE(root->window()->windowHandle(), nullptr);

  // The bare map zooms about the pointer.
  const QPointF bare(640, 380);
  ASSERT_EQ(root->childAt(bare.toPoint()), &map);
  double zoom = map.zoom();
  turnWheel(bare);
  EXPECT_GT(map.zoom(), zoom);
  zoom = map.zoom();

  // The welcome card and a control of the zoom cluster take the wheel; the map stays.
  QelWelcomeCard* card = root->welcomeCard();
  ASSERT_NE(card, nullptr);
  auto* cluster = root->findChild<QelControlCluster*>(QStringLiteral("locationZoomCluster"));
  ASSERT_NE(cluster, nullptr);
  for (QWidget* over : {static_cast<QWidget*>(card), static_cast<QWidget*>(cluster)}) {
    turnWheel(middleOf(over));
    ASSERT_NE(receivers.first(), nullptr) << over->objectName().toStdString();
    EXPECT_TRUE(receivers.first() == over || over->isAncestorOf(receivers.first()))
        << receivers.first()->metaObject()->className();
    EXPECT_EQ(map.zoom(), zoom) << over->metaObject()->className();
  }

  // The Layers panel floats over the map and scrolls its own list. Sources make the list longer
  // than the panel can be.
  std::vector<QelNetworkConfig> sources;
  for (int i = 0; i < 12; ++i)
    sources.push_back(source(QelNetworkConfigType::adsbTcp, "Receiver " + std::to_string(i), 30047 + i));
  world->setNetworkConfigs(sources);
  root->controller().setPanel(QelMapController::Panel::layers);
  QCoreApplication::processEvents();
  ASSERT_NE(dock->popover(), nullptr);
  auto* layers = qobject_cast<QelMapLayersView*>(dock->popover()->content());
  ASSERT_NE(layers, nullptr);
  QScrollBar* bar = qelChild<QScrollArea>(layers, "scrollArea")->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());
  const int before = bar->value();
  turnWheel(middleOf(qelChild<QScrollArea>(layers, "scrollArea")->viewport()));
  EXPECT_LT(bar->value(), before);
  EXPECT_TRUE(dock->popover()->isAncestorOf(receivers.first()));
  EXPECT_EQ(map.zoom(), zoom);
  root->controller().setPanel(std::nullopt);
  QCoreApplication::processEvents();

  // The set-up guide's sheet covers the window: wheels over it are its own, even over the part
  // of the map it dims.
  world->setNetworkConfigs({});
  ASSERT_NE(root->welcomeCard(), nullptr);
  qelChild<QelCapsuleButton>(root->welcomeCard(), "setupGuideButton")->click();
  ASSERT_NE(qelChildOrNull<QelBrowserSheet>(root, "browserSheet"), nullptr);
  ASSERT_TRUE(qelChild<QelBrowserSheet>(root, "browserSheet")->isVisible());
  for (const QPointF at : {middleOf(qelChild<QelBrowserSheet>(root, "browserSheet")), QPointF(6, 6)}) {
    turnWheel(at);
    ASSERT_NE(receivers.first(), nullptr);
    EXPECT_TRUE(receivers.first() == qelChild<QelBrowserSheet>(root, "browserSheet") || qelChild<QelBrowserSheet>(root, "browserSheet")->isAncestorOf(receivers.first()))
        << receivers.first()->metaObject()->className();
    EXPECT_EQ(map.zoom(), zoom);
  }

  // Once the sheet is gone the bare map zooms again.
  root->setBrowserUrl(std::nullopt);
  turnWheel(bare);
  EXPECT_GT(map.zoom(), zoom);
}

}  // namespace map_wheel_test
