#pragma once
// The root of every main window: the launch view while the world loads, the map window once it
// has loaded (fading in over 0.4 s), or the load error if loading failed (a load error wins). When
// shown it asks the world to set itself up and, unless the world is quitting by then, to start its
// readers. It also tells the internet conditions whether any of the application's windows can be
// seen, so that polling readers slow down while nothing is visible. While shown it gives the
// maker's service a launch check-in once the network is up (waiting at most kCheckInTimeout); the
// wait ends when the view goes.

#include <QtCore/QPointer>
#include <QtCore/QPropertyAnimation>
#include <QtWidgets/QWidget>

#include <chrono>

#include "nembrel/nembrel.h"

class QStackedLayout;
class QelLaunchView;
class QelLoadErrorView;
class QelMapRootView;
class QelWorld;

class AppRootView : public QWidget {
  Q_OBJECT

 public:
  enum class Content { launch, map, loadError };

  explicit AppRootView(QelWorld& world, QWidget* parent = nullptr);
  ~AppRootView() override;

  static constexpr int kFadeMs = 400;
  static constexpr std::chrono::seconds kCheckInTimeout{30};

  Content content() const { return content_; }
  // Whether the map is still fading in over the launch view; finishFade() plays it out at once.
  bool isFading() const { return fade_ != nullptr; }
  void finishFade();
  QelMapRootView* mapRoot() const { return mapRoot_; }
  // The launch check-in while it waits for the network (null once it has asked).
  QelNembrel::CheckInTask* launchCheckIn() const {
    return checkIn_ && checkIn_->isWaiting() ? checkIn_.data() : nullptr;
  }

  // Whether any top-level window of the application is shown and not minimised.
  static bool isApplicationVisible();

 Q_SIGNALS:
  void mapRootCreated(QelMapRootView* root);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void endFade();
  void reportVisibility();

  QelWorld& world_;
  QStackedLayout* stack_;
  QelLaunchView* launch_;
  QelLoadErrorView* error_ = nullptr;
  QelMapRootView* mapRoot_ = nullptr;
  QPointer<QPropertyAnimation> fade_;
  Content content_ = Content::launch;
  bool setupAsked_ = false;
  QPointer<QelNembrel::CheckInTask> checkIn_;  // a child: destroying the view cancels it
};
