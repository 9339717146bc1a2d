#pragma once
// A small TCP server on 127.0.0.1 for tests of TCP readers. It lives on the test's (main) thread,
// so the test spins the event loop while it waits: qelRunEventsUntil() below.
//
//   QelLoopbackTcpServer server;                 // listening on a free port
//   server.setScript("line 1\nline 2\n");        // sent to every new connection on accept
//   server.setDropAfterScript(true);             // ... and then the connection is closed
//   server.refuse();                             // closes the listener: attempts are refused
//   server.listen(server.port());                // takes connections on the same port again
//   server.sendToAll("more\n"); server.dropAll(); server.received(0);

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QThread>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/qt_application.h"

// Runs the calling thread's events until `condition` holds or `timeoutMs` pass; whether it held.
// Waiting here is not timing: the timeout only ends a test that would otherwise hang. For work
// whose length follows the machine's load, kQelNoTimeout leaves ending a hang to the test runner.
inline constexpr int kQelNoTimeout = -1;
inline bool qelRunEventsUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents();
    if (!condition()) QThread::usleep(200);
  }
  return true;
}

class QelLoopbackTcpServer {
 public:
  // Listens on 127.0.0.1 at `port` (0: any free port).
  explicit QelLoopbackTcpServer(uint16_t port = 0) {
    qelEnsureTestApplication();
    server_ = std::make_unique<QTcpServer>();
    QObject::connect(server_.get(), &QTcpServer::newConnection, server_.get(),
                     [this] { acceptPending(); });
    listen(port);
  }

  ~QelLoopbackTcpServer() {
    dropAll();
    server_->close();
  }

  QelLoopbackTcpServer(const QelLoopbackTcpServer&) = delete;
  QelLoopbackTcpServer& operator=(const QelLoopbackTcpServer&) = delete;

  // (Re)opens the listener; true when it listens.
  bool listen(uint16_t port = 0) {
    if (server_->isListening()) return true;
    if (!server_->listen(QHostAddress::LocalHost, port)) return false;
    port_ = server_->serverPort();
    return true;
  }

  // Closes the listener: new attempts are refused. Open connections stay.
  void refuse() { server_->close(); }

  uint16_t port() const { return port_; }

  // Bytes sent to every new connection as soon as it is accepted.
  void setScript(std::string bytes) { script_ = std::move(bytes); }
  // Closes each new connection once its script is sent.
  void setDropAfterScript(bool drop) { dropAfterScript_ = drop; }
  // Stops reading what the peers send (their data piles up in the kernel).
  void setReading(bool reading) { reading_ = reading; }

  int acceptedCount() const { return int(connections_.size()); }
  int openCount() const {
    int open = 0;
    for (const auto& connection : connections_)
      if (connection->socket && connection->socket->state() == QAbstractSocket::ConnectedState)
        ++open;
    return open;
  }

  // What the `index`-th accepted connection has sent so far.
  std::string received(int index) const {
    if (index < 0 || index >= int(connections_.size())) return {};
    return connections_[size_t(index)]->received;
  }

  void sendTo(int index, const std::string& bytes) {
    if (index < 0 || index >= int(connections_.size())) return;
    if (QTcpSocket* socket = connections_[size_t(index)]->socket)
      socket->write(bytes.data(), qint64(bytes.size()));
  }

  void sendToAll(const std::string& bytes) {
    for (int i = 0; i < acceptedCount(); ++i) sendTo(i, bytes);
  }

  // Bytes written to the `index`-th connection that the kernel has not yet taken.
  int64_t unsentBytes(int index) const {
    if (index < 0 || index >= int(connections_.size())) return 0;
    QTcpSocket* socket = connections_[size_t(index)]->socket;
    return socket ? socket->bytesToWrite() : 0;
  }

  // Closes every open connection after what was written to it has gone out.
  void dropAll() {
    for (const auto& connection : connections_)
      if (connection->socket) connection->socket->disconnectFromHost();
  }

  // Closes every open connection at once, dropping what was not yet sent.
  void abortAll() {
    for (const auto& connection : connections_)
      if (connection->socket) connection->socket->abort();
  }

  bool waitForAccepted(int count, int timeoutMs = 10000) {
    return qelRunEventsUntil([&] { return acceptedCount() >= count; }, timeoutMs);
  }

 private:
  struct Connection {
    QTcpSocket* socket = nullptr;  // owned by the server; null once destroyed
    std::string received;
  };

  void acceptPending() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
      auto connection = std::make_shared<Connection>();
      connection->socket = socket;
      connections_.push_back(connection);
      QObject::connect(socket, &QIODevice::readyRead, socket, [this, connection] {
        if (reading_ && connection->socket) connection->received += connection->socket->readAll().toStdString();
      });
      QObject::connect(socket, &QObject::destroyed, server_.get(),
                       [connection] { connection->socket = nullptr; });
      QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
      if (!script_.empty()) socket->write(script_.data(), qint64(script_.size()));
      if (dropAfterScript_) socket->disconnectFromHost();
    }
  }

  std::unique_ptr<QTcpServer> server_;
  uint16_t port_ = 0;
  std::string script_;
  bool dropAfterScript_ = false;
  bool reading_ = true;
  std::vector<std::shared_ptr<Connection>> connections_;
};
