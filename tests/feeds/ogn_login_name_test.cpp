// The OGN reader's per-install login name: made once and kept, and made again only when what is
// stored is not one.

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include "common/qt/settings.h"
#include "feeds/ogn/ogn_login_name.h"
#include "tests/support/qt_application.h"

TEST(OgnLoginName, IsMadeOnceAndKeptUnlessTheStoredOneIsNoName) {
  qelEnsureTestApplication();
  QTemporaryDir folder;
  QelSettings settings(folder.filePath(QStringLiteral("Tolvane.conf")));
  int next = 0;
  const auto counting = [&] { return next++; };  // A, B, C, ...
  EXPECT_EQ(QelOgnLoginName::loginCallsign(settings, counting), "TOLVABCDE");
  EXPECT_EQ(settings.utf8String(QStringLiteral("ognCallsign")), "TOLVABCDE");
  EXPECT_EQ(QelOgnLoginName::loginCallsign(settings, counting), "TOLVABCDE");
  EXPECT_EQ(next, 5);

  for (const char* stored : {"TOLVabcde", "TOLV1234", "TOLV123456", "XOLV12345", "TOLV12-45"}) {
    settings.setString(QStringLiteral("ognCallsign"), QString::fromLatin1(stored));
    next = 35;  // "9", then past the end of the letters and digits it wraps round
    EXPECT_EQ(QelOgnLoginName::loginCallsign(settings, counting), "TOLV9ABCD") << stored;
  }
  settings.setString(QStringLiteral("ognCallsign"), QStringLiteral("TOLVZ09AA"));
  EXPECT_EQ(QelOgnLoginName::loginCallsign(settings), "TOLVZ09AA");
  QelSettings fresh(folder.filePath(QStringLiteral("Other.conf")));
  EXPECT_TRUE(QelOgnLoginName::isValid(QelOgnLoginName::loginCallsign(fresh)));
}
