#include "app/app_root_view.h"

#include <QtCore/QPointer>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QStackedLayout>

#include "app/launch_view.h"
#include "app/load_error_view.h"
#include "ui/main_window/map_root_view.h"
#include "world/world.h"

AppRootView::AppRootView(QelWorld& world, QWidget* parent)
    : QWidget(parent), world_(world), stack_(new QStackedLayout(this)), launch_(new QelLaunchView(this)) {
  setObjectName(QStringLiteral("appRootView"));
  stack_->setContentsMargins(0, 0, 0, 0);
  stack_->addWidget(launch_);
  connect(&world_, &QelWorld::setupStateChanged, this, &AppRootView::refresh);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, &AppRootView::reportVisibility);
  refresh();
}

void AppRootView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (QWindow* window = windowHandle()) {
    window->removeEventFilter(this);
    window->installEventFilter(this);
    connect(window, &QWindow::visibilityChanged, this, &AppRootView::reportVisibility, Qt::UniqueConnection);
  }
  reportVisibility();
  if (setupAsked_) return;
  setupAsked_ = true;
  QelWorld* world = &world_;
  world_.setup([world] {
    // Readers start once set-up has ended, unless the application is quitting by then.
    if (!world->isTerminating()) world->restartReaders();
  });
}

bool AppRootView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Expose || event->type() == QEvent::Hide) reportVisibility();
  return QWidget::eventFilter(watched, event);
}

bool AppRootView::isApplicationVisible() {
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    const QWindow::Visibility visibility = window->visibility();
    if (visibility != QWindow::Hidden && visibility != QWindow::Minimized) return true;
  }
  return false;
}

void AppRootView::reportVisibility() {
  const auto conditions = world_.conditions() ? world_.conditions() : QelInternetConditions::shared();
  conditions->setIsForeground(isApplicationVisible());
}

void AppRootView::refresh() {
  Content wanted = Content::launch;
  if (world_.loadError()) wanted = Content::loadError;
  else if (world_.isLoaded()) wanted = Content::map;
  if (wanted == content_ && (wanted != Content::map || mapRoot_)) return;
  content_ = wanted;
  if (wanted == Content::loadError) {
    if (!error_) {
      error_ = new QelLoadErrorView(this);
      stack_->addWidget(error_);
    }
    error_->setDescription(QString::fromStdString(*world_.loadError()));
    stack_->setCurrentWidget(error_);  // no fade for the error
  } else if (wanted == Content::map) {
    if (!mapRoot_) {
      mapRoot_ = new QelMapRootView(world_, this);
      stack_->addWidget(mapRoot_);
      Q_EMIT mapRootCreated(mapRoot_);
    }
    stack_->setCurrentWidget(mapRoot_);
    // The map fades in over the launch view's place.
    auto* effect = new QGraphicsOpacityEffect(mapRoot_);
    effect->setOpacity(0);
    mapRoot_->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", mapRoot_);
    fade->setDuration(400);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    QPointer<QelMapRootView> root(mapRoot_);
    connect(fade, &QPropertyAnimation::finished, mapRoot_, [root] {
      if (root) root->setGraphicsEffect(nullptr);  // the controls' own shadows draw directly again
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
  } else {
    stack_->setCurrentWidget(launch_);
  }
}
