#pragma once
// Lays a window out offscreen at a size and reports as test failures what a person would see cut
// in it (tests/support/layout_inspection.h). With QEL_LAYOUT_SCREENSHOTS naming a folder, each
// layout is also saved there as a picture in the light and the dark appearance, for a person to
// look at. Used by the fixtures of the layout tests; main thread only.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include <functional>

#include "tests/support/app_fixtures.h"
#include "tests/support/layout_inspection.h"

class QelLayoutCheck {
 public:
  QelLayoutCheck() : light_(QApplication::palette()) {}
  ~QelLayoutCheck() { QApplication::setPalette(light_); }

  static void settleLayout() {
    for (int i = 0; i < 4; ++i) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }

  // Lays `window` out at `size`, reports what is cut, and saves it in both appearances.
  void check(QWidget& window, const QString& name, QSize size, bool opening) {
    window.resize(size);
    settleLayout();
    const QString tag =
        QStringLiteral("layout-%1%2-%3x%4").arg(name, variant).arg(window.width()).arg(window.height());
    QStringList problems = qel_layout_inspection::problems(window);
    // Opened, a window shows the whole width of what it holds.
    if (opening) problems << qel_layout_inspection::sidewaysScrolling(window);
    if (moreProblems) problems << moreProblems(window);
    for (const QString& problem : problems) ADD_FAILURE() << tag.toStdString() << ": " << problem.toStdString();
    const QString folder = qEnvironmentVariable("QEL_LAYOUT_SCREENSHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    window.grab().save(folder + QLatin1Char('/') + tag + QStringLiteral("-light.png"));
    QApplication::setPalette(qelDarkTestPalette());
    settleLayout();
    window.grab().save(folder + QLatin1Char('/') + tag + QStringLiteral("-dark.png"));
    QApplication::setPalette(light_);
    settleLayout();
  }

  // At the size it opened at, then at its smallest.
  void checkBoth(QWidget& window, const QString& name) {
    const QSize opened = window.size();
    check(window, name, opened, true);
    const QSize smallest = window.minimumSize().expandedTo(window.minimumSizeHint());
    if (smallest != opened) check(window, name, smallest, false);
    window.resize(opened);
    settleLayout();
  }

  // A sheet or confirmation that the step before opened: checked at both sizes, then dismissed.
  void checkAndDismiss(QDialog* dialog, const QString& name) {
    settleLayout();
    if (!dialog) {
      ADD_FAILURE() << name.toStdString() << " did not open";
      return;
    }
    checkBoth(*dialog, name);
    dialog->reject();
    settleLayout();
  }

  // Problems particular to some windows (the controls floating over a map), found besides.
  std::function<QStringList(const QWidget& window)> moreProblems;
  // Added to every picture's and problem's name: the interface font a run lays the windows out in.
  QString variant;

 private:
  QPalette light_;
};
