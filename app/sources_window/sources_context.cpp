/*
 * Fills a context with the given world's own services, the process-wide admin registry and
 * bridges, and the GUI clipboard, which needs a QGuiApplication to exist first.
 */
#include "app/sources_window/sources_context.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include "app/dongles/dongles_section.h"
#include "world/world.h"

QelSourcesContext QelSourcesContext::standard(QelWorld& world) {
  QelSourcesContext context;
  context.world = &world;
  context.history = &world.history();
  context.clock = world.clock();
  context.delays = &world.delays();
  context.admins = &QelReceiverAdmins::shared();
  // A factory set earlier on the shared registry is kept.
  if (!context.admins->hasFactory()) context.admins->setFactory(QelReceiverAdmins::standardFactory());
  context.bridges = &QelReceiverBridges::shared();
  context.browsers = QelReceiverBrowser::standardFactory();
  context.clipboard = QGuiApplication::clipboard();
  context.internetEditor.settings = &world.settings().settings();
  // Captures nothing and works on the context it is handed, so it uses the navigate of the page's
  // context. This function leaves navigate unset; without one, openDongle stays unset too.
  context.donglesSection = [](const QelReceiver& receiver, QelReceiverAdmin& admin, const QelSourcesContext& context) {
    QelDonglesSection::Environment environment;
    environment.clipboard = context.clipboard;
    environment.installCommand = context.receiverInstallCommand;
    if (context.navigate)
      environment.openDongle = [navigate = context.navigate, id = receiver.id](const std::string& key) {
        navigate(QelSourceRoute::dongle(id, key));
      };
    return new QelDonglesSection(receiver, admin, *context.world, std::move(environment));
  };
  return context;
}
