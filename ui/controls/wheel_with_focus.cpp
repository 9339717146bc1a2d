#include "ui/controls/wheel_with_focus.h"

#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

namespace wheel_with_focus_detail {

class Filter : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Wheel) return false;
    const auto* control = qobject_cast<QWidget*>(watched);
    if (!control || control->hasFocus()) return false;
    // Kept from the control but not accepted: the application hands it on to the control's
    // parents, up to the scroll area that holds them.
    event->ignore();
    return true;
  }
};

}  // namespace wheel_with_focus_detail

void qelTakeWheelOnlyWithFocus(QWidget& control) {
  control.setFocusPolicy(Qt::StrongFocus);  // no focus from the wheel itself
  control.installEventFilter(new wheel_with_focus_detail::Filter(&control));
}
