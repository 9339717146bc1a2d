#pragma once
// What the command line asks for, read before any window or display connection exists: run (the
// sign-in return link, when given, is taken up by the start-up as before), or only print the usage
// or the version and end. Qt's own options (-platform, -style, -display, ...) pass through to the
// application object; any other option, and any argument that is not a sign-in link, is refused
// with the usage.

#include <QtCore/QString>
#include <QtCore/QStringList>

class QelCommandLine {
 public:
  enum class Action { run, printUsage, printVersion, refuse };

  // `arguments` as the process got them, the program's name first.
  static QelCommandLine read(const QStringList& arguments);

  Action action() const { return action_; }
  // The usage, for --help and with a refusal.
  const QString& usage() const { return usage_; }
  // Why the arguments were refused: Qt's own words, naming the option.
  const QString& error() const { return error_; }

  // "Tolvane 0.1.0".
  static QString versionLine();

 private:
  Action action_ = Action::run;
  QString usage_;
  QString error_;
};

// Prints what a command line that does not run asks for and gives the process's exit code: 0 for
// the usage or the version, 1 for a refusal (the usage then goes to standard error).
int qelAnswerCommandLine(const QelCommandLine& commandLine);
