#include "app/sources_window/sources_context.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include "world/world.h"

QelSourcesContext QelSourcesContext::standard(QelWorld& world) {
  QelSourcesContext context;
  context.world = &world;
  context.history = &world.history();
  context.clock = world.clock();
  context.delays = &world.delays();
  context.admins = &QelReceiverAdmins::shared();
  if (!context.admins->hasFactory()) context.admins->setFactory(QelReceiverAdmins::standardFactory());
  context.bridges = &QelReceiverBridges::shared();
  context.browsers = QelReceiverBrowser::standardFactory();
  context.clipboard = QGuiApplication::clipboard();
  context.internetEditor.settings = &world.settings().settings();
  return context;
}
