#include "app/vostrekandil_app.h"

#include <QtGui/QIcon>
#include <QtGui/QKeySequence>
#include <QtGui/QScreen>
#include <QtGui/QShortcut>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QVBoxLayout>

#include <cstdio>

#include "app/about_credits.h"
#include "app/about_dialog.h"
#include "app/app_root_view.h"
#include "app/app_updater.h"
#include "app/app_updater_commands.h"
#include "app/activation_token.h"
#include "app/application_delegate.h"
#include "app/command_line.h"
#include "app/crash_reporter.h"
#include "app/history_view.h"
#include "app/instance_gate.h"
#include "app/main_window.h"
#include "app/menu_bar_factory.h"
#include "app/quit_key.h"
#include "app/settings_view.h"
#include "app/sources_window/sources_navigator.h"
#include "app/sources_window/sources_view.h"
#include "app/window_placement.h"
#include "app/window_roots.h"
#include "common/free_memory.h"
#include "common/qt/default_display_locale.h"
#include "feeds/aprs/aprs_history_lines.h"
#include "feeds/datalink/decoders/datalink_rebuild.h"
#include "feeds/ogn/ogn_shared_devices.h"
#include "feeds/weather/fisb_history_events.h"
#include "history/history_stored_event.h"
#include "history/qt/history.h"
#include "app/application_info.h"
#include "nembrel/account_model.h"
#include "nembrel/browser_session.h"
#include "nembrel/nembrel.h"
#include "nembrel/our_apps_sheet.h"
#include "receiver/receiver_admins.h"
#include "ui/controls/focus_ring.h"
#include "ui/controls/message_box_title.h"
#include "ui/controls/opening_size.h"
#include "ui/main_window/map_dock.h"
#include "ui/theme/theme.h"
#include "world/ogn_glider_devices.h"
#include "world/world.h"

namespace vostrekandil_app_detail {

// Sets the accent colour (the amber tint, resolved for the palette's own appearance) into the
// application's palette; true when it had to change anything.
bool applyAccent() {
  QPalette palette = QApplication::palette();
  const QColor amber = QelTheme::aircraftTint.resolved(palette);
  if (palette.color(QPalette::Highlight) == amber && palette.color(QPalette::Link) == amber &&
      palette.color(QPalette::HighlightedText) == QelTheme::onAccent())
    return false;
  palette.setColor(QPalette::Highlight, amber);
  palette.setColor(QPalette::Link, amber);
  palette.setColor(QPalette::HighlightedText, QelTheme::onAccent());
  QApplication::setPalette(palette);
  return true;
}

// The desktop swaps the whole palette when it goes between light and dark; the accent is set
// again for the new appearance. Setting it changes the palette once more, which then matches.
class AccentFollower final : public QObject {
 public:
  explicit AccentFollower(QObject* parent) : QObject(parent) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
      applyAccent();
    return QObject::eventFilter(watched, event);
  }
};

// The desktop's style, with the dialog buttons in words alone: the theme's icons on "OK" and
// "Cancel" mix another look into the project's controls.
class PlainDialogButtonsStyle final : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

// A top-level window holding one root, transient for `owner` when there is one. Such a window is
// of the dialog type, with the buttons of a window: X11 window managers hear of the owner
// (WM_TRANSIENT_FOR) only for dialogs.
constexpr Qt::WindowFlags kOwnedWindow = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;

QWidget* window(QWidget* root, const QString& title, QSize size, QSize minimum = {}, QWidget* owner = nullptr) {
  auto* frame = new QWidget(owner, owner ? kOwnedWindow : Qt::Window);
  frame->setAttribute(Qt::WA_DeleteOnClose);
  frame->setWindowTitle(title);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(0, 0, 0, 0);
  root->setParent(frame);
  column->addWidget(root);
  if (minimum.isValid()) frame->setMinimumSize(minimum);
  frame->resize(qelOpeningSize(*frame, size));
  return frame;
}

// Esc closes the window as it closes a sheet; an open sheet is a window of its own and takes the
// key first.
void closeOnEscape(QWidget& window) {
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
  escape->setContext(Qt::WindowShortcut);
  QObject::connect(escape, &QShortcut::activated, &window, &QWidget::close);
}

// The name a window's place is kept under, on the window.
constexpr const char* kPlaceNameProperty = "qelPlaceName";

void savePlace(const QWidget& window, QelSettings& settings) {
  const QString name = window.property(kPlaceNameProperty).toString();
  if (!name.isEmpty() && window.isVisible()) QelWindowPlacement::save(window, settings, name);
}

// Keeps a window's place in the settings as it closes, with the places of the windows transient
// for it, which close with it without a close event of their own. Quitting leaves the windows
// open: the application keeps them all as the quit begins.
class PlaceKeeper final : public QObject {
 public:
  PlaceKeeper(QWidget& window, QelSettings& settings, const QString& name) : QObject(&window), settings_(settings) {
    window.setProperty(kPlaceNameProperty, name);
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close && watched == parent()) {
      auto& window = *static_cast<QWidget*>(watched);
      savePlace(window, settings_);
      for (QWidget* child : window.findChildren<QWidget*>())
        if (child->isWindow()) savePlace(*child, settings_);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QelSettings& settings_;
};

// The maker's service is contacted only when the information file names its https address.
void configureNembrel() {
  const auto info = QelApplicationInfo::read();
  QelNembrel::Settings settings;
  settings.serviceAddress = QelApplicationInfo::httpsAddress(info, QelApplicationInfo::kNembrelServiceAddressKey);
  settings.identity = ClientIdentity::fromInfo(QString::fromLatin1(QelNembrel::kBundleID), info);
  if (settings.identity.version.isEmpty()) settings.identity.version = QCoreApplication::applicationVersion();
  QelNembrel::configure(std::move(settings));
}

// The history decodes stored receiver lines again with the feeds' own decoders: it keeps an APRS
// packet or a datalink message only as its raw line. A recorded FIS-B product is summed up and
// made searchable with the weather list's own texts.
void installHistoryEventHandlers() {
  QelHistoryEventDecoders decoders;
  decoders.aprsMessage = qelHistoryAprsMessage;
  decoders.datalinkMessage = [](std::string_view line, QelDate received, const std::optional<QelUuid>& configId,
                                const std::optional<std::string>& address, const std::optional<std::string>& callsign)
      -> std::shared_ptr<const QelDatalinkMessage> {
    auto message = qelRebuildDatalinkMessage(line, received, configId, address, callsign);
    if (!message) return nullptr;
    return std::make_shared<const QelDatalinkMessage>(std::move(*message));
  };
  QelHistoryEventDecoders::install(std::move(decoders));
  QelHistoryEventRendering::install(qelFisbHistoryEventRendering());
}

void useOgnDevicesInHistory() {
  QelHistory::configureShared([](QelHistory::Environment& environment) {
    auto database = qelSharedOgnDeviceDatabase();
    environment.devices = std::make_shared<QelOgnHistoryGliderDevices>(database);
    environment.devicesDownloaded = [database] { return database->state().downloaded; };
  });
}

}  // namespace vostrekandil_app_detail

VostrekandilApp::VostrekandilApp(QApplication& application, Options options)
    : world_(options.world), delegate_(options.delegate), nembrel_(options.nembrel) {
  // The detail texts (on the map, in the history on its own thread) write numbers and month names
  // in the user's locale; before anything could write one.
  qelInstallDefaultDisplayLocale();
  // Before the world's history records or reads a product or a message.
  vostrekandil_app_detail::installHistoryEventHandlers();
  // The accent colour of every window, in the light and the dark appearance alike.
  if (!dynamic_cast<vostrekandil_app_detail::PlainDialogButtonsStyle*>(QApplication::style()))
    QApplication::setStyle(new vostrekandil_app_detail::PlainDialogButtonsStyle);
  vostrekandil_app_detail::applyAccent();
  application.installEventFilter(new vostrekandil_app_detail::AccentFollower(this));
  // The keyboard focus drawn where the keyboard takes it; message boxes as wide as their titles.
  QelFocusRing::install(application);
  QelMessageBoxTitle::install(application);
  // No window's least size is larger than its screen (large fonts or a 2× scale on a laptop).
  QelWindowPlacement::installMinimumBound(application);

  // The world is made on first use, here at the latest; the shared history it opens judges its
  // stored gliders by the OGN device database the world's readers load.
  if (!world_) {
    vostrekandil_app_detail::useOgnDevicesInHistory();
    world_ = &QelWorld::shared();
  }
  if (!delegate_) {
    ownDelegate_ = std::make_unique<QelApplicationDelegate>();
    delegate_ = ownDelegate_.get();
    delegate_->install(application, options.withTerminationSignals);
  }
  // Quitting keeps the windows (they go with the application), their places kept as the quit
  // begins; then they are hidden at once, while the history finishes its last batch.
  connect(delegate_, &QelApplicationDelegate::terminationStarted, this, [this] {
    saveWindowPlaces();
    hideWindowsForQuit();
  });
  // Reports are gathered and sent only when the application's information file names an https
  // reporting address; the updater only ever reads its feed.
  startCrashReporter();
  // The account model watches connectivity and checks in with the maker's service now and then;
  // it starts once the first window is up (see below). An injected glue is the caller's to start.
  const bool startsNembrel = !nembrel_;
  if (!nembrel_) {
    vostrekandil_app_detail::configureNembrel();
    nembrel_ = &QelNembrel::shared();
  }
  QelUpdater::shared().start();

  QelMenuBarFactory::Actions actions;
  actions.about = [this] { openAboutWindow(); };
  actions.newWindow = [this] { openMainWindow(); };
  actions.openSettings = [this](QWidget& window) { openSettingsWindow(&window); };
  actions.openSources = [this](QWidget& window) { openSourcesWindow(&window); };
  actions.openHistory = [this] { openHistoryWindow(); };
  actions.quit = [this] { delegate_->applicationShouldTerminate(); };
  // The same key in a sheet or dialog, which has no menu bar of its own.
  new QelQuitKey(application, actions.quit, this);
  actions.addUpdateCommands = [this](QMenu& menu, QWidget& window) { addUpdateCommands(menu, window); };
  menus_ = std::make_unique<QelMenuBarFactory>(*world_, std::move(actions));

  if (options.opensMainWindow) openMainWindow();
  // The glue may ask the keyring for its identity only once the window is up and the world's
  // set-up (which the window began) has started the sources; it waits on nothing even then.
  if (startsNembrel) {
    if (options.opensMainWindow)
      world_->setup([nembrel = QPointer<QelNembrel>(nembrel_)] {
        if (nembrel) nembrel->start();
      });
    else
      nembrel_->start();
  }
}

VostrekandilApp::~VostrekandilApp() {
  for (QPointer<QWidget>* slot : {&history_, &sources_, &settings_, &about_})
    if (*slot) delete slot->data();
  // A quit leaves the main windows open, and Qt takes down only their native windows: they go
  // here, while the application still lives, so that each map view stops the threads drawing
  // its layers, which would otherwise paint on while the process ends.
  for (const QPointer<QWidget>& window : mainWindows_)
    if (window) delete window.data();
  // The receiver boxes' administration connections would close a few seconds after their pages, on
  // a timer that no longer runs: their reader threads must end before the process does.
  QelReceiverAdmins::shared().closeAll();
}

QelMainWindow* VostrekandilApp::openMainWindow() {
  bool another = false;
  for (QWidget* open : QApplication::topLevelWidgets())
    if (qobject_cast<QelMainWindow*>(open) && open->isVisible()) another = true;
  auto* window = new QelMainWindow(*world_);
  window->setObjectName(QStringLiteral("main"));
  std::erase_if(mainWindows_, [](const QPointer<QWidget>& open) { return !open; });
  mainWindows_.emplace_back(window);
  QelSettings& settings = world_->settings().settings();
  const QSize wanted(QelMainWindow::kDefaultWidth, QelMainWindow::kDefaultHeight);
  if (another) {
    // A further window: the window manager places it; it only has to fit the screen.
    if (QScreen* screen = QApplication::primaryScreen()) {
      QelWindowPlacement::boundMinimum(*window, screen);
      window->resize(QelWindowPlacement::fitted(wanted, window->minimumSize(), screen->availableGeometry()).size());
    }
  } else {
    QelWindowPlacement::place(*window, settings, QStringLiteral("main"), wanted);
  }
  new vostrekandil_app_detail::PlaceKeeper(*window, settings, QStringLiteral("main"));
  QelMenuFocusedValues focused;
  focused.window = QelMenuFocusedValues::Window::main;
  QPointer<QelMainWindow> guarded(window);
  focused.mapController = [guarded] { return guarded ? guarded->mapController() : nullptr; };
  focused.selectedTrackText = [guarded]() -> std::optional<QString> {
    QelMapRootView* root = guarded ? guarded->root()->mapRoot() : nullptr;
    return root ? root->selectedTrackCopyText() : std::nullopt;
  };
  menus_->install(*window, std::move(focused));
  connect(window->root(), &AppRootView::mapRootCreated, this, [this](QelMapRootView* root) {
    connect(root, &QelMapRootView::historyRequested, this, &VostrekandilApp::requestHistory);
    connect(root, &QelMapRootView::sourcesRequested, this,
            [this, root](QelMapRootView::SourcesRequest request) { requestSources(request, root); });
    installDock(*root);
  });
  window->show();
  return window;
}

void VostrekandilApp::showMainWindow(const std::optional<QString>& activationToken) {
  QelMainWindow* shown = nullptr;
  if (auto* active = qobject_cast<QelMainWindow*>(QApplication::activeWindow())) shown = active;
  // Else any main window still open.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* main = qobject_cast<QelMainWindow*>(window); !shown && main && main->isVisible()) shown = main;
  if (!shown) shown = openMainWindow();
  shown->setWindowState(shown->windowState() & ~Qt::WindowMinimized);
  shown->show();
  shown->raise();
  // A Wayland compositor lets another process's window come forward only with the launcher's token.
  if (activationToken) QelActivationToken::hand(*activationToken, QGuiApplication::platformName());
  shown->activateWindow();
  Q_EMIT mainWindowShown(shown, activationToken);
}

QWidget* VostrekandilApp::ownerFor(QWidget* from) const {
  QWidget* window = from ? from->window() : nullptr;
  if (qobject_cast<QelMainWindow*>(window) || (window && window == history_)) return window;
  // Asked by no window of its own (a hand-over, say): the main window in front, else any.
  if (auto* active = qobject_cast<QelMainWindow*>(QApplication::activeWindow())) return active;
  for (QWidget* open : QApplication::topLevelWidgets())
    if (qobject_cast<QelMainWindow*>(open) && open->isVisible()) return open;
  return nullptr;
}

void VostrekandilApp::saveWindowPlaces() const {
  for (QWidget* window : QApplication::topLevelWidgets())
    vostrekandil_app_detail::savePlace(*window, world_->settings().settings());
}

void VostrekandilApp::hideWindowsForQuit() const {
  // A quit is seen to happen when it is asked for: the windows stay hidden until the process ends.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible()) window->hide();
}

QWidget* VostrekandilApp::openSingle(QPointer<QWidget>& slot, const std::function<QWidget*(QWidget* owner)>& make,
                                     QelMenuFocusedValues::Window kind, QWidget* owner) {
  if (slot && owner && slot->parentWidget() != owner) {
    // Opened from another window: it moves to that one, unless a sheet or an alert is up on it.
    bool busy = false;
    for (QWidget* child : slot->findChildren<QWidget*>())
      if (child->isWindow() && child->isVisible()) busy = true;
    if (!busy) {
      slot->setParent(owner, vostrekandil_app_detail::kOwnedWindow);
      QelWindowPlacement::placeDefault(*slot, slot->size(), nullptr, owner);
    }
  }
  if (!slot) {
    slot = make(owner);
    QelMenuFocusedValues focused;
    if (kind == QelMenuFocusedValues::Window::history) focused = historyFocusedValues(*slot);
    focused.window = kind;
    menus_->install(*slot, std::move(focused));
  }
  slot->show();
  slot->raise();
  // A sheet open on it takes the activation (and with it the keys): it is what the window waits on.
  QWidget* front = slot;
  for (QWidget* child : slot->findChildren<QWidget*>())
    if (child->isWindow() && child->isVisible() && child->windowModality() != Qt::NonModal) front = child;
  front->raise();
  front->activateWindow();
  return slot;
}

QWidget* VostrekandilApp::openHistoryWindow() {
  // A window of its own: no owner, so it neither stays above nor closes with a map window.
  return openSingle(history_, [this](QWidget*) {
    const QString name = QStringLiteral("history");
    QWidget* window = vostrekandil_app_detail::window(
        new QelHistoryWindowRoot(*world_), tr("History"), QSize(1100, 760),
        QSize(kHistoryMinimumWidth, kHistoryMinimumHeight));
    window->setObjectName(name);
    QelSettings& settings = world_->settings().settings();
    QelWindowPlacement::place(*window, settings, name, window->size());
    new vostrekandil_app_detail::PlaceKeeper(*window, settings, name);
      return window;
  }, QelMenuFocusedValues::Window::history);
}

QWidget* VostrekandilApp::openSourcesWindow(QWidget* from) {
  return openSingle(sources_, [this](QWidget* owner) {
    const QString name = QStringLiteral("sources");
    // The least size is the window's, which a screen too small for it bounds, not the view's: a view
    // held to it would run past the foot of a window bounded to the screen, out of its page's scroll.
    QWidget* window = vostrekandil_app_detail::window(new QelSourcesWindowRoot(*world_), tr("Sources"), QSize(560, 720),
                                                      QelSourcesView::kMinimumSize, owner);
    window->setObjectName(name);
    vostrekandil_app_detail::closeOnEscape(*window);
    QelSettings& settings = world_->settings().settings();
    QelWindowPlacement::place(*window, settings, name, window->size(), nullptr, owner);
    new vostrekandil_app_detail::PlaceKeeper(*window, settings, name);
    return window;
  }, QelMenuFocusedValues::Window::sources, ownerFor(from));
}

QWidget* VostrekandilApp::openSettingsWindow(QWidget* from) {
  return openSingle(settings_, [this](QWidget* owner) {
    const QString name = QStringLiteral("settings");
    // Each tab has a size of its own, which the view gives the window as the tab shows; the user
    // may resize it.
    QWidget* window = vostrekandil_app_detail::window(new QelSettingsRoot(*world_), tr("Settings"),
                                                      QelSettingsView::kGeneralSize, QelSettingsView::kMinimumSize,
                                                      owner);
    window->setObjectName(name);
    vostrekandil_app_detail::closeOnEscape(*window);
    QelSettings& settings = world_->settings().settings();
    QelWindowPlacement::place(*window, settings, name, window->size(), nullptr, owner);
    new vostrekandil_app_detail::PlaceKeeper(*window, settings, name);
    return window;
  }, QelMenuFocusedValues::Window::settings, ownerFor(from));
}

QWidget* VostrekandilApp::openAboutWindow() {
  if (!about_) {
    const QString credits = QString::fromStdString(QelAboutCredits::creditsText(QelAboutCredits::stagedFolder()));
    about_ = new QelAboutDialog(credits);
  }
  about_->show();
  about_->raise();
  about_->activateWindow();
  return about_;
}

QelMenuFocusedValues VostrekandilApp::historyFocusedValues(QWidget& window) const {
  // The History view publishes its map controller and its search here once it exists (after the
  // map has loaded); until then the window offers "Search History" disabled and its map items do
  // nothing.
  QPointer<QWidget> guarded(&window);
  const auto view = [guarded]() -> QelHistoryView* {
    return guarded ? guarded->findChild<QelHistoryView*>() : nullptr;
  };
  QelMenuFocusedValues focused;
  focused.window = QelMenuFocusedValues::Window::history;
  focused.mapController = [view]() -> QelMapController* {
    QelHistoryView* shown = view();
    return shown ? &shown->session().controller() : nullptr;
  };
  focused.hasHistorySearch = [view] { return view() != nullptr; };
  focused.focusHistorySearch = [view] {
    if (QelHistoryView* shown = view()) {
      QelHistorySearchModel& search = shown->session().search();
      search.setFocusRequest(search.focusRequest() + 1);
    }
  };
  return focused;
}

void VostrekandilApp::addUpdateCommands(QMenu& applicationMenu, QWidget& window) {
  (new QelUpdateCommands(QelUpdater::shared(), &window))->addTo(applicationMenu);
}

void VostrekandilApp::installDock(QelMapRootView& root) {
  QelMapDock::Actions actions;
  QPointer<QelMapRootView> guarded(&root);
  actions.onSetupGuide = [guarded] {
    if (guarded) guarded->showSetupGuide();
  };
  actions.onClearMap = [guarded] {
    if (guarded) guarded->confirmClearMap();
  };
  // The other apps are offered only to a released version, as known when the dock is built.
  if (nembrel_->model().isReleasedVersion()) {
    actions.onOurApps = [guarded] {
      if (guarded) guarded->controller().setPanel(QelMapController::Panel::ourApps);
    };
  }
  actions.openHistory = [this] { openHistoryWindow(); };
  actions.openSources = [this, guarded] { openSourcesWindow(guarded); };
  actions.openSettings = [this, guarded] { openSettingsWindow(guarded); };

  QelNembrel* nembrel = nembrel_;
  root.setPanelFactory([nembrel](QelMapController::Panel panel, QelMapRootView& host) -> QWidget* {
    if (panel != QelMapController::Panel::ourApps) return nullptr;
    auto* view = new QelOurAppsView(nembrel->ourApps());
    QelMapController* controller = &host.controller();
    QObject::connect(view, &QelOurAppsView::done, &host, [controller] {
      if (controller->panel() == QelMapController::Panel::ourApps) controller->setPanel(std::nullopt);
    });
    return view;
  });
  // A version that stops counting as released closes the other-apps sheet.
  connect(&nembrel_->model(), &AccountModel::isReleasedVersionChanged, &root, [nembrel, guarded] {
    if (!guarded || nembrel->model().isReleasedVersion()) return;
    if (guarded->controller().panel() == QelMapController::Panel::ourApps) guarded->controller().setPanel(std::nullopt);
  });

  auto* dock = new QelMapDock(root.world(), root.controller(), std::move(actions));
  QelWorld* world = &root.world();
  QelMapDock::Stores stores;
  stores.recentMessageCount = [world](int minutes, QelDate now) {
    return world->datalinkFeed().store().recentMessageCount(now, minutes);
  };
  stores.lastFisbUplink = [world] { return world->fisbFeed().storage().lastUplink; };
  dock->setStores(std::move(stores));
  root.setDock(dock);
  dock->setPanelHost(&root);
}

void VostrekandilApp::requestHistory(const QString& identifier, QelTrackKind kind) {
  QelHistoryNavigator::shared().post(identifier.toStdString(), kind);
  openHistoryWindow();
}

const std::optional<QelHistoryNavigator::Request>& VostrekandilApp::historyRequest() const {
  return QelHistoryNavigator::shared().request();
}

void VostrekandilApp::requestSources(QelMapRootView::SourcesRequest request, QWidget* from) {
  sourcesRequest_ = request;
  // The Sources window takes the request up when it shows, or at once when it is open.
  QelSourcesNavigator::shared().setRequest(request == QelMapRootView::SourcesRequest::addReceiver
                                               ? QelSourcesNavigator::Request::addReceiver
                                               : QelSourcesNavigator::Request::addInternetSource);
  openSourcesWindow(from);
}

int qelRunApplication(int argc, char** argv, const std::function<void(VostrekandilApp&)>& running) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  // --help, --version and an unknown option are answered before any window or display exists.
  if (const QelCommandLine commandLine = QelCommandLine::read(arguments);
      commandLine.action() != QelCommandLine::Action::run)
    return qelAnswerCommandLine(commandLine);
  // Started by the browser with the web sign-in's return link (the sign-in desktop entry): hand the
  // link to the running application, whose sign-in waits for it, and end.
  if (const auto link = AuthCallback::linkArgument(arguments, QString::fromLatin1(QelNembrel::kAuthCallbackScheme))) {
    QCoreApplication forwarder(argc, argv);
    return AuthCallback::forward(*link) ? 0 : 1;
  }
  // Before the application object exists: Qt's X11 plugin takes the startup id out of the
  // environment when it connects.
  const std::optional<QString> activationToken = QelActivationToken::fromEnvironment();
  qelSetUpAllocator();
  // The in-app browser's web views share one graphics context, which must be asked for before the
  // application exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  QApplication::setApplicationVersion(QStringLiteral(TOLVANE_VERSION));
  QApplication::setOrganizationName(QStringLiteral("Vomri"));
  QApplication::setApplicationName(QStringLiteral("Tolvane"));
  QApplication::setApplicationDisplayName(QStringLiteral("Tolvane"));
  // The desktop matches the windows to the installed tolvane.desktop and takes its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("tolvane"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("tolvane")));
  // Before anything opens the settings or the history: a second copy on the same folders would
  // open a second window onto them.
  QelInstanceGate gate;
  switch (gate.claim(activationToken)) {
    case QelInstanceGate::Claim::handedOver: return 0;
    case QelInstanceGate::Claim::notAnswering:
      std::fputs((QelInstanceGate::notAnsweringText() + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
      return 1;
    case QelInstanceGate::Claim::running:
    case QelInstanceGate::Claim::alone: break;
  }
  VostrekandilApp tolvane(application);
  QObject::connect(&gate, &QelInstanceGate::showRequested, &tolvane,
                   [&tolvane](const std::optional<QString>& token) { tolvane.showMainWindow(token); });
  if (running) running(tolvane);
  return application.exec();
}
