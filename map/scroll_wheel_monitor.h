#pragma once
// Hands the map every wheel and trackpad scroll that happens over it, before any view underneath
// or the window itself can take it. The monitor watches the map's window (an event filter on the
// QWindow) and claims the wheel events that land on the visible map: inside the map's rectangle
// and not over anything that lies on top of the map in the same window (a sheet, a panel, a card,
// a control); everything else passes on untouched, so those scroll themselves. The map view turns
// the claimed events into zooming and panning.
//
// The decision itself is handle(), fed plain values, so it is testable without a window.

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <functional>

class QWheelEvent;

class QelScrollWheelMonitor : public QObject {
  Q_OBJECT

 public:
  struct Event {
    QPointF location;  // in the map view's coordinates: top-left origin, y downwards, points
    // Horizontal and vertical deltas: pixels for precise devices, wheel steps (lines) otherwise.
    QSizeF delta;
    bool isPrecise = false;  // a trackpad or other pixel-precise device, not a stepping wheel
  };
  using Handler = std::function<void(const Event&)>;

  // One wheel event as a window received it.
  struct Input {
    const QObject* window = nullptr;  // the window the event came to
    QPointF position;                 // in that window's coordinates
    QPoint pixelDelta;                // non-zero only from precise devices
    QPoint angleDelta;                // eighths of a degree; 120 per wheel step
  };

  explicit QelScrollWheelMonitor(QObject* parent = nullptr);
  ~QelScrollWheelMonitor() override;

  // The handler for claimed events; the one set last is the one called.
  void setOnScroll(Handler handler) { onScroll = std::move(handler); }

  // The map's window (its QWindow, so that the events are seen before any widget); nullptr when
  // the map leaves its window. The watch on a previous window is removed first, so there is never
  // more than one.
  void moveToWindow(QObject* window);
  // Stops watching for good: the map view is being taken down.
  void dismantle() { moveToWindow(nullptr); }
  bool isMonitoring() const { return watched != nullptr; }
  QObject* window() const { return watched; }

  // The map's rectangle in its window's coordinates; kept up to date by the view.
  void setGeometry(const QRectF& rectInWindow) { geometry = rectInWindow; }

  // Whether a sheet (a modal window) covers the map's window; scrolls then belong to the sheet.
  // Defaults to asking the application for its modal window.
  void setSheetQuery(std::function<bool(const QObject* window)> query) {
    sheetQuery = std::move(query);
  }

  // Whether something that is not the map lies over it at a point of the window (window
  // coordinates); scrolls there belong to that. The view, which knows the widgets, answers;
  // without a query nothing covers the map.
  void setCoverQuery(std::function<bool(QPointF positionInWindow)> query) { coverQuery = std::move(query); }

  // Decides one event: true when it is the map's (the handler, if any, has been called, and the
  // event must go no further), false when it should pass on unchanged.
  bool handle(const Input& input);
  // The same for a Qt wheel event delivered to `window`.
  bool handle(const QObject* window, const QWheelEvent& event);

  // The map's view of Qt's deltas: pixel deltas when the device has them, else wheel steps.
  static Event eventAt(QPointF location, QPoint pixelDelta, QPoint angleDelta);

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  static bool modalWindowCovers(const QObject* window);

  QPointer<QObject> watched;
  QRectF geometry;
  Handler onScroll;
  std::function<bool(const QObject*)> sheetQuery;
  std::function<bool(QPointF)> coverQuery;
};
