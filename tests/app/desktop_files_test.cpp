// What the build stages for the desktop beside the program, in the layout it is installed in: the
// icon as PNG files of every hicolor size, each as large as its folder says, and AppStream
// metainfo that names the desktop entry and the project's version and passes appstreamcli's
// validation (where scripts/deps installed the tool).

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtGui/QImage>

#include "tests/support/qt_application.h"

namespace desktop_files_test {

QString staged(const QString& relative) {
  return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../share")).filePath(relative);
}

TEST(DesktopFiles, TheIconComesInEveryHicolorSizeAtThatSize) {
  qelEnsureTestApplication();
  for (const int side : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    const QString path = staged(QStringLiteral("icons/hicolor/%1x%1/apps/tolvane.png").arg(side));
    const QImage icon(path);
    ASSERT_FALSE(icon.isNull()) << path.toStdString();
    EXPECT_EQ(icon.size(), QSize(side, side)) << path.toStdString();
    // Drawn, not blank: the tile's night blue at the centre, the corners left clear.
    EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0) << side;
    EXPECT_GT(icon.pixelColor(side / 2, side / 4).alpha(), 200) << side;
  }
}

TEST(DesktopFiles, TheMetainfoNamesTheDesktopEntryAndVersionAndValidates) {
  qelEnsureTestApplication();
  const QString path = staged(QStringLiteral("metainfo/com.vomri.tolvane.metainfo.xml"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  const QByteArray text = file.readAll();
  EXPECT_TRUE(text.contains("<launchable type=\"desktop-id\">tolvane.desktop</launchable>"));
  EXPECT_TRUE(text.contains("<release version=\"" QEL_PROJECT_VERSION "\"")) << text.toStdString();
  EXPECT_TRUE(QFile::exists(QStringLiteral(QEL_TEST_SOURCE_DIR "/resources/tolvane.desktop")));

  const QString validator = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
  if (validator.isEmpty()) GTEST_SKIP() << "appstreamcli is not installed (scripts/deps installs it)";
  QProcess check;
  check.start(validator, {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--explain"), path});
  ASSERT_TRUE(check.waitForFinished(120000));  // a guard against a hang, not a timing
  EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString()
                                 << check.readAllStandardError().toStdString();
}

}  // namespace desktop_files_test
