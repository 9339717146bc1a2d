#pragma once
// The keyboard focus ring: an amber outline 2 wide, shown on whatever control the keyboard reaches
// and on no control a click reaches. Its amber is deep in the light appearance and pale in the
// dark one, so that it stands out at least 3:1 from the surfaces it is drawn on (the window, the
// cards, the dock's glass, the map's water and land), as a focus indicator must to be seen.
//
// Whether a window's focus shows is kept in Qt's own Qt::WA_KeyboardFocusChange on the window
// (the desktop style reads it too): the follower sets it when a widget takes the focus by Tab,
// Backtab or a shortcut, and clears it when one takes it by a click. The focus coming back with
// its window, or moved by code (a sheet opening with the caret in a field), keeps what the window
// showed last.
//
// A control that fills its pane (the map) draws the ring itself, just inside its edge
// (paintInside), and sets kDrawsOwnRingProperty; every other control gets the ring from the
// follower as an overlay just outside itself, rounded as the control is by kRadiusProperty (a
// capsule when it is at least half the height; 6 when unset). A container that stands for the
// field inside it (the search field) sets kHostProperty and is ringed in its place.
//
// Main thread only.

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QApplication;
class QPainter;
class QPainterPath;
class QPalette;
class QRectF;
class QWidget;

namespace QelFocusRing {

inline constexpr const char* kDrawsOwnRingProperty = "qelDrawsOwnFocusRing";
inline constexpr const char* kRadiusProperty = "qelFocusRingRadius";
inline constexpr const char* kHostProperty = "qelFocusRingHost";
inline constexpr double kWidth = 2;
inline constexpr double kDefaultRadius = 6;
// How far outside a control the overlay's ring runs.
inline constexpr int kOutset = 3;

// The ring along `outline`.
void paint(QPainter& painter, const QPainterPath& outline, const QPalette& palette);
// The ring just inside `rect`, its corners rounded by `radius` (at most half the height).
void paint(QPainter& painter, const QRectF& rect, double radius, const QPalette& palette);
// The palette of the surface drawn at `widget`: its own, or where its window colour is not opaque
// (a see-through style sheet), that of the nearest widget round it whose colour is; the ring
// takes its appearance from it.
QPalette surfaceBeneath(const QWidget& widget);
// `widget` has the focus and its window shows the focus.
bool isShown(const QWidget& widget);
// The ring just inside `widget`'s edge, square, while it shows the focus: for a control that
// fills its pane (the map), whose ring outside would lie under its neighbours or past the window.
void paintInside(QPainter& painter, const QWidget& widget);

// Installs the follower on the application, once.
void install(QApplication& application);

}  // namespace QelFocusRing
