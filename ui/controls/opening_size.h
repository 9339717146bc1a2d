#pragma once
// The size a window or sheet opens at: the size it would ideally have, made as wide as its
// content needs at least (the user's fonts can make a row of controls wider than the ideal), so
// that nothing of it opens cut or scrolled sideways.

#include <QtCore/QSize>

class QWidget;

QSize qelOpeningSize(const QWidget& window, QSize ideal);
