#include "ui/controls/opening_size.h"

#include <QtWidgets/QWidget>

#include <algorithm>

QSize qelOpeningSize(const QWidget& window, QSize ideal) {
  // A page column asks for its least width as its size hint; layouts pass that up.
  return QSize(std::max(ideal.width(), window.sizeHint().width()), ideal.height());
}
