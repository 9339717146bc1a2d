#include "app/vostrekandil_app.h"

#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QVBoxLayout>

#include "app/app_root_view.h"
#include "app/application_delegate.h"
#include "app/main_window.h"
#include "app/window_roots.h"
#include "map/map_palette_theme.h"
#include "world/world.h"

namespace vostrekandil_app_detail {

// A top-level window holding one root.
QWidget* window(QWidget* root, const QString& title, QSize size, QSize minimum = {}) {
  auto* frame = new QWidget;
  frame->setAttribute(Qt::WA_DeleteOnClose);
  frame->setWindowTitle(title);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(0, 0, 0, 0);
  root->setParent(frame);
  column->addWidget(root);
  if (minimum.isValid()) frame->setMinimumSize(minimum);
  frame->resize(size);
  return frame;
}

}  // namespace vostrekandil_app_detail

VostrekandilApp::VostrekandilApp(QApplication& application, Options options)
    : world_(options.world), delegate_(options.delegate) {
  // The accent colour of every window.
  QPalette palette = QApplication::palette();
  const QColor amber = QelTheme::aircraftTint.resolved(palette);
  palette.setColor(QPalette::Highlight, amber);
  palette.setColor(QPalette::Link, amber);
  palette.setColor(QPalette::HighlightedText, QelTheme::onAccent());
  QApplication::setPalette(palette);

  // The world is made on first use, here at the latest.
  if (!world_) world_ = &QelWorld::shared();
  if (!delegate_) {
    ownDelegate_ = std::make_unique<QelApplicationDelegate>();
    delegate_ = ownDelegate_.get();
    delegate_->install(application, options.withTerminationSignals);
  }
  if (options.opensMainWindow) openMainWindow();
}

VostrekandilApp::~VostrekandilApp() {
  for (QPointer<QWidget>* slot : {&history_, &sources_, &settings_})
    if (*slot) delete slot->data();
}

QelMainWindow* VostrekandilApp::openMainWindow() {
  auto* window = new QelMainWindow(*world_);
  addMenus(*window);
  connect(window->root(), &AppRootView::mapRootCreated, this, [this](QelMapRootView* root) {
    connect(root, &QelMapRootView::historyRequested, this, &VostrekandilApp::requestHistory);
    connect(root, &QelMapRootView::sourcesRequested, this, &VostrekandilApp::requestSources);
  });
  window->show();
  return window;
}

QWidget* VostrekandilApp::openSingle(QPointer<QWidget>& slot, const std::function<QWidget*()>& make) {
  if (!slot) {
    slot = make();
    addQuitShortcut(*slot);
  }
  slot->show();
  slot->raise();
  slot->activateWindow();
  return slot;
}

QWidget* VostrekandilApp::openHistoryWindow() {
  return openSingle(history_, [this] {
    QWidget* window = vostrekandil_app_detail::window(
        new QelHistoryWindowRoot(*world_), tr("History"), QSize(1100, 760),
        QSize(kHistoryMinimumWidth, kHistoryMinimumHeight));
    window->setObjectName(QStringLiteral("history"));
    return window;
  });
}

QWidget* VostrekandilApp::openSourcesWindow() {
  return openSingle(sources_, [this] {
    QWidget* window = vostrekandil_app_detail::window(new QelSourcesWindowRoot(*world_), tr("Sources"), QSize(560, 720));
    window->setObjectName(QStringLiteral("sources"));
    return window;
  });
}

QWidget* VostrekandilApp::openSettingsWindow() {
  return openSingle(settings_, [this] {
    QWidget* window = vostrekandil_app_detail::window(new QelSettingsRoot(*world_), tr("Settings"), QSize(640, 480));
    window->setObjectName(QStringLiteral("settings"));
    return window;
  });
}

void VostrekandilApp::requestHistory(const QString& identifier, QelTrackKind kind) {
  historyRequest_ = HistoryRequest{historyRequest_ ? historyRequest_->id + 1 : 1, identifier, kind};
  openHistoryWindow();
}

void VostrekandilApp::requestSources(QelMapRootView::SourcesRequest request) {
  sourcesRequest_ = request;
  openSourcesWindow();
}

void VostrekandilApp::addMenus(QMainWindow& window) {
  QMenu* application = window.menuBar()->addMenu(tr("&Tolvane"));
  QAction* newWindow = application->addAction(tr("New Window"), this, [this] { openMainWindow(); });
  newWindow->setShortcut(QKeySequence::New);
  application->addSeparator();
  QAction* settings = application->addAction(tr("Settings\u2026"), this, [this] { openSettingsWindow(); });
  settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  QAction* sources = application->addAction(tr("Sources\u2026"), this, [this] { openSourcesWindow(); });
  sources->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Comma));
  application->addSeparator();
  QAction* quit = application->addAction(tr("Quit Tolvane"), this, [this] { delegate_->applicationShouldTerminate(); });
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  quit->setMenuRole(QAction::QuitRole);

  QMenu* windows = window.menuBar()->addMenu(tr("&Window"));
  QAction* history = windows->addAction(tr("History"), this, [this] { openHistoryWindow(); });
  history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
}

void VostrekandilApp::addQuitShortcut(QWidget& window) {
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &window);
  connect(quit, &QShortcut::activated, this, [this] { delegate_->applicationShouldTerminate(); });
}

int qelRunApplication(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Vomri"));
  QApplication::setApplicationName(QStringLiteral("Tolvane"));
  QApplication::setApplicationDisplayName(QStringLiteral("Tolvane"));
  VostrekandilApp tolvane(application);
  return application.exec();
}
