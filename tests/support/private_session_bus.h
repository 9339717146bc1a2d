#pragma once
// A private D-Bus message bus for one test: its own dbus-daemon over a socket in a temporary
// folder, so that a test can own well-known names and send signals without any desktop around.
// start() answers null when no dbus-daemon is installed.

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtDBus/QDBusConnection>

#include <memory>

class QelPrivateSessionBus {
 public:
  static std::unique_ptr<QelPrivateSessionBus> start() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) return nullptr;
    auto bus = std::unique_ptr<QelPrivateSessionBus>(new QelPrivateSessionBus());
    QFile config(bus->dir_.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly)) return nullptr;
    config.write(QStringLiteral(
                     "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>\n"
                     "<policy context=\"default\"><allow send_destination=\"*\"/><allow own=\"*\"/>\n"
                     "<allow receive_sender=\"*\"/></policy></busconfig>\n")
                     .arg(bus->dir_.path())
                     .toUtf8());
    config.close();
    bus->daemon_.start(daemon, {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                                QStringLiteral("--print-address")});
    if (!bus->daemon_.waitForStarted() || !bus->daemon_.waitForReadyRead(10000)) return nullptr;
    bus->address_ = QString::fromUtf8(bus->daemon_.readLine()).trimmed();
    if (bus->address_.isEmpty()) return nullptr;
    return bus;
  }

  ~QelPrivateSessionBus() {
    for (const QString& name : {kApplication, kServices}) QDBusConnection::disconnectFromBus(name);
    daemon_.kill();
    daemon_.waitForFinished();
  }

  // The application's connection, and a second one for the services a test plays.
  QDBusConnection application() const { return QDBusConnection::connectToBus(address_, kApplication); }
  QDBusConnection services() const { return QDBusConnection::connectToBus(address_, kServices); }

 private:
  QelPrivateSessionBus() = default;

  inline static const QString kApplication = QStringLiteral("tolvane-private-application");
  inline static const QString kServices = QStringLiteral("tolvane-private-services");

  QTemporaryDir dir_;
  QProcess daemon_;
  QString address_;
};
