#include "app/app_root_view.h"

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

// The window outlives this part of the object: QWidget's own destructor hides and destroys it,
// and its signals must not reach a root view that is no longer one.
AppRootView::~AppRootView() {
  if (QWindow* window = windowHandle()) {
    window->removeEventFilter(this);
    disconnect(window, nullptr, this, nullptr);
  }
}

void AppRootView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (QWindow* window = windowHandle()) {
    window->removeEventFilter(this);
    window->installEventFilter(this);
    connect(window, &QWindow::visibilityChanged, this, &AppRootView::reportVisibility, Qt::UniqueConnection);
  }
  reportVisibility();
  if (!checkIn_ || !checkIn_->isWaiting()) {
    delete checkIn_.data();
    checkIn_ = QelNembrel::shared().checkInWhenOnline(kCheckInTimeout, this);
  }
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
    if (fade_) fade_->stop();  // the error replaces whatever was fading, at once
    fade_ = nullptr;
    stack_->setStackingMode(QStackedLayout::StackOne);
    stack_->setCurrentWidget(error_);
  } else if (wanted == Content::map) {
    if (!mapRoot_) {
      mapRoot_ = new QelMapRootView(world_, this);
      stack_->addWidget(mapRoot_);
      Q_EMIT mapRootCreated(mapRoot_);
    }
    // The map fades in over the launch view, which stays on screen under it until the fade has
    // played out; only then does the stack go back to showing one view.
    stack_->setStackingMode(QStackedLayout::StackAll);
    stack_->setCurrentWidget(mapRoot_);
    launch_->show();
    mapRoot_->raise();
    auto* effect = new QGraphicsOpacityEffect(mapRoot_);
    effect->setOpacity(0);
    mapRoot_->setGraphicsEffect(effect);
    fade_ = new QPropertyAnimation(effect, "opacity", mapRoot_);
    fade_->setDuration(kFadeMs);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(fade_, &QPropertyAnimation::finished, this, &AppRootView::endFade);
    fade_->start(QAbstractAnimation::DeleteWhenStopped);
  } else {
    stack_->setStackingMode(QStackedLayout::StackOne);
    stack_->setCurrentWidget(launch_);
  }
}

void AppRootView::endFade() {
  fade_ = nullptr;
  stack_->setStackingMode(QStackedLayout::StackOne);
  if (content_ == Content::map && mapRoot_) {
    stack_->setCurrentWidget(mapRoot_);
    mapRoot_->setGraphicsEffect(nullptr);  // the controls' own shadows draw directly again
  }
}

void AppRootView::finishFade() {
  if (fade_) fade_->setCurrentTime(fade_->totalDuration());
}
