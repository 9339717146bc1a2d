/*
 * Feeds the latest state of the network into a snapshot that any thread can read. The monitor
 * translates what QNetworkInformation says into updates on the main thread, and its handler passes
 * them to store(), which replaces the snapshot under the lock. Readers get a copy and never wait
 * for the network.
 */
#include "common/qt/network_path.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>
#include <QtNetwork/QNetworkInformation>

namespace network_path_detail {

QelNetworkPathUpdate updateFrom(const QNetworkInformation& info) {
  using Reachability = QNetworkInformation::Reachability;
  QelNetworkPathUpdate update;
  switch (info.reachability()) {
    case Reachability::Online:
    case Reachability::Unknown:  // the backend cannot tell: no reason to hold the feeds back
      update.status = QelNetworkPathUpdate::Status::satisfied;
      break;
    case Reachability::Disconnected:
    case Reachability::Local:
    case Reachability::Site:
      update.status = QelNetworkPathUpdate::Status::unsatisfied;
      break;
  }
  // Either sign is enough: a metered Wi-Fi is expensive, and so is a cellular link not reported as
  // metered.
  update.isExpensive = info.transportMedium() == QNetworkInformation::TransportMedium::Cellular ||
                       info.isMetered();
  update.isConstrained = false;
  return update;
}

}  // namespace network_path_detail

QelQtNetworkPathMonitor::~QelQtNetworkPathMonitor() {
  // The context belongs to the application's thread while this destructor may run on another, so
  // deletion is left to that thread's event loop. It also ends the signal connections.
  if (context) context->deleteLater();
}

void QelQtNetworkPathMonitor::start() {
  QCoreApplication* const app = QCoreApplication::instance();
  // A second start() does nothing while a context exists, so the signals are not connected twice.
  if (!app || context) return;
  QObject* const ctx = new QObject;
  // Moved before anything is queued on it, so the block below runs on the application's thread
  // whichever thread called start().
  ctx->moveToThread(app->thread());
  context = ctx;
  // The handler is copied, not reached through the monitor, which may be gone when this runs. It
  // must therefore be set before start().
  QMetaObject::invokeMethod(ctx, [ctx, handler = updateHandler] {
    QNetworkInformation::loadDefaultBackend();
    QNetworkInformation* const info = QNetworkInformation::instance();
    if (!info || !handler) return;
    const auto report = [info, handler] { handler(network_path_detail::updateFrom(*info)); };
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, ctx, report);
    QObject::connect(info, &QNetworkInformation::transportMediumChanged, ctx, report);
    QObject::connect(info, &QNetworkInformation::isMeteredChanged, ctx, report);
    // The first report follows the connections, so no change slips between the two.
    report();
  });
}

QelNetworkPath::QelNetworkPath(std::unique_ptr<QelNetworkPathMonitor> pathMonitor)
    : monitor(std::move(pathMonitor)) {}

std::shared_ptr<QelNetworkPath> QelNetworkPath::create(
    std::unique_ptr<QelNetworkPathMonitor> monitor) {
  // The constructor is private, so make_shared could not reach it.
  std::shared_ptr<QelNetworkPath> path(new QelNetworkPath(std::move(monitor)));
  // Without a monitor nothing is stored and the default snapshot stays.
  if (path->monitor) {
    path->monitor->setUpdateHandler(
        [weak = std::weak_ptr<QelNetworkPath>(path)](const QelNetworkPathUpdate& update) {
          if (const auto alive = weak.lock()) alive->store(update);
        });
    path->monitor->start();
  }
  return path;
}

std::shared_ptr<QelNetworkPath> QelNetworkPath::shared() {
  // Never destroyed: poll readers may read it until the process ends.
  static const auto* const instance =
      new std::shared_ptr<QelNetworkPath>(create(std::make_unique<QelQtNetworkPathMonitor>()));
  return *instance;
}

QelNetworkPathSnapshot QelNetworkPath::snapshot() const {
  std::lock_guard lock(mutex);
  return state;
}

void QelNetworkPath::store(const QelNetworkPathUpdate& update) {
  // Everything but satisfied counts as unusable, requiresConnection included.
  const QelNetworkPathSnapshot next{update.status == QelNetworkPathUpdate::Status::satisfied,
                                    update.isExpensive, update.isConstrained};
  std::lock_guard lock(mutex);
  state = next;
}
