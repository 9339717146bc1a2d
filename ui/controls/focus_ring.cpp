#include "ui/controls/focus_ring.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QWidget>

#include <algorithm>

#include "ui/theme/theme.h"

namespace focus_ring_detail {

// Drawn round the focused control, just outside it (an amber control would hide a ring on its
// own edge): a sibling stacked above it, or its child when it has no parent. It takes no input
// and no focus, and follows the control's moves, size and visibility.
class Overlay final : public QWidget {
 public:
  explicit Overlay(QWidget* target) : QWidget(hostFor(target)), target_(target) {
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    target->installEventFilter(this);
    // Between the control and the overlay's widget: moved with its box, the control stays where
    // it was in the box and sends no move of its own.
    if (parentWidget() != target && target->parentWidget() != parentWidget()) {
      between_ = target->parentWidget();
      between_->installEventFilter(this);
    }
    follow();
    show();
  }
  ~Overlay() override {
    if (target_) target_->removeEventFilter(this);
    if (between_) between_->removeEventFilter(this);
  }
  QWidget* target() const { return target_; }

 protected:
  // The widget the overlay lives in: the control's parent, or the control itself when it has
  // none, or when the parent is a splitter (which takes every child for one of its panes: the
  // ring would squeeze the panes beside it). A button box lays its buttons out to its own edges,
  // where the ring would run over the button's frame (which Fusion draws in the highlight round
  // the default button): its buttons' rings go into the widget round the box.
  static QWidget* hostFor(QWidget* target) {
    QWidget* parent = target->parentWidget();
    if (!parent || qobject_cast<QSplitter*>(parent)) return target;
    if (qobject_cast<QDialogButtonBox*>(parent) && !parent->isWindow() && parent->parentWidget())
      return parent->parentWidget();
    return parent;
  }
  void paintEvent(QPaintEvent*) override {
    if (!target_) return;
    QPainter painter(this);
    const QVariant radius = target_->property(QelFocusRing::kRadiusProperty);
    const double corner = (radius.isValid() ? radius.toDouble() : QelFocusRing::kDefaultRadius) + outset();
    QelFocusRing::paint(painter, QRectF(rect()), corner, QelFocusRing::surfaceBeneath(*parentWidget()));
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == between_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) follow();
    if (watched == target_) {
      switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize: follow(); break;
        case QEvent::Show: show(); break;
        case QEvent::Hide: hide(); break;
        default: break;
      }
    }
    return QWidget::eventFilter(watched, event);
  }

 private:
  int outset() const { return parentWidget() == target_ ? 0 : QelFocusRing::kOutset; }
  void follow() {
    const QRect frame = parentWidget() == target_ ? target_->rect()
                                                  : QRect(target_->mapTo(parentWidget(), QPoint(0, 0)), target_->size());
    // Where the parent leaves less room than the outset (the dock's padding), the ring runs closer
    // to the control rather than being cut by the parent's edge.
    setGeometry(frame.adjusted(-outset(), -outset(), outset(), outset()).intersected(parentWidget()->rect()));
    raise();
  }

  QPointer<QWidget> target_;
  QPointer<QWidget> between_;
};

// The widget that shows `focus`'s ring: the nearest host around it, else the widget itself.
QWidget* ringed(QWidget* focus) {
  for (QWidget* widget = focus; widget && !widget->isWindow(); widget = widget->parentWidget())
    if (widget->property(QelFocusRing::kHostProperty).toBool()) return widget;
  return focus;
}

class Follower final : public QObject {
 public:
  explicit Follower(QObject* parent) : QObject(parent) { setObjectName(kName); }
  // The overlay is a child of the widget it is drawn in, which takes it along. Only while the
  // application lives does it go with the follower: at the application's end the follower goes
  // first, and the windows (left open by the quit, Qt taking down only their native windows)
  // outlive it; a widget deleted then finds no application.
  ~Follower() override {
    if (!QCoreApplication::closingDown()) delete overlay_;
  }

  static constexpr const char* kName = "focusRingFollower";

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Tab || key == Qt::Key_Backtab) tabbing_ = type == QEvent::KeyPress;
      return false;
    }
    if (type != QEvent::FocusIn && type != QEvent::FocusOut) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget == overlay_) return false;
    if (type == QEvent::FocusOut) {
      if (overlay_ && overlay_->target() == ringed(widget)) delete overlay_;
      return false;
    }
    QWidget* window = widget->window();
    switch (static_cast<QFocusEvent*>(event)->reason()) {
      // Qt also says Tab when it moves the focus on from a widget that went away.
      case Qt::TabFocusReason:
      case Qt::BacktabFocusReason:
        if (tabbing_) window->setAttribute(Qt::WA_KeyboardFocusChange, true);
        break;
      case Qt::ShortcutFocusReason: window->setAttribute(Qt::WA_KeyboardFocusChange, true); break;
      case Qt::MouseFocusReason: window->setAttribute(Qt::WA_KeyboardFocusChange, false); break;
      default: break;
    }
    QWidget* target = ringed(widget);
    const bool shown = window->testAttribute(Qt::WA_KeyboardFocusChange) && !widget->isWindow() &&
                       !target->property(QelFocusRing::kDrawsOwnRingProperty).toBool();
    if (overlay_ && (!shown || overlay_->target() != target)) delete overlay_;
    if (shown && !overlay_) overlay_ = new Overlay(target);
    return false;
  }

 private:
  QPointer<Overlay> overlay_;
  bool tabbing_ = false;  // between a Tab key's press and its release
};

}  // namespace focus_ring_detail

void QelFocusRing::paint(QPainter& painter, const QPainterPath& outline, const QPalette& palette) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QelTheme::focusRingTint.resolved(palette), kWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(outline);
  painter.restore();
}

void QelFocusRing::paint(QPainter& painter, const QRectF& rect, double radius, const QPalette& palette) {
  const QRectF inside = rect.adjusted(1, 1, -1, -1);
  const double corner = std::clamp(radius, 0.0, inside.height() / 2);
  QPainterPath outline;
  outline.addRoundedRect(inside, corner, corner);
  paint(painter, outline, palette);
}

QPalette QelFocusRing::surfaceBeneath(const QWidget& widget) {
  // A style sheet's see-through background (a chip, a list on a card) leaves a transparent or
  // tinted window colour in the palette, which says nothing of the surface that shows through.
  for (const QWidget* surface = &widget; surface; surface = surface->parentWidget())
    if (surface->palette().color(QPalette::Window).alpha() == 255 || surface->isWindow()) return surface->palette();
  return widget.palette();
}

bool QelFocusRing::isShown(const QWidget& widget) {
  return widget.hasFocus() && widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void QelFocusRing::paintInside(QPainter& painter, const QWidget& widget) {
  if (isShown(widget)) paint(painter, QRectF(widget.rect()), 0, widget.palette());
}

void QelFocusRing::install(QApplication& application) {
  using focus_ring_detail::Follower;
  if (application.findChild<QObject*>(QLatin1String(Follower::kName), Qt::FindDirectChildrenOnly)) return;
  application.installEventFilter(new focus_ring_detail::Follower(&application));
}
