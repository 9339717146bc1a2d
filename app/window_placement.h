#pragma once
// Where a top-level window opens: where the user left it at the last start (Qt's saved geometry,
// kept in the settings under "<name>WindowGeometry"), or else at its default size, made to fit
// the available area of its screen (without the desktop's panels) and centred there. A saved
// geometry that no longer fits any screen (a monitor unplugged, a smaller resolution) is
// dropped for the default, fitted.
//
// Main thread only.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMargins>
#include <QtCore/QRect>
#include <QtCore/QString>

#include <optional>

class QObject;
class QScreen;
class QWidget;
class QelSettings;

namespace QelWindowPlacement {

// Kept free around a window for the window manager's frame (the title bar above).
inline constexpr QMargins kFrameAllowance{4, 34, 4, 4};
// A saved frame may reach this far past the available area and still fit (shadows, rounding).
inline constexpr int kFitSlack = 16;

// The window's frame in `available`: `wanted` made as small as the area less the frame allowance
// (but no smaller than `minimum` while the area allows it), centred.
QRect fitted(QSize wanted, QSize minimum, const QRect& available);
// `minimum` made no larger than `available` less the frame allowance, so that the whole frame
// fits on the screen (the main window's least size is taller than a 1366 × 768 screen at 2×).
QSize boundedMinimum(QSize minimum, const QRect& available);
// Bounds `window`'s least size so by its screen's available area (null: the screen it is on),
// and makes the window no larger than that bound where it is.
void boundMinimum(QWidget& window, QScreen* screen = nullptr);
// Bounds the least size of every window as it shows and as it moves to another screen.
void installMinimumBound(QObject& application);
// Whether `frame` lies within one of the available areas.
bool fits(const QRect& frame, const QList<QRect>& available);
// The frame a geometry saved by QWidget::saveGeometry() gives, or nothing for what is not one.
std::optional<QRect> savedFrame(const QByteArray& geometry);

// The settings key of a window's geometry: "mainWindowGeometry" for the name "main".
QString key(const QString& name);
// Opens `window` where it was left, or at `wanted`, fitted to `screen` (null: the primary
// screen). `centreOn` (a transient window's owner) places a fitted window over it instead of in
// the middle of the screen.
void place(QWidget& window, QelSettings& settings, const QString& name, QSize wanted, QScreen* screen = nullptr,
           const QWidget* centreOn = nullptr);
// Fits `window` at `wanted` to `screen`, whatever was saved.
void placeDefault(QWidget& window, QSize wanted, QScreen* screen = nullptr, const QWidget* centreOn = nullptr);
// Resizes a shown or placed `window` to `wanted`, made no larger than the room its screen leaves
// (nor smaller than its least size), and moves it back into that room where it would pass an edge:
// a window that grows to its content never grows past the screen.
void resizeWithin(QWidget& window, QSize wanted);
// Keeps where `window` is now.
void save(const QWidget& window, QelSettings& settings, const QString& name);

}  // namespace QelWindowPlacement
