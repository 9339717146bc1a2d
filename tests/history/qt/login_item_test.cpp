/*
 * Checks how starting at login is shown, stored and read back. The first tests cover the pure
 * parts: mapping a status to a state, quoting a program path into an Exec value, splitting such a
 * value into arguments again, and looking up keys in a desktop entry. The later ones drive
 * QelAppLoginItem, which joins those parts, against real files in temporary folders. There
 * setEnabled writes or removes the entry, and status judges whatever the file holds at that
 * moment, so a test can change the file behind the item's back.
 */
#include "history/qt/app_login_item.h"
#include "history/qt/autostart_entry.h"
#include "history/qt/login_item.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/qt_application.h"

namespace login_item_test {

// Reports the status it was built with and ignores every request, so a test sees the mapping to a
// state and nothing else.
class FixedLoginItem : public QelLoginItem {
 public:
  explicit FixedLoginItem(Status status) : fixed(status) {}
  Status status() const override { return fixed; }
  void setEnabled(bool) override {}
  void openSystemSettings() override {}

 private:
  Status fixed;
};

// A temporary configuration folder that QStandardPaths reports for the length of a test.
class TemporaryConfigHome {
 public:
  // The old value is read in the initializers, before the body overwrites it. hadPrevious is kept
  // as well because qgetenv returns an empty array both for an unset variable and for an empty
  // one.
  TemporaryConfigHome() : previous(qgetenv("XDG_CONFIG_HOME")), hadPrevious(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
    qelEnsureTestApplication();
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
  }
  // Runs before the member dir is destroyed and its folder deleted, so the environment does not go
  // on naming a folder that is gone.
  ~TemporaryConfigHome() {
    if (hadPrevious) qputenv("XDG_CONFIG_HOME", previous);
    else qunsetenv("XDG_CONFIG_HOME");
  }
  QString path() const { return dir.path(); }

 private:
  QTemporaryDir dir;
  QByteArray previous;
  bool hadPrevious;
};

// A file that cannot be opened reads as empty, so callers that care about existence have to check
// it separately.
QByteArray readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Creates the parent folders and replaces earlier content. The QFile closes at the end of the
// scope, which flushes the text before the caller asks for a status. A failed ASSERT leaves this
// function, not the calling test.
void write(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
}

}  // namespace login_item_test

TEST(QelLoginItemState, FollowsTheLoginItemStatus) {
  using namespace login_item_test;
  using S = QelLoginItem::Status;
  // notRegistered and notFound both show as off; the state unavailable is kept for having no login
  // item at all, the null pointer below.
  const std::pair<S, QelLoginItemState> cases[] = {
      {S::notRegistered, QelLoginItemState::off},
      {S::enabled, QelLoginItemState::on},
      {S::requiresApproval, QelLoginItemState::needsApproval},
      {S::notFound, QelLoginItemState::off},
  };
  for (const auto& [status, state] : cases) {
    const FixedLoginItem item(status);
    EXPECT_EQ(qelLoginItemState(&item), state) << int(status);
  }
  EXPECT_EQ(qelLoginItemState(nullptr), QelLoginItemState::unavailable);
}

TEST(QelDesktopExec, QuotesAndEscapesEveryReservedCharacter) {
  // Two layers of escaping apply. Inside quotes a double quote, backtick, dollar sign or backslash
  // gets a backslash, and then each backslash is doubled as in any string value. So a quote ends
  // up behind two backslashes, and one backslash becomes four. A percent sign is doubled because
  // it would otherwise start a field code.
  const std::pair<std::string, std::string> cases[] = {
      {"/usr/bin/tolvane", R"("/usr/bin/tolvane")"},
      {"/opt/My Apps/tolvane", R"("/opt/My Apps/tolvane")"},
      {"/a\"b", R"("/a\\"b")"},
      {"/a`b", R"("/a\\`b")"},
      {"/a$HOME", R"("/a\\$HOME")"},
      {"/a\\b", R"("/a\\\\b")"},
      {"/100%u", R"("/100%%u")"},
      {"/x'y;rm -rf ~", R"("/x'y;rm -rf ~")"},
  };
  for (const auto& [path, exec] : cases) {
    const auto value = qelDesktopExecValue(path);
    ASSERT_TRUE(value) << path;
    EXPECT_EQ(*value, exec);
    // The round trip: reading the value back must give the path as one single argument, with
    // spaces kept and "%%" turned back into "%".
    EXPECT_EQ(qelDesktopExecArguments(*value), std::vector<std::string>{path});
  }
  for (const std::string& refused :
       std::vector<std::string>{"", "relative/tolvane", "/a\nb", "/a\tb", std::string("/a\x7F", 3)})
    EXPECT_FALSE(qelDesktopExecValue(refused)) << refused;
}

TEST(QelDesktopExec, ReadsArgumentsAsLaunchersDo) {
  using Args = std::vector<std::string>;
  // Field codes such as %U come back as ordinary arguments; they are neither expanded nor dropped.
  EXPECT_EQ(qelDesktopExecArguments("/usr/bin/tolvane --hidden %U"),
            (Args{"/usr/bin/tolvane", "--hidden", "%U"}));
  EXPECT_EQ(qelDesktopExecArguments(R"("/opt/a b/x" "")"), (Args{"/opt/a b/x", ""}));
  // "\s" becomes a space before the arguments are split, so unquoted it separates them.
  EXPECT_EQ(qelDesktopExecArguments(R"(/opt/a\sb)"), (Args{"/opt/a", "b"}));
  EXPECT_EQ(qelDesktopExecArguments(R"("/opt/a\sb")"), (Args{"/opt/a b"}));
  // An unclosed quote invalidates the whole value instead of yielding the arguments read so far.
  EXPECT_FALSE(qelDesktopExecArguments(R"("/opt/open)"));
  EXPECT_FALSE(qelDesktopExecArguments(R"("/a\x")"));  // "\x" escapes nothing inside quotes
}

TEST(QelDesktopEntry, ReadsKeysOfTheMainGroupOnly) {
  // Holds one trap per line: a commented key, the same key in another group, CRLF line ends,
  // spaces around key and value, a repeated key of which the first wins, and a group that follows
  // the main one.
  const std::string_view file =
      "# Exec=/comment\n"
      "[Other]\n"
      "Exec=/other\n"
      "[Desktop Entry]\r\n"
      "Name[de]=Tolvane DE\n"
      "  Exec =  \"/usr/bin/tolvane\"  \r\n"
      "Hidden=true\n"
      "Exec=/second\n"
      "[Desktop Action x]\n"
      "Name=Later\n";
  EXPECT_EQ(qelDesktopEntryValue(file, "Exec"), "\"/usr/bin/tolvane\"");
  EXPECT_EQ(qelDesktopEntryBool(qelDesktopEntryValue(file, "Hidden")), true);
  // The main group has just Name[de], which is a different key from Name, and the plain Name
  // belongs to a later group.
  EXPECT_FALSE(qelDesktopEntryValue(file, "Name"));
  EXPECT_FALSE(qelDesktopEntryBool(std::string("yes")));
}

TEST(QelAppLoginItem, SwitchesAnAutostartEntryOnAndOff) {
  using namespace login_item_test;
  TemporaryConfigHome home;
  ASSERT_EQ(QelAppLoginItem::userAutostartDirectory(), home.path() + "/autostart");
  const auto item = QelAppLoginItem::makeForThisApplication();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->entryPath(), home.path() + "/autostart/tolvane.desktop");
  EXPECT_EQ(item->status(), QelLoginItem::Status::notRegistered);

  item->setEnabled(true);  // makes the autostart folder too
  EXPECT_EQ(item->status(), QelLoginItem::Status::enabled);
  const QByteArray text = readAll(item->entryPath());
  const auto exec = qelDesktopEntryValue(text.toStdString(), "Exec");
  ASSERT_TRUE(exec);
  // Compares the decoded arguments rather than the raw line, so the test holds wherever the test
  // program lies, even under a path that needs escaping.
  EXPECT_EQ(qelDesktopExecArguments(*exec),
            std::vector<std::string>{QCoreApplication::applicationFilePath().toStdString()});
  EXPECT_EQ(qelDesktopEntryValue(text.toStdString(), "Type"), "Application");
  item->setEnabled(true);  // again: still one valid entry
  EXPECT_EQ(readAll(item->entryPath()), text);

  item->setEnabled(false);
  EXPECT_FALSE(QFileInfo::exists(item->entryPath()));
  EXPECT_EQ(item->status(), QelLoginItem::Status::notRegistered);
  item->setEnabled(false);  // nothing to remove is no failure
}

TEST(QelAppLoginItem, CountsOnlyAnEntryThatStartsThisProgramAndIsNotSwitchedOff) {
  using namespace login_item_test;
  QTemporaryDir dir;
  // The space and the dollar sign force both quoting and escaping, so a plain text comparison with
  // the Exec line would not find this program.
  const QString program = "/opt/Tol vane $1/tolvane";
  const QelAppLoginItem item(dir.path(), program);
  const QByteArray ours = item.entryText();
  ASSERT_FALSE(ours.isEmpty());
  // Each text is a complete entry file. What counts is that the first argument is this program, so
  // an added --minimized still gives enabled. An unclosed quote, another program, an empty file,
  // Hidden=true or the GNOME key set to false all give notRegistered.
  const std::pair<QByteArray, QelLoginItem::Status> cases[] = {
      {ours, QelLoginItem::Status::enabled},
      {ours + "Hidden=true\n", QelLoginItem::Status::notRegistered},
      {ours + "Hidden=false\n", QelLoginItem::Status::enabled},
      {QByteArray(ours).replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false"),
       QelLoginItem::Status::notRegistered},
      {"[Desktop Entry]\nExec=/usr/bin/other\n", QelLoginItem::Status::notRegistered},
      {"[Desktop Entry]\nExec=\"/opt/Tol vane $1/tolvane\n", QelLoginItem::Status::notRegistered},
      {"[Desktop Entry]\nExec=\"/opt/Tol vane \\\\$1/tolvane\" --minimized\n",
       QelLoginItem::Status::enabled},
      {"[Desktop Entry]\nExec=/opt/Tol\\svane\\s$1/tolvane\n",  // unquoted: three arguments
       QelLoginItem::Status::notRegistered},
      {"", QelLoginItem::Status::notRegistered},
  };
  for (const auto& [text, status] : cases) {
    write(item.entryPath(), text);
    EXPECT_EQ(item.status(), status) << text.toStdString();
  }
}

TEST(QelAppLoginItem, ReportsFailuresAndKeepsItsStatus) {
  using namespace login_item_test;
  QTemporaryDir dir;
  // A file where the autostart folder should be.
  write(dir.path() + "/autostart", "not a folder");
  // The autostart path is a regular file, so neither the folder nor an entry inside it can be
  // made.
  QelAppLoginItem blocked(dir.path() + "/autostart", "/usr/bin/tolvane");
  EXPECT_THROW(blocked.setEnabled(true), QelLoginItemError);
  EXPECT_EQ(blocked.status(), QelLoginItem::Status::notRegistered);

  // A folder where the entry should be cannot be removed as an entry.
  QDir().mkpath(dir.path() + "/other/tolvane.desktop/inner");
  // The inner folder keeps tolvane.desktop from being empty, so it cannot be cleared away like an
  // empty folder either.
  QelAppLoginItem occupied(dir.path() + "/other", "/usr/bin/tolvane");
  // Caught by hand instead of with EXPECT_THROW, because the message of the error is checked too.
  try {
    occupied.setEnabled(true);
    FAIL() << "wrote over a folder";
  } catch (const QelLoginItemError& error) {
    EXPECT_FALSE(error.localizedDescription().isEmpty());
  }
  EXPECT_THROW(occupied.setEnabled(false), QelLoginItemError);
  EXPECT_EQ(occupied.status(), QelLoginItem::Status::notRegistered);

  QelAppLoginItem relative(dir.path(), "tolvane");  // no Exec line can name it safely
  EXPECT_THROW(relative.setEnabled(true), QelLoginItemError);

  QelAppLoginItem nowhere(QString(), "/usr/bin/tolvane");
  // Without a folder there is no place for an entry, which is notFound rather than notRegistered;
  // both show as off.
  EXPECT_EQ(nowhere.status(), QelLoginItem::Status::notFound);
  EXPECT_EQ(qelLoginItemState(&nowhere), QelLoginItemState::off);
  EXPECT_THROW(nowhere.setEnabled(true), QelLoginItemError);
}
