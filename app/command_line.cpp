#include "app/command_line.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

#include <cstdio>

#include "nembrel/browser_session.h"
#include "nembrel/nembrel.h"

namespace command_line_detail {

// The options QGuiApplication and QApplication take for themselves (and remove before the
// application reads its arguments), with whether each one takes a value. Listed so that a start
// such as "tolvane -platform wayland" is not refused; hidden from the usage, as Qt's own.
struct QtOption {
  const char* name;
  bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true},   {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"geometry", true},      {"qwindowtitle", true},  {"title", true},
    {"qwindowicon", true}, {"icon", true},              {"display", true},       {"name", true},
    {"style", true},      {"stylesheet", true},         {"session", true},       {"visual", true},
    {"qmljsdebugger", true}, {"reverse", false},        {"widgetcount", false},  {"nograb", false},
    {"dograb", false},    {"sync", false},
};

}  // namespace command_line_detail

QString QelCommandLine::versionLine() {
  return QStringLiteral("Tolvane ") + QStringLiteral(TOLVANE_VERSION);
}

QelCommandLine QelCommandLine::read(const QStringList& arguments) {
  using namespace command_line_detail;
  QCommandLineParser parser;
  // Qt's options are written with one dash ("-platform"), never as a bundle of letters.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(
      QCoreApplication::translate("QelCommandLine", "Shows on a map what your radio receivers hear."));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QCoreApplication::translate("QelCommandLine", "Shows this help and ends."));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QCoreApplication::translate("QelCommandLine", "Shows the version and ends."));
  parser.addOption(help);
  parser.addOption(version);
  for (const QtOption& qt : kQtOptions) {
    QCommandLineOption option(QString::fromLatin1(qt.name));
    if (qt.takesValue) option.setValueName(QStringLiteral("value"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  // The browser starts Tolvane with the web sign-in's return link (the sign-in desktop entry).
  parser.addPositionalArgument(
      QStringLiteral("link"),
      QCoreApplication::translate("QelCommandLine", "A sign-in return link (%1://...) for the running Tolvane.")
          .arg(QString::fromLatin1(QelNembrel::kAuthCallbackScheme)),
      QStringLiteral("[link]"));

  QelCommandLine result;
  const bool parsed = parser.parse(arguments);
  // The usage names the program as it was started. Qt takes that name from the application
  // object, which does not exist yet, and writes a placeholder in its place.
  const auto usage = [&parser, &arguments] {
    QString text = parser.helpText();
    const QString program = arguments.isEmpty() ? QStringLiteral("tolvane") : QFileInfo(arguments.first()).fileName();
    text.replace(QStringLiteral("<executable_name>"), program);
    return text;
  };
  if (!parsed) {
    result.action_ = Action::refuse;
    result.error_ = parser.errorText();
  } else if (parser.isSet(help)) {
    result.action_ = Action::printUsage;
  } else if (parser.isSet(version)) {
    result.action_ = Action::printVersion;
  } else {
    // The one argument the application takes is the sign-in link; a stray word is not one.
    const QString scheme = QString::fromLatin1(QelNembrel::kAuthCallbackScheme);
    for (const QString& argument : parser.positionalArguments())
      if (!AuthCallback::linkArgument({QString(), argument}, scheme)) {
        result.action_ = Action::refuse;
        result.error_ = QCoreApplication::translate("QelCommandLine", "Unknown argument '%1'.").arg(argument);
        break;
      }
  }
  if (result.action_ == Action::printUsage || result.action_ == Action::refuse) result.usage_ = usage();
  return result;
}

int qelAnswerCommandLine(const QelCommandLine& commandLine) {
  switch (commandLine.action()) {
    case QelCommandLine::Action::run: return 0;
    case QelCommandLine::Action::printUsage:
      std::fputs(commandLine.usage().toLocal8Bit().constData(), stdout);
      return 0;
    case QelCommandLine::Action::printVersion:
      std::fputs((QelCommandLine::versionLine() + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
      return 0;
    case QelCommandLine::Action::refuse:
      std::fputs((commandLine.error() + QLatin1Char('\n') + commandLine.usage()).toLocal8Bit().constData(), stderr);
      return 1;
  }
  return 1;
}
