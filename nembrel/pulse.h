#pragma once
// Makes a widget breathe while it stands for something still loading: its opacity goes from 1.0 to
// 0.45 and back, ease-in-out over 0.9 s each way, without end. With reduced motion it stays at 0.7.
//
// Main thread only.

#include <QtCore/QObject>

class QGraphicsOpacityEffect;
class QWidget;

namespace Pulse {

inline constexpr double kHigh = 1.0;
inline constexpr double kLow = 0.45;
inline constexpr double kReducedMotion = 0.7;
inline constexpr int kPhaseMilliseconds = 900;

// Whether the desktop asks for less motion now (QelReducedMotion).
bool reduceMotion();
// Puts the effect on `widget` (which owns it and its animation); returns it.
QGraphicsOpacityEffect* apply(QWidget& widget, bool reducedMotion = reduceMotion());

}  // namespace Pulse
