#include "app/menu_bar_factory.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QFocusEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeySequence>
#include <QtGui/QTextDocumentFragment>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

#include "app/map_menu_commands.h"

namespace menu_bar_factory_detail {

// The focused widget when it lies in `window`.
QWidget* focusIn(QWidget* window) {
  QWidget* focus = QApplication::focusWidget();
  return focus && window && focus->window() == window ? focus : nullptr;
}

// The text `widget` has selected, when it is a text widget.
QString selectedText(QWidget* widget) {
  if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    // A password field gives nothing away.
    return line->echoMode() == QLineEdit::Normal ? line->selectedText() : QString();
  }
  if (auto* edit = qobject_cast<QTextEdit*>(widget)) return edit->textCursor().selection().toPlainText();
  if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) return edit->textCursor().selection().toPlainText();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->selectedText();
  return {};
}

// The selection Copy takes while the menu bar has the keys. Alt+E gives the focus to the bar, and
// a line edit that so loses the focus drops its selection before the menu opens: the text it had
// selected is kept here as it goes, and read for the widget it came from until the bar lets go of
// the keys and the command chosen from it has run.
class MenuBarSelection final : public QObject {
 public:
  MenuBarSelection(QWidget& window, QMenuBar& bar) : QObject(&bar), bar_(bar) {
    bar.installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this, window = QPointer<QWidget>(&window)](QWidget* old, QWidget* now) {
      if (old && old != &bar_) old->removeEventFilter(this);
      if (now && window && now->window() == window && now != &bar_) now->installEventFilter(this);
    });
  }

  // The text kept for `focus`: the bar itself, or the widget the bar took the keys from.
  QString textFor(const QWidget* focus) const {
    return focus && (focus == &bar_ || focus == from_) ? text_ : QString();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::FocusOut) return false;
    if (watched == &bar_) {
      QTimer::singleShot(0, this, [this] {
        from_ = nullptr;
        text_.clear();
      });
    } else if (static_cast<QFocusEvent*>(event)->reason() == Qt::MenuBarFocusReason) {
      from_ = qobject_cast<QWidget*>(watched);
      text_ = selectedText(from_);
    }
    return false;
  }

 private:
  QMenuBar& bar_;
  QPointer<QWidget> from_;
  QString text_;
};

// Refreshes the Map commands whenever the window comes to the front, so shortcuts of items whose
// enabled state follows the window's published values are current without opening the menu.
class ActivationWatcher : public QObject {
 public:
  ActivationWatcher(QWidget& window, QelMapCommands& commands) : QObject(&commands), commands_(commands) {
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show) commands_.refresh();
    return QObject::eventFilter(watched, event);
  }

 private:
  QelMapCommands& commands_;
};

QAction* addCommand(QMenu& menu, const QString& text, const QString& name, const QKeySequence& shortcut,
                    std::function<void()> action) {
  QAction* item = menu.addAction(text);
  item->setObjectName(name);
  item->setShortcut(shortcut);
  item->setShortcutContext(Qt::WindowShortcut);
  if (action) QObject::connect(item, &QAction::triggered, &menu, [action = std::move(action)] { action(); });
  else item->setEnabled(false);
  return item;
}

// A window command bound to the window whose bar holds it; empty stays empty (the item is off).
std::function<void()> from(QPointer<QWidget> window, const std::function<void(QWidget&)>& command) {
  if (!command) return {};
  return [window, command] {
    if (window) command(*window);
  };
}

}  // namespace menu_bar_factory_detail

QelMenuBarFactory::QelMenuBarFactory(QelWorld& world, Actions actions) : world_(world), actions_(std::move(actions)) {}

QMenuBar* QelMenuBarFactory::install(QWidget& window, QelMenuFocusedValues focused) const {
  namespace detail = menu_bar_factory_detail;
  auto* bar = new QMenuBar(&window);
  bar->setObjectName(QStringLiteral("menuBar"));
  QPointer<QWidget> self(&window);

  QMenu* application = bar->addMenu(QObject::tr("&Tolvane"));
  application->setObjectName(QStringLiteral("applicationMenu"));
  QAction* about = detail::addCommand(*application, QObject::tr("About Tolvane"), QStringLiteral("about"), {},
                                      actions_.about);
  about->setMenuRole(QAction::AboutRole);
  // The updater's "Check for Updates…" items go here.
  if (actions_.addUpdateCommands) actions_.addUpdateCommands(*application, window);
  application->addSeparator();
  QAction* settings = detail::addCommand(*application, QObject::tr("Settings\u2026"), QStringLiteral("settings"),
                                         QKeySequence(Qt::CTRL | Qt::Key_Comma), detail::from(self, actions_.openSettings));
  settings->setMenuRole(QAction::PreferencesRole);
  detail::addCommand(*application, QObject::tr("Sources\u2026"), QStringLiteral("sources"),
                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Comma), detail::from(self, actions_.openSources));
  application->addSeparator();
  QAction* quit = detail::addCommand(*application, QObject::tr("Quit Tolvane"), QStringLiteral("quit"),
                                     QKeySequence(Qt::CTRL | Qt::Key_Q), actions_.quit);
  quit->setMenuRole(QAction::QuitRole);

  QMenu* file = bar->addMenu(QObject::tr("&File"));
  file->setObjectName(QStringLiteral("fileMenu"));
  detail::addCommand(*file, QObject::tr("New Window"), QStringLiteral("newWindow"),
                     QKeySequence(Qt::CTRL | Qt::Key_N), actions_.newWindow);
  file->addSeparator();
  detail::addCommand(*file, QObject::tr("Close"), QStringLiteral("close"), QKeySequence(Qt::CTRL | Qt::Key_W),
                     [self] {
                       if (self) self->close();
                     });

  QMenu* edit = bar->addMenu(QObject::tr("&Edit"));
  edit->setObjectName(QStringLiteral("editMenu"));
  // Text widgets (line and text edits, the web view) take Ctrl+C themselves while focused, before
  // a window shortcut sees it; the item serves the menu, widgets that only offer a selection
  // (selectable labels) and, with no selection, the window's selected track.
  QPointer<detail::MenuBarSelection> kept(new detail::MenuBarSelection(window, *bar));
  const auto copyText = [self, kept, trackText = focused.selectedTrackText]() -> QString {
    QWidget* focus = detail::focusIn(self);
    if (QString text = detail::selectedText(focus); !text.isEmpty()) return text;
    if (QString text = kept ? kept->textFor(focus) : QString(); !text.isEmpty()) return text;
    if (trackText)
      if (const std::optional<QString> text = trackText()) return *text;
    return {};
  };
  QAction* copy = detail::addCommand(*edit, QObject::tr("Copy"), QStringLiteral("copy"),
                                     QKeySequence(Qt::CTRL | Qt::Key_C), [copyText] {
                                       const QString text = copyText();
                                       if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
                                     });
  QObject::connect(edit, &QMenu::aboutToShow, copy, [copy, copyText] { copy->setEnabled(!copyText().isEmpty()); });
  // On again once the menu closes: whether there is something to copy is asked when Ctrl+C comes.
  QObject::connect(edit, &QMenu::aboutToHide, copy, [copy] {
    QTimer::singleShot(0, copy, [copy] { copy->setEnabled(true); });
  });

  // Every window enters and leaves full screen, as the desktop's own applications do with F11.
  QMenu* view = bar->addMenu(QObject::tr("&View"));
  view->setObjectName(QStringLiteral("viewMenu"));
  QAction* fullScreen = detail::addCommand(*view, QObject::tr("Enter Full Screen"), QStringLiteral("fullScreen"),
                                           QKeySequence(Qt::Key_F11), [self] {
                                             if (self) self->setWindowState(self->windowState() ^ Qt::WindowFullScreen);
                                           });
  QObject::connect(view, &QMenu::aboutToShow, fullScreen, [self, fullScreen] {
    fullScreen->setText(self && self->isFullScreen() ? QObject::tr("Exit Full Screen")
                                                     : QObject::tr("Enter Full Screen"));
  });

  QMenu* map = bar->addMenu(QObject::tr("&Map"));
  map->setObjectName(QStringLiteral("mapMenu"));
  auto* commands = new QelMapCommands(world_, std::move(focused), *map);
  commands->setObjectName(QStringLiteral("mapCommands"));
  new detail::ActivationWatcher(window, *commands);

  QMenu* windows = bar->addMenu(QObject::tr("&Window"));
  windows->setObjectName(QStringLiteral("windowMenu"));
  detail::addCommand(*windows, QObject::tr("History"), QStringLiteral("history"), QKeySequence(Qt::CTRL | Qt::Key_Y),
                     actions_.openHistory);

  if (auto* main = qobject_cast<QMainWindow*>(&window)) main->setMenuBar(bar);
  else if (QLayout* layout = window.layout()) layout->setMenuBar(bar);
  return bar;
}

QelMapCommands* QelMenuBarFactory::mapCommands(const QMenuBar& bar) {
  return bar.findChild<QelMapCommands*>(QStringLiteral("mapCommands"));
}
