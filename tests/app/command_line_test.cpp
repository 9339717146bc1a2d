// The built tolvane program started with options, as a packager or a user at a terminal would: the
// usage and the version are printed and the program ends with 0 without opening a window or a
// display (the platform named here does not exist, so making the application object would abort),
// Qt's own options pass, and an unknown option is refused with the usage and a non-zero code.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>

#include "tests/support/qt_application.h"

namespace command_line_test {

TEST(CommandLine, PrintsUsageOrVersionAndEndsWithoutAWindowAndRefusesUnknownOptions) {
  qelEnsureTestApplication();
  const struct {
    QStringList arguments;
    int exitCode;
    const char* out;  // a part of standard output
    const char* err;  // a part of standard error
  } cases[] = {
      {{"--version"}, 0, "Tolvane " QEL_PROJECT_VERSION "\n", ""},
      {{"-v"}, 0, "Tolvane ", ""},
      {{"--help"}, 0, "Usage: tolvane [options] [link]", ""},
      {{"-h"}, 0, "--version", ""},
      // Qt's own options, with their values, are the application object's to take.
      {{"-platform", "offscreen", "-style", "Fusion", "--version"}, 0, "Tolvane ", ""},
      {{"--frobnicate"}, 1, "", "Unknown option 'frobnicate'"},
      {{"-x"}, 1, "", "Usage: tolvane"},
      // The one argument taken is the sign-in link.
      {{"foo"}, 1, "", "Unknown argument 'foo'"},
      {{"foo"}, 1, "", "Usage: tolvane"},
      {{"-platform", "offscreen", "two", "words"}, 1, "", "Unknown argument 'two'"},
      // An empty argument is no link either.
      {{""}, 1, "", "Unknown argument ''"},
      {{"-style", "Fusion", ""}, 1, "", "Usage: tolvane"},
  };
  const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/tolvane");
  for (const auto& c : cases) {
    const std::string named = c.arguments.join(QLatin1Char(' ')).toStdString();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    child.setProcessEnvironment(environment);
    child.start(program, c.arguments);
    ASSERT_TRUE(child.waitForStarted()) << program.toStdString();
    // A guard against a hang, not a timing.
    ASSERT_TRUE(child.waitForFinished(60000)) << named;
    const QByteArray out = child.readAllStandardOutput();
    const QByteArray err = child.readAllStandardError();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << named << err.toStdString();
    EXPECT_EQ(child.exitCode(), c.exitCode) << named << err.toStdString();
    EXPECT_TRUE(out.contains(c.out)) << named << ": " << out.toStdString();
    EXPECT_TRUE(err.contains(c.err)) << named << ": " << err.toStdString();
  }
}

}  // namespace command_line_test
