/*
 * Sizes and places top-level windows within the usable area of a connected screen, and keeps their
 * geometry in the settings between runs. place() first lowers the window's minimum size to suit
 * the screen, then tries the geometry stored by save(), and falls back to placeDefault() when that
 * is missing, unreadable or off the present screens. Apart from this, an event filter on the
 * application applies the same minimum bound whenever a window shows or changes screen. The
 * margins in kFrameAllowance are taken off the available area to give the room that sizes are
 * fitted to.
 */
#include "app/window_placement.h"

#include <QtCore/QDataStream>
#include <QtCore/QEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include <algorithm>

#include "common/qt/settings.h"

namespace window_placement_detail {

// The stamp Qt writes at the start of a saved geometry.
constexpr quint32 kGeometryMagic = 0x1D9D0CB;

QList<QRect> availableAreas() {
  QList<QRect> areas;
  for (const QScreen* screen : QGuiApplication::screens()) areas.push_back(screen->availableGeometry());
  return areas;
}

// Bounds each window's least size by its screen as it shows and when it moves to another screen.
class MinimumBound final : public QObject {
 public:
  // The parent owns the filter, and the object name is what installMinimumBound() looks for to
  // avoid adding a second one.
  explicit MinimumBound(QObject* parent) : QObject(parent) { setObjectName(kName); }
  static constexpr const char* kName = "windowMinimumBound";

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::ScreenChangeInternal) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !widget->isWindow() || widget->windowType() == Qt::Popup || widget->windowType() == Qt::ToolTip)
      return false;
    QelWindowPlacement::boundMinimum(*widget);
    // False lets the event go on to the widget; the filter only adjusts sizes on the way.
    return false;
  }
};

// `frame` moved back into `room` where it passes an edge (its top left kept in the room when it is
// larger).
QRect movedInto(QRect frame, const QRect& room) {
  // QRect::right() is left + width - 1, hence the + 1: in a room from 0 to 999, a frame 300 wide
  // at 900 moves to 700. The inner max keeps the upper limit from falling below the lower one,
  // which std::clamp does not allow.
  frame.moveLeft(std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() - frame.width() + 1)));
  frame.moveTop(std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() - frame.height() + 1)));
  return frame;
}

}  // namespace window_placement_detail

QSize QelWindowPlacement::boundedMinimum(QSize minimum, const QRect& available) {
  // The expandedTo keeps the result from going negative on a screen smaller than the margins.
  return minimum.boundedTo(available.marginsRemoved(kFrameAllowance).size().expandedTo(QSize(0, 0)));
}

void QelWindowPlacement::boundMinimum(QWidget& window, QScreen* screen) {
  if (!screen) screen = window.screen();
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  const QSize bounded = boundedMinimum(window.minimumSize(), available);
  // The minimum has to come down before the resize below, since Qt does not let a widget shrink
  // under its minimum size.
  if (bounded != window.minimumSize()) window.setMinimumSize(bounded);
  const QSize room = available.marginsRemoved(kFrameAllowance).size();
  if (window.width() > room.width() || window.height() > room.height())
    window.resize(window.size().boundedTo(room).expandedTo(bounded));
}

void QelWindowPlacement::installMinimumBound(QObject& application) {
  using window_placement_detail::MinimumBound;
  if (application.findChild<QObject*>(QLatin1String(MinimumBound::kName), Qt::FindDirectChildrenOnly)) return;
  // A filter on the application object sees the events of the widgets too, so windows made later
  // need no set-up of their own.
  application.installEventFilter(new MinimumBound(&application));
}

QRect QelWindowPlacement::fitted(QSize wanted, QSize minimum, const QRect& available) {
  const QRect room = available.marginsRemoved(kFrameAllowance);
  // The minimum wins over the room but not over the whole available width: with 1000 available and
  // a room of 980, wanted 1200 and minimum 990 give 990.
  const int width = std::max(std::min(wanted.width(), room.width()), std::min(minimum.width(), available.width()));
  const int height =
      std::max(std::min(wanted.height(), room.height()), std::min(minimum.height(), available.height()));
  QRect frame(0, 0, width, height);
  frame.moveCenter(room.center());
  // A window larger than the room (its minimum) keeps its title bar on the screen.
  frame.moveTop(std::max(frame.top(), room.top()));
  frame.moveLeft(std::max(frame.left(), available.left()));
  return frame;
}

// The frame must lie within a single screen's area, give or take kFitSlack, so one spanning two
// screens does not fit.
bool QelWindowPlacement::fits(const QRect& frame, const QList<QRect>& available) {
  if (!frame.isValid()) return false;
  return std::any_of(available.begin(), available.end(), [&frame](const QRect& area) {
    return area.adjusted(-kFitSlack, -kFitSlack, kFitSlack, kFitSlack).contains(frame);
  });
}

// Reads only the head of QWidget::saveGeometry()'s format: stamp, two version numbers, then the
// frame rectangle. Truncated or foreign bytes give nullopt.
std::optional<QRect> QelWindowPlacement::savedFrame(const QByteArray& geometry) {
  QDataStream stream(geometry);
  stream.setVersion(QDataStream::Qt_4_0);
  quint32 magic = 0;
  quint16 major = 0, minor = 0;
  QRect frame;
  stream >> magic >> major >> minor >> frame;
  if (stream.status() != QDataStream::Ok || magic != window_placement_detail::kGeometryMagic) return std::nullopt;
  return frame;
}

QString QelWindowPlacement::key(const QString& name) { return name + QStringLiteral("WindowGeometry"); }

void QelWindowPlacement::place(QWidget& window, QelSettings& settings, const QString& name, QSize wanted,
                               QScreen* screen, const QWidget* centreOn) {
  boundMinimum(window, screen ? screen : (centreOn ? centreOn->screen() : QGuiApplication::primaryScreen()));
  if (const auto saved = settings.bytes(key(name))) {
    const auto frame = savedFrame(*saved);
    // The frame is checked before restoreGeometry() so that a place on a screen since removed
    // leaves the window untouched for the default.
    if (frame && fits(*frame, window_placement_detail::availableAreas()) && window.restoreGeometry(*saved)) return;
  }
  placeDefault(window, wanted, screen, centreOn);
}

void QelWindowPlacement::placeDefault(QWidget& window, QSize wanted, QScreen* screen, const QWidget* centreOn) {
  if (!screen) screen = centreOn ? centreOn->screen() : QGuiApplication::primaryScreen();
  if (!screen) {
    window.resize(wanted);
    return;
  }
  boundMinimum(window, screen);
  const QRect available = screen->availableGeometry();
  QRect frame = fitted(wanted, window.minimumSize(), available);
  if (centreOn) {
    // Over its owner, as far as the screen allows.
    frame.moveCenter(centreOn->frameGeometry().center());
    // Centring on an owner near a screen edge can push the frame out of the room, so it is moved
    // back.
    frame = window_placement_detail::movedInto(frame, available.marginsRemoved(kFrameAllowance));
  }
  window.setGeometry(frame);
}

void QelWindowPlacement::resizeWithin(QWidget& window, QSize wanted) {
  const QScreen* screen = window.screen();
  if (!screen) {
    window.resize(wanted);
    return;
  }
  const QRect room = screen->availableGeometry().marginsRemoved(kFrameAllowance);
  // The minimum is applied last, so it wins when the room is smaller.
  const QRect frame(window.pos(), wanted.boundedTo(room.size()).expandedTo(window.minimumSize()));
  window.setGeometry(window_placement_detail::movedInto(frame, room));
}

void QelWindowPlacement::save(const QWidget& window, QelSettings& settings, const QString& name) {
  // `name` must be the one given to place(), as both build the settings key from it.
  settings.setBytes(key(name), window.saveGeometry());
}
