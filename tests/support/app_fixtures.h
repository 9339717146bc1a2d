#pragma once
// Widgets tests: one QApplication for the whole run (offscreen unless the platform is set), a
// folder for screenshots under the build folder, and helpers to run events until a condition holds.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>

#include <unistd.h>

// The offscreen platform's one 800 × 600 screen is smaller than the windows' default sizes, which
// fit themselves to their screen: the tests get a desktop monitor (1920 × 1080, primary) and, to
// its right, a laptop screen of 1366 × 768.
inline void qelUseTestScreens() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || std::string_view(platform) != "offscreen") return;
  // One file for every test process of this user (the suites run side by side). Another process
  // may be starting its platform from it at any moment, so it is never absent: written under a
  // name of this process's own and renamed over the old one, which POSIX does in one step.
  // (QSaveFile may unlink the old file before it links the new one.)
  const QString path = QDir::temp().filePath(QStringLiteral("tolvane-test-screens-%1.json").arg(getuid()));
  const QByteArray screens = R"({"screens": [
    {"name": "Desktop", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
    {"name": "Laptop", "x": 1920, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
  ]})";
  if (QFile present(path); !present.open(QIODevice::ReadOnly) || present.readAll() != screens) {
    const QString mine = path + QStringLiteral(".%1").arg(getpid());
    QFile file(mine);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(screens) != screens.size()) return;
    file.close();
    if (::rename(QFile::encodeName(mine).constData(), QFile::encodeName(path).constData()) != 0) {
      QFile::remove(mine);
      return;
    }
  }
  ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).toLocal8Bit().constData(), 1);
}

inline void qelEnsureWidgetsTestApplication() {
  if (QCoreApplication::instance()) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
      ADD_FAILURE() << "a QCoreApplication exists already; widgets tests need a QApplication";
    return;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  qelUseTestScreens();
  // The map window's in-app browser may open in a test: what Qt WebEngine needs in a headless run
  // as root, set before the application exists.
  ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 1);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  static int argc = 1;
  static char name[] = "tolvane_widgets_tests";
  static char* argv[] = {name, nullptr};
  auto* application = new QApplication(argc, argv);  // kept for the whole test run
  QApplication::setOrganizationName(QStringLiteral("Vomri"));
  QApplication::setApplicationName(QStringLiteral("Tolvane"));
  // A desktop that animates; the offscreen platform states no UI effects at all.
  QApplication::setEffectEnabled(Qt::UI_General, true);
  Q_UNUSED(application);
}

// A dark appearance for screenshots and probes of the dark look.
inline QPalette qelDarkTestPalette() {
  QPalette palette;
  const QColor window(30, 30, 32), text(235, 235, 240), base(22, 22, 24);
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::AlternateBase, window);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Button, QColor(44, 44, 48));
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::PlaceholderText, QColor(140, 140, 145));
  palette.setColor(QPalette::ToolTipBase, window);
  palette.setColor(QPalette::ToolTipText, text);
  return palette;
}

// Puts the application's palette back when it goes (tests that change the appearance).
struct QelRestoredPalette {
  QPalette palette = QApplication::palette();
  ~QelRestoredPalette() { QApplication::setPalette(palette); }
};

// WCAG's contrast ratio of two opaque colours: 1 for the same, 21 for black on white.
inline double qelContrastRatio(const QColor& one, const QColor& other) {
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double a = luminance(one), b = luminance(other);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// A base listed before a fixture that would make a plain core application (the world fixture), so
// that the widgets application comes first.
struct QelWidgetsTestApplication {
  QelWidgetsTestApplication() { qelEnsureWidgetsTestApplication(); }
};

// Processes events until `done` holds; false when it still does not after a minute (a guard
// against a hang, not a timing: work on other threads, such as loading the base map, posts its
// results back to this loop).
inline bool qelProcessEventsUntil(const std::function<bool()>& done, int guardSeconds = 60) {
  const QDeadlineTimer guard(std::chrono::seconds{guardSeconds});
  while (!done()) {
    if (guard.hasExpired()) return false;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

// Grabs a widget, saves the picture as <build>/screenshots/<name>.png and returns it.
inline QImage qelSaveScreenshot(QWidget& widget, const QString& name) {
  const QImage image = widget.grab().toImage();
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
  QDir().mkpath(folder);
  image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
  return image;
}

// Whether a picture holds more than one colour inside `rect` (something was drawn there).
inline bool qelHasDrawing(const QImage& image, const QRect& rect) {
  const QRect area = rect.intersected(image.rect());
  if (area.isEmpty()) return false;
  const QRgb first = image.pixel(area.topLeft());
  for (int y = area.top(); y <= area.bottom(); y += 2)
    for (int x = area.left(); x <= area.right(); x += 2)
      if (image.pixel(x, y) != first) return true;
  return false;
}
