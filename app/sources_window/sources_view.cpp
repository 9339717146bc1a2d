/*
 * Shows a bar above a stack that holds the root list and at most one page, made for the last route
 * of the path. A changed path goes through showTop, which drops the old page and makes the new one
 * from its route. The root list is rebuilt whole when the configurations, the internet switch or
 * the palette change; status changes only run the closures in updaters_, which the list's builders
 * register for their live widgets. Edits and removals go to the world, and its change signals
 * bring the result back to the list. The context's world must be set before construction.
 */
#include "app/sources_window/sources_view.h"

#include <QtCore/QEvent>
#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <QtGui/QShortcut>
#include <QtGui/QWindow>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "app/dongles/dongle_widgets.h"
#include "app/sources_window/dongle_page.h"
#include "app/sources_window/internet_source_editor.h"
#include "app/sources_window/internet_source_page.h"
#include "app/sources_window/internet_source_status.h"
#include "app/sources_window/receiver_editor.h"
#include "app/sources_window/receiver_page.h"
#include "app/sources_window/source_counts.h"
#include "common/text.h"
#include "ui/controls/capsule_button.h"
#include "ui/controls/card_button_style.h"
#include "ui/controls/feed_chip.h"
#include "ui/controls/feed_color.h"
#include "ui/controls/flow_layout.h"
#include "ui/controls/group_box.h"
#include "ui/controls/group_rows.h"
#include "ui/controls/icon_tile.h"
#include "ui/controls/page_column.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/row_button_style.h"
#include "ui/controls/settings_fonts.h"
#include "ui/controls/settings_text.h"
#include "ui/controls/source_badge.h"
#include "ui/controls/source_status_line.h"
#include "ui/controls/status_pill.h"
#include "ui/controls/switch_toggle.h"
#include "ui/controls/symbol_view.h"
#include "ui/controls/symbols.h"
#include "ui/theme/theme.h"
#include "world/world.h"

namespace sources_view_detail {

// The size is passed along because a string_view need not end in a null character.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Draws the symbol into a 36 by 36 square of a 48 by 48 pixmap, which leaves 6 free on each side.
// The bar's button scales the result down to its 16 by 16 icon size.
QIcon symbolIcon(const char* name, const QColor& color) {
  QPixmap pixmap(48, 48);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  QelSymbols::paint(painter, name, QRectF(6, 6, 36, 36), color, 1.3);
  return QIcon(pixmap);
}

// The summary's symbol: drawn in the summary colour on a disc of the same colour at 0.16.
class SummarySymbol : public QWidget {
 public:
  explicit SummarySymbol(QWidget* parent) : QWidget(parent) {
    setFixedSize(48, 48);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void set(std::string name, QColor color) {
    name_ = std::move(name);
    color_ = color;
    update();
  }
  const std::string& name() const { return name_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor disc = color_;
    disc.setAlphaF(0.16f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    painter.drawEllipse(QRectF(rect()));
    // The symbol's side follows the line height of this font and is centred on 24, the middle of
    // the 48 wide widget: a side of 27 would start at 24 - 13.5 = 10.5.
    const double side = QFontMetricsF(QelTheme::textStyle(21, QFont::DemiBold)).height() * 0.9;
    QelSymbols::paint(painter, name_, QRectF(24 - side / 2, 24 - side / 2, side, side), color_, 1.3);
  }

 private:
  std::string name_;
  QColor color_;
};

// The dashed card after the receiver cards that adds one more.
class AddReceiverButton : public QAbstractButton {
 public:
  explicit AddReceiverButton(QWidget* parent) : QAbstractButton(parent) {
    setText(QObject::tr("Add Receiver"));
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(QelTheme::textStyle(11, QFont::DemiBold));
  }
  QSize sizeHint() const override { return QSize(200, 44); }
  QSize minimumSizeHint() const override { return QSize(120, 44); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) painter.setOpacity(0.8);
    const QColor amber = QelTheme::aircraftTint.resolved(palette());
    QColor line = amber;
    line.setAlphaF(0.45f);
    QPen pen(line, 1.2);
    // Qt measures dash lengths in pen widths, so dividing by the width of 1.2 gives dashes 5 long
    // with gaps of 4.
    pen.setDashPattern({5 / 1.2, 4 / 1.2});
    painter.setPen(pen);
    // The inset of 0.6 is half the pen's width: the stroke runs along the middle of the outline,
    // and without the inset its outer half would be cut off at the widget's edge.
    painter.drawPath(QelGroupBox::outline(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6)));
    const QFontMetricsF metrics(font());
    const double icon = metrics.height() * 0.8;
    // Icon, gap and text are centred as one block: in a button 200 wide, an icon of 12, the gap of
    // 6 and a text of 82 make 100, so the block starts at x = 50.
    const double width = icon + 6 + metrics.horizontalAdvance(text());
    const double x = (this->width() - width) / 2;
    QelSymbols::paint(painter, "plus", QRectF(x, (height() - icon) / 2, icon, icon), amber, 1.3);
    painter.setPen(amber);
    painter.setFont(font());
    painter.drawText(QRectF(x + icon + 6, 0, width, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  }
  // A press counts only inside the drawn outline, not in whatever part of the widget's rectangle
  // lies outside it.
  bool hitButton(const QPoint& pos) const override { return QelGroupBox::outline(QRectF(rect())).contains(pos); }
};

// A page for a route the window has no page of its own for yet (a dongle's).
class EmptyPage : public QelSourcesPage {
 public:
  explicit EmptyPage(QWidget* parent) : QelSourcesPage(parent) {}
  QString title() const override { return {}; }
  bool canEdit() const override { return false; }
  void edit() override {}
};

}  // namespace sources_view_detail

// A null navigator stands for the shared one. The body lays out the bar and the stack, connects to
// the world and the navigator, and only then fills the root list and the bar, since both work on
// the widgets made before. The root column starts without a parent; the stack becomes its owner
// when it is added.
QelSourcesView::QelSourcesView(QelSourcesContext context, QelSourcesNavigator* navigator, QWidget* parent)
    : QWidget(parent),
      context_(std::move(context)),
      navigator_(navigator ? *navigator : QelSourcesNavigator::shared()),
      back_(new QPushButton(this)),
      title_(new QLabel(this)),
      edit_(new QPushButton(tr("Edit"), this)),
      add_(new QToolButton(this)),
      stack_(new QStackedWidget(this)),
      root_(new QelPageColumn) {
  title_->setObjectName(QStringLiteral("titleLabel"));
  setObjectName(QStringLiteral("sourcesView"));

  // The bar: back to the root list, the title, and the primary action.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("bar"));
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(10, 6, 10, 6);
  back_->setObjectName(QStringLiteral("back"));
  back_->setText(QStringLiteral("\u2039 ") + tr("Sources"));
  back_->setFlat(true);
  connect(back_, &QPushButton::clicked, this, &QelSourcesView::goBack);
  // Back as in the desktop's browsers and file managers.
  auto* backKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
  // The shortcut fires while the focus is in this view or a widget inside it, so other windows
  // keep the key for themselves. At the root list goBack finds an empty path and does nothing.
  backKey->setContext(Qt::WidgetWithChildrenShortcut);
  connect(backKey, &QShortcut::activated, this, &QelSourcesView::goBack);
  title_->setTextFormat(Qt::PlainText);
  title_->setFont(QelTheme::headlineFont());
  title_->setAlignment(Qt::AlignCenter);
  edit_->setObjectName(QStringLiteral("edit"));
  edit_->setFlat(true);
  connect(edit_, &QPushButton::clicked, this, [this] {
    // All pages share this one button, so the click goes to whichever page is on top at that
    // moment. At the root list there is no page, and the button is hidden.
    if (page_) page_->edit();
  });
  add_->setObjectName(QStringLiteral("addSource"));
  add_->setIcon(sources_view_detail::symbolIcon("plus", QelTheme::aircraftTint.resolved(palette())));
  add_->setIconSize(QSize(16, 16));
  add_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
  add_->setAccessibleName(tr("Add Source"));
  add_->setToolTip(tr("Add a receiver or an internet source"));
  add_->setPopupMode(QToolButton::InstantPopup);
  add_->setAutoRaise(true);
  auto* addMenu = new QMenu(add_);
  // The placeholder stands for a receiver that is yet to be made: editReceiver hands the editor no
  // receiver for it, and saving then opens the new receiver's page.
  addMenu->addAction(tr("Add Receiver"), this, [this] { editReceiver(QelReceiver::placeholder()); });
  addMenu->addAction(tr("Add Internet Source"), this, [this] { editInternetSource(std::nullopt); });
  add_->setMenu(addMenu);
  barRow->addWidget(back_);
  barRow->addWidget(title_, 1);
  barRow->addWidget(edit_);
  barRow->addWidget(add_);
  column->addWidget(bar);
  stack_->addWidget(root_);
  column->addWidget(stack_, 1);

  // Pages open others through the window: a receiver's dongle row pushes the dongle's page.
  if (!context_.navigate)
    context_.navigate = [guarded = QPointer<QelSourcesView>(this)](const QelSourceRoute& route) {
      // The receiver page keeps its own copy of the context, and this closure with it. The weak
      // pointer makes a call that comes after the view has gone do nothing.
      if (guarded) guarded->push(route);
    };
  QelWorld& world = *context_.world;
  // Configurations and the internet switch decide which rows there are and how they are drawn, so
  // they need a rebuild. The status signals further down change only what existing widgets show,
  // so a refresh is enough and the widgets stay in place.
  connect(&world, &QelWorld::networkConfigsChanged, this, &QelSourcesView::rebuildRoot);
  connect(&world, &QelWorld::settingChanged, this, [this](QelWorldSettings::Key key) {
    if (key == QelWorldSettings::Key::internetSourcesEnabled) rebuildRoot();
  });
  // The three signals can be looped over only while they have the same signature, as the list
  // needs one type for its elements.
  for (auto signal : {&QelWorld::sourceStatusChanged, &QelWorld::sourceLastHeardChanged,
                      &QelWorld::internetSourcesChanged})
    connect(&world, signal, this, &QelSourcesView::refreshRoot);
  connect(&navigator_, &QelSourcesNavigator::requestChanged, this, &QelSourcesView::takeRequest);
  rebuildRoot();
  updateBar();
}

QelSourcesView::~QelSourcesView() = default;

void QelSourcesView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Once the window itself is on screen: a sheet mapped before the window it is transient for is
  // not taken by the window manager as that window's, and is lost under others at the next click.
  QWindow* shown = window()->windowHandle();
  // A window not yet exposed is watched, and eventFilter takes the request up at its expose. With
  // an exposed window, or no native window at all, the request waits for the event loop, so that
  // the sheet does not open inside this handler. Qt keeps a filter installed twice only once, so
  // showing again before the expose does not double it.
  if (shown && !shown->isExposed()) shown->installEventFilter(this);
  else QMetaObject::invokeMethod(this, &QelSourcesView::takeRequest, Qt::QueuedConnection);
}

bool QelSourcesView::eventFilter(QObject* watched, QEvent* event) {
  // Expose events also come when a window stops being visible, hence the isExposed check. The
  // comparison with watched stands before it, so a null window handle is never followed.
  if (event->type() == QEvent::Expose && watched == window()->windowHandle() && window()->windowHandle()->isExposed()) {
    // The filter comes off at the first real expose; otherwise each later expose would queue
    // another takeRequest. The event itself still goes on to the window.
    watched->removeEventFilter(this);
    QMetaObject::invokeMethod(this, &QelSourcesView::takeRequest, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Navigation

void QelSourcesView::setPath(std::vector<QelSourceRoute> path) {
  // An equal path leaves the page on show alone, with its state. A different one makes the top
  // page anew, even when its last route is the same as before.
  if (path == path_) return;
  path_ = std::move(path);
  showTop();
}

// Nothing checks for duplicates: pushing the route that is already on top puts it there twice, and
// going back once then shows it again.
void QelSourcesView::push(const QelSourceRoute& route) {
  path_.push_back(route);
  showTop();
}

void QelSourcesView::goBack() {
  if (path_.empty()) return;
  path_.pop_back();
  showTop();
}

// Erases each occurrence of the route: a path of A, B, A becomes B. It works on a copy so that
// setPath can still compare the new path with the old one; a route that is not in the path
// therefore changes nothing.
void QelSourcesView::removeRoute(const QelSourceRoute& route) {
  auto path = path_;
  std::erase(path, route);
  setPath(std::move(path));
}

// The lambdas capture the route by copy because the parameter refers to an element of path_, which
// is gone once the path changes. Pages come back without a parent; showTop hands them to the
// stack, which then owns them.
QelSourcesPage* QelSourcesView::makePage(const QelSourceRoute& route) {
  switch (route.route) {
    case QelSourceRoute::Case::receiver:
      return new QelReceiverPage(
          route.receiverId, [this](const QelReceiver& receiver) { editReceiver(receiver); },
          [this, route] { removeRoute(route); }, context_);
    case QelSourceRoute::Case::internet:
      return new QelInternetSourcePage(
          route.configId, [this](const QelNetworkConfig& config) { editInternetSource(config); },
          [this, route] { removeRoute(route); }, context_);
    case QelSourceRoute::Case::dongle: return new QelDonglePage(route.receiverId, route.dongleKey, context_);
  }
  // Reached only when the route holds a value outside the enum, as each named case returns above.
  return new sources_view_detail::EmptyPage(nullptr);
}

void QelSourcesView::showTop() {
  // Only the top page lives: a page under another is off screen, and lets its box go.
  if (page_) {
    // The stack only lets go of the page and does not delete it. Deletion is put off to the event
    // loop because the call may come from the page's own code, through its removal callback or
    // through navigate, and that code still has to return.
    stack_->removeWidget(page_);
    page_->hide();
    page_->deleteLater();
    page_ = nullptr;
  }
  if (!path_.empty()) {
    // The path must already be in its new state here: callers change path_ first, and the page is
    // made from its last route alone.
    page_ = makePage(path_.back());
    stack_->addWidget(page_);
    stack_->setCurrentWidget(page_);
    // A page may change its title while it is shown, for instance to an empty one when its source
    // goes. Its signal then brings the title and the Edit button up to date together.
    connect(page_, &QelSourcesPage::titleChanged, this, &QelSourcesView::updateBar);
  } else {
    stack_->setCurrentWidget(root_);
  }
  updateBar();
}

// Works everything out from path_ and page_, so it can be called at any time after either changed.
// The root list gets the add button and its fixed title; a page gets the back button, its own
// title, and Edit only while it says that it can be edited.
void QelSourcesView::updateBar() {
  back_->setVisible(!path_.empty());
  add_->setVisible(path_.empty());
  edit_->setVisible(page_ && page_->canEdit());
  title_->setText(page_ ? page_->title() : tr("Sources"));
}

// ---------------------------------------------------------------------------------------------
// Sheets and removal

void QelSourcesView::editReceiver(const QelReceiver& receiver) {
  // The open editor closes before editing_ is set: closing a dialog emits finished, and the
  // handler below resets editing_. In the other order it would wipe the receiver just stored.
  if (receiverEditor_) receiverEditor_->close();
  editing_ = receiver;
  QelReceiverEditor::Environment environment;
  environment.bridges = context_.bridges;
  environment.explorer = context_.explorer;
  environment.browsers = context_.browsers;
  auto* editor = new QelReceiverEditor(
      receiver.isPlaceholder() ? std::nullopt : std::optional(receiver),
      [this](const QelReceiverDraft& draft) {
        // Read from editing_ when the draft is saved, not when the editor opens. A placeholder
        // counts as no existing receiver, which leads to the branch for a new one below.
        const std::optional<QelReceiver> existing =
            editing_ && !editing_->isPlaceholder() ? editing_ : std::nullopt;
        const auto key = context_.world->sourceEdits().applyReceiverDraft(draft, existing);
        // Without a key there is no receiver to lead to, so the path stays as it is.
        if (!key) return;
        if (existing) {
          // The id follows the host or the bridge: an open page goes on showing the receiver.
          auto path = path_;
          // Looks for the receiver's route under its old id. If it is not open, for example when
          // editing from the root list, nothing moves. If the id has not changed, setPath gets an
          // equal path and keeps the page; if it went from a to b, the route to a becomes the
          // route to b and the page is made anew.
          const auto old = std::find(path.begin(), path.end(), QelSourceRoute::receiver(existing->id));
          if (old == path.end()) return;
          *old = QelSourceRoute::receiver(*key);
          setPath(std::move(path));
        } else {
          // A receiver just added opens its own page, directly above the root list, whatever the
          // path was before.
          setPath({QelSourceRoute::receiver(*key)});
        }
      },
      environment, this);
  editor->setAttribute(Qt::WA_DeleteOnClose);
  editor->setWindowModality(Qt::WindowModal);
  receiverEditor_ = editor;
  connect(editor, &QDialog::finished, this, [this, editor] {
    // A finished signal from an editor that has since been replaced must not clear the state of
    // its successor.
    if (receiverEditor_ != editor) return;
    receiverEditor_ = nullptr;
    editing_.reset();
  });
  editor->open();
}

void QelSourcesView::editInternetSource(std::optional<QelNetworkConfig> config) {
  // Closed first for the same reason as in editReceiver: the old editor's finished handler would
  // otherwise clear the new editingInternet_.
  if (internetEditor_) internetEditor_->close();
  editingInternet_ = QelInternetEditing{config};
  // Worked out before the editor is made, because config is moved into the editor there and must
  // not be read afterwards. editingInternet_ has its own copy by then.
  const auto unavailable = context_.world->sourceEdits().takenInternetFeeds(config);
  auto* editor = new QelInternetSourceEditor(
      std::move(config), unavailable, [this](const QelNetworkConfig& saved) { context_.world->sourceEdits().saveSource(saved); },
      context_.internetEditor, this);
  editor->setAttribute(Qt::WA_DeleteOnClose);
  editor->setWindowModality(Qt::WindowModal);
  internetEditor_ = editor;
  connect(editor, &QDialog::finished, this, [this, editor] {
    if (internetEditor_ != editor) return;
    internetEditor_ = nullptr;
    editingInternet_.reset();
  });
  editor->open();
}

// One confirmation at a time: a request made while another is open is dropped, not queued.
// removing_ keeps the removal until the box has finished, and both are then cleared together so
// that the next request gets through.
void QelSourcesView::askToRemove(QelSourceRemoval removal) {
  if (confirmation_) return;
  removing_ = std::move(removal);
  QPointer<QelSourcesView> guarded(this);
  // No onRemoved is given, since a removal asked for from the root list has no page to leave; the
  // list follows the world's configuration signal. The weak pointer covers a box that finishes
  // after the view has gone.
  confirmation_ = qelShowSourceRemovalConfirmation(this, *removing_, *context_.world, {}, [guarded] {
    if (!guarded) return;
    guarded->removing_.reset();
    guarded->confirmation_ = nullptr;
  });
}

// Flips the state the world has now, not the one shown when the menu was opened. An id that is no
// longer configured does nothing.
void QelSourcesView::switchSource(const QelUuid& id) {
  for (const auto& config : context_.world->networkConfigs())
    if (config.id == id) {
      context_.world->sourceEdits().setSourceEnabled(id, !config.enabled);
      // Leaves right after the edit, so the loop does not go on over configurations that have just
      // been changed.
      return;
    }
}

void QelSourcesView::takeRequest() {
  const auto request = navigator_.request();
  if (!request) return;
  // Cleared before acting on it, or the next show would open the editor again. Clearing emits
  // requestChanged, which calls this method once more; that inner call finds no request and
  // returns. The local copy of the request is what the rest works with.
  navigator_.setRequest(std::nullopt);
  // Back to the root list first, so the editor opens over the list and not over a page that
  // happened to be on top.
  setPath({});
  if (*request == QelSourcesNavigator::Request::addReceiver) editReceiver(QelReceiver::placeholder());
  else editInternetSource(std::nullopt);
}

// The caller owns the menu and must keep it alive while it is open. The actions hold their own
// copies of the receiver, so they do not depend on the reference passed in.
std::unique_ptr<QMenu> QelSourcesView::receiverMenu(const QelReceiver& receiver) {
  auto menu = std::make_unique<QMenu>();
  menu->addAction(tr("Edit Receiver\u2026"), this, [this, receiver] { editReceiver(receiver); });
  menu->addAction(tr("Remove Receiver\u2026"), this,
                  [this, receiver] { askToRemove(QelSourceRemoval::forReceiver(receiver)); });
  return menu;
}

// Switching keeps just the id, since switchSource looks up the current state itself. Editing and
// removing take a copy of the whole configuration, as they need its contents and its name.
std::unique_ptr<QMenu> QelSourcesView::internetMenu(const QelNetworkConfig& config) {
  auto menu = std::make_unique<QMenu>();
  const QelUuid id = config.id;
  menu->addAction(config.enabled ? tr("Switch Off") : tr("Switch On"), this, [this, id] { switchSource(id); });
  menu->addAction(tr("Edit Source\u2026"), this, [this, config] { editInternetSource(config); });
  menu->addAction(tr("Remove Source\u2026"), this,
                  [this, config] { askToRemove(QelSourceRemoval::forInternetSource(config)); });
  return menu;
}

// ---------------------------------------------------------------------------------------------
// The root list

bool QelSourcesView::showsSummary() const {
  // True once there is something worth summing up: a receiver box, this computer's scanner with at
  // least one source switched on, or an internet source, even one that is switched off. With
  // nothing but a switched-off scanner it is false.
  const auto receivers = QelReceiver::receivers(context_.world->networkConfigs());
  for (const auto& receiver : receivers) {
    if (!receiver.isLocal) return true;
    if (std::any_of(receiver.configs.begin(), receiver.configs.end(),
                    [](const QelNetworkConfig& config) { return config.enabled; }))
      return true;
  }
  for (const auto& config : context_.world->networkConfigs())
    if (config.isInternet()) return true;
  return false;
}

void QelSourcesView::rebuildRoot() {
  // The old closures hold plain pointers into the content that is replaced at the end. They go
  // before the builders below register new ones; left in place, the refresh would run them against
  // the old widgets.
  updaters_.clear();
  const auto configs = context_.world->networkConfigs();
  std::vector<QelReceiver> receivers;
  std::optional<QelReceiver> local;
  for (auto& receiver : QelReceiver::receivers(configs)) {
    if (receiver.isLocal) {
      // The first local receiver gets the section for this computer; a further one would be left
      // out. The others keep their order.
      if (!local) local = std::move(receiver);
    } else {
      receivers.push_back(std::move(receiver));
    }
  }
  std::vector<QelNetworkConfig> internet;
  std::copy_if(configs.begin(), configs.end(), std::back_inserter(internet),
               [](const QelNetworkConfig& config) { return config.isInternet(); });

  QVBoxLayout* blocks = nullptr;
  QWidget* content = QelPageColumn::makeContent(26, &blocks);
  if (showsSummary()) blocks->addWidget(summaryCard());
  // The Receivers and Internet sections appear even when they are empty, because they carry the
  // buttons that add the first source. The section for this computer needs a local receiver.
  blocks->addWidget(receiversSection(receivers));
  if (local) blocks->addWidget(localSection(*local));
  blocks->addWidget(internetSection(internet));
  // Filled in before it shows, so its first layout has everything.
  refreshRoot();
  root_->setContent(content);
}

// Runs the closures in the order in which the sections registered them. Each asks the world for
// the current state and changes widgets that already exist, so this is valid only for the content
// of the latest rebuild.
void QelSourcesView::refreshRoot() {
  for (const auto& update : updaters_) update();
}

// The labels start empty and get their text from the closure registered at the end, which
// rebuildRoot runs before the content is shown.
QWidget* QelSourcesView::summaryCard() {
  using namespace sources_view_detail;
  auto* box = new QelGroupBox;
  box->setObjectName(QStringLiteral("summary"));
  auto* row = new QWidget(box);
  auto* layout = qel_dongles::paddedRow(row, 14);
  layout->setContentsMargins(16, 16, 16, 16);
  auto* symbol = new SummarySymbol(row);
  layout->addWidget(symbol, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  auto* title = QelPlainLabel::make(QString(), QelTheme::titleFont(), row);
  title->setObjectName(QStringLiteral("summaryTitle"));
  auto* detail = QelPlainLabel::make(QString(), QelTheme::subheadlineDigitsFont(), row, 0.55);
  detail->setObjectName(QStringLiteral("summaryDetail"));
  texts->addWidget(title);
  texts->addWidget(detail);
  layout->addLayout(texts, 1);
  box->addWidget(row);
  updaters_.push_back([this, symbol, title, detail, row] {
    const QelSourceCounts counts = qelCountSources(context_.world->sourceSupervisor(), context_.world->networkConfigs());
    // Sources that are switched off do not count: two connected, one paused and three off give a
    // total of 3.
    const int64_t total = counts.connected + counts.connecting + counts.notConnected + counts.paused;
    // The plain antenna is the usual case, and the slashed one means that no source is meant to
    // run. The triangle needs a failure with nothing connected: 0 connected, 1 connecting and 1
    // not connected show it, while 1 connected and 2 not connected keep the antenna.
    std::string name = "antenna.radiowaves.left.and.right";
    if (total == 0) name = "antenna.radiowaves.left.and.right.slash";
    else if (counts.connected == 0 && counts.notConnected >= 1) name = "exclamationmark.triangle.fill";
    symbol->set(name, qelSourcesSummaryTint(counts, palette()));
    title->setText(QString::fromStdString(qelSourcesSummaryTitle(counts)));
    detail->setText(QString::fromStdString(qelSourcesSummaryDetail(counts)));
    // Joins title and detail into one phrase on the row, so that a screen reader can read the
    // summary as a whole.
    row->setAccessibleName(title->text() + QStringLiteral(", ") + detail->text());
  });
  return box;
}

// Without receivers the section explains what one is and offers a button; otherwise it lists a
// card for each, in the order given, with the dashed button after them. Both buttons have the same
// object name and action, and only one of them exists at a time.
QWidget* QelSourcesView::receiversSection(const std::vector<QelReceiver>& receivers) {
  using namespace sources_view_detail;
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  if (receivers.empty()) {
    auto* box = new QelGroupBox(content);
    box->setObjectName(QStringLiteral("emptyReceivers"));
    auto* inner = new QWidget(box);
    auto* stack = new QVBoxLayout(inner);
    stack->setContentsMargins(20, 22, 20, 22);
    stack->setSpacing(10);
    stack->addWidget(new QelIconTile("antenna.radiowaves.left.and.right", QelTheme::aircraftTint.resolved(palette()), 52,
                                     false, inner),
                     0, Qt::AlignHCenter);
    auto* heading = QelPlainLabel::make(tr("No Receivers Yet"), QelTheme::titleFont(), inner);
    heading->setAlignment(Qt::AlignCenter);
    stack->addWidget(heading);
    auto* text = QelPlainLabel::make(tr("A receiver is the computer with your radios, such as a Raspberry Pi running "
                                        "the Tolvane package. Tolvane reaches it over your network or by Bluetooth."),
                                     QelTheme::subheadlineDigitsFont(), inner, 0.55);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    stack->addWidget(text);
    stack->addSpacing(4);
    auto* add = new QelCapsuleButton(tr("Add Receiver"), "plus", QelCapsuleButtonStyle::Prominence::primary, inner);
    add->setObjectName(QStringLiteral("addReceiver"));
    connect(add, &QAbstractButton::clicked, this, [this] { editReceiver(QelReceiver::placeholder()); });
    stack->addWidget(add, 0, Qt::AlignHCenter);
    box->addWidget(inner);
    column->addWidget(box);
  } else {
    for (const auto& receiver : receivers) column->addWidget(receiverCard(receiver));
    auto* add = new AddReceiverButton(content);
    add->setObjectName(QStringLiteral("addReceiver"));
    connect(add, &QAbstractButton::clicked, this, [this] { editReceiver(QelReceiver::placeholder()); });
    column->addWidget(add);
  }
  auto* section = new QelGroupSection(tr("Receivers"), std::nullopt, content);
  section->setObjectName(QStringLiteral("receiversSection"));
  return section;
}

// The card works on copies: the id for opening the page, the configurations for the status closure
// and the whole receiver for its menu. They are as old as the card, and a change to the
// configurations reaches it through a rebuild that makes a new card.
QWidget* QelSourcesView::receiverCard(const QelReceiver& receiver) {
  using namespace sources_view_detail;
  auto* card = new QelCardButton;
  card->setObjectName(QStringLiteral("receiver:") + QString::fromStdString(receiver.id));
  card->setAccessibleName(QString::fromStdString(receiver.name));
  card->setAccessibleDescription(tr("Shows its feeds"));
  card->setCursor(Qt::PointingHandCursor);
  auto* box = new QelGroupBox;
  auto* label = new QWidget(box);
  auto* column = new QVBoxLayout(label);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(12);
  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  top->addWidget(new QelIconTile(receiver.isBluetooth ? "dot.radiowaves.left.and.right" : "antenna.radiowaves.left.and.right",
                                 QelTheme::aircraftTint.resolved(palette()), 40, false, label),
                 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* name = new QelSettingsText(QString::fromStdString(receiver.name), QelTheme::headlineFont(),
                                   QelSettingsText::Tone::primary, label);
  name->setWrapping(false);
  texts->addWidget(name);
  QString subtitle;
  // The check protects front(), which must not be called on an empty list; the subtitle then stays
  // empty. Over the network the first configuration's host stands for the whole receiver.
  if (!receiver.configs.empty()) subtitle = receiver.isBluetooth ? tr("Bluetooth") : QString::fromStdString(receiver.configs.front().host);
  auto* sub = new QelSettingsText(subtitle, QelTheme::subheadlineDigitsFont(), QelSettingsText::Tone::secondary, label);
  sub->setObjectName(QStringLiteral("subtitle"));
  sub->setWrapping(false);
  texts->addWidget(sub);
  top->addLayout(texts, 1);
  top->addSpacing(8);
  // One pill and one chip per source, made with the card and changed in place: a status change
  // never adds a widget that could show before the card has laid it out.
  auto* pill = new QelStatusPill(QString(), QColor(), label);
  pill->setObjectName(QStringLiteral("pill"));
  top->addWidget(pill, 0, Qt::AlignVCenter);
  top->addWidget(new QelSymbolView("chevron.right", 11, std::nullopt, 0.3, 1.4, label), 0, Qt::AlignVCenter);
  column->addLayout(top);
  auto* chips = new QWidget(label);
  chips->setObjectName(QStringLiteral("chips"));
  auto* flow = new QelFlowLayout(6, chips);
  flow->setContentsMargins(0, 0, 0, 0);
  std::vector<QelFeedChip*> feedChips;
  for (const auto& config : receiver.configs) {
    const auto feed = qelNetworkConfigTypeFeed(config.type);
    // A type without a feed has no feed colour and takes the aircraft tint.
    const QColor tint = feed ? qelFeedColor(*feed, palette()) : QelTheme::aircraftTint.resolved(palette());
    // Off is only a starting value: the refresh at the end of the rebuild sets the real status
    // before the card is shown.
    auto* chip = new QelFeedChip(qs(qelNetworkConfigTypeShortTitle(config.type)), tint, QelSourceStatus::off(), chips);
    flow->addWidget(chip);
    feedChips.push_back(chip);
  }
  column->addWidget(chips);
  box->addWidget(label);
  card->addWidget(box);
  const std::vector<QelNetworkConfig> configs = receiver.configs;
  // Chip i was made from configuration i in the loop above, so the two lists must keep the same
  // length and order. The pill counts this receiver's sources alone: one connected and one
  // retrying give connected 1 and notConnected 1.
  updaters_.push_back([this, configs, pill, feedChips] {
    const QelSourceCounts counts = qelCountSources(context_.world->sourceSupervisor(), configs);
    pill->set(QString::fromStdString(qelConnectionCountText(counts)), qelSourcesSummaryTint(counts, palette()));
    for (size_t i = 0; i < configs.size(); ++i) feedChips[i]->setStatus(context_.world->sourceSupervisor().statusOfSource(configs[i]));
  });
  const std::string id = receiver.id;
  connect(card, &QAbstractButton::clicked, this, [this, id] { push(QelSourceRoute::receiver(id)); });
  card->setContextMenuPolicy(Qt::CustomContextMenu);
  // The signal gives the point in the card's own coordinates, while exec wants a position on the
  // screen. exec returns when the menu closes, and the temporary menu lives until then.
  connect(card, &QWidget::customContextMenuRequested, this, [this, card, receiver](const QPoint& at) {
    receiverMenu(receiver)->exec(card->mapToGlobal(at));
  });
  return card;
}

// Gives each source of this computer's receiver a row with its status and switch. The status
// follows refreshes, but the switch has the state it was built with until the next rebuild or the
// user's click.
QWidget* QelSourcesView::localSection(const QelReceiver& local) {
  using namespace sources_view_detail;
  auto* box = new QelGroupBox;
  for (const auto& config : local.configs) {
    auto* row = new QWidget(box);
    row->setObjectName(QStringLiteral("local:") + QString::fromStdString(config.id.text()));
    auto* layout = qel_dongles::paddedRow(row);
    layout->addWidget(new QelIconTile("laptopcomputer", QelTheme::droneTint.resolved(palette()), 40, false, row), 0,
                      Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(QelPlainLabel::make(tr("Drones over Bluetooth"), QelTheme::headlineFont(), row));
    auto* status = new QelSourceStatusLine(context_.clock, row);
    status->setFont(QelSettingsFonts::caption());
    status->setLineLimit(1);
    texts->addWidget(status);
    layout->addLayout(texts, 1);
    layout->addSpacing(8);
    auto* toggle = new QelSwitchToggle(tr("Drones over Bluetooth"), config.enabled, row);
    const QelUuid id = config.id;
    // Connected after the switch has been given its state, so building the row writes nothing back
    // to the world.
    connect(toggle, &QAbstractButton::toggled, this, [this, id](bool on) { context_.world->sourceEdits().setSourceEnabled(id, on); });
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    updaters_.push_back([this, config, status] {
      // A source that has not been heard has no entry, and the status line then gets no time
      // instead of a made-up one.
      const auto heard = context_.world->sourceStatuses().lastHeard().find(config.id);
      status->setSource(context_.world->sourceSupervisor().statusOfSource(config),
                        heard != context_.world->sourceStatuses().lastHeard().end() ? std::optional(heard->second) : std::nullopt);
    });
    box->addWidget(row);
  }
  auto* section = new QelGroupSection(QString::fromStdString(local.name),
                                      tr("Hears drones that broadcast over Bluetooth, within a few hundred feet. Drones "
                                         "that broadcast over Wi-Fi, such as DJI's, need a receiver with a Wi-Fi "
                                         "adapter."),
                                      box);
  section->setObjectName(QStringLiteral("localSection"));
  return section;
}

QWidget* QelSourcesView::internetSection(const std::vector<QelNetworkConfig>& internet) {
  using namespace sources_view_detail;
  QelWorld& world = *context_.world;
  auto* box = new QelGroupBox;
  // With no internet source there is nothing to master, so the switch row and its divider are left
  // out and only the row for adding remains.
  if (!internet.empty()) {
    auto* master = new QWidget(box);
    master->setObjectName(QStringLiteral("internetMaster"));
    auto* layout = qel_dongles::paddedRow(master);
    layout->addWidget(new QelIconTile("globe", QelTheme::gpsTint.resolved(palette()), 36, false, master), 0,
                      Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(QelPlainLabel::make(tr("Internet Sources"), QelTheme::headlineFont(), master));
    QString caption;
    // The switch being off takes precedence over the number. When it is on, one source has its own
    // wording and three read as "3 sources"; zero cannot come up inside this block.
    if (!world.internetSourcesEnabled()) caption = tr("All off; each keeps its own switch");
    else if (internet.size() == 1) caption = tr("1 source");
    else caption = tr("%1 sources").arg(qlonglong(internet.size()));
    auto* count = QelPlainLabel::make(caption, QelSettingsFonts::caption(), master, 0.55);
    count->setObjectName(QStringLiteral("internetCaption"));
    texts->addWidget(count);
    layout->addLayout(texts, 1);
    layout->addSpacing(8);
    auto* toggle = new QelSwitchToggle(tr("Internet Sources"), world.internetSourcesEnabled(), master);
    toggle->setObjectName(QStringLiteral("internetSwitch"));
    // The master switch never touches a source's own switch.
    connect(toggle, &QAbstractButton::toggled, this, [this](bool on) { context_.world->setInternetSourcesEnabled(on); });
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    box->addWidget(master);
    // 62 is where the text starts in the rows from internetRow: a margin of 14, the badge of 36
    // and a spacing of 12. A change to one of those needs the same change here.
    box->addWidget(new QelGroupDivider(62));
    for (const auto& config : internet) {
      box->addWidget(internetRow(config));
      // The last source gets a divider too, because the row for adding follows it.
      box->addWidget(new QelGroupDivider(62));
    }
  }
  auto* add = new QelGroupActionRow(tr("Add Internet Source"), "plus.circle.fill", std::nullopt,
                                    [this] { editInternetSource(std::nullopt); });
  add->setObjectName(QStringLiteral("addInternetSource"));
  box->addWidget(add);
  auto* section = new QelGroupSection(
      tr("Internet"),
      tr("Internet sources show traffic that other people's receivers heard and published. Tolvane draws it hollow, "
         "with a globe, so you can always tell it from your own radio. Whether they may use metered connections is "
         "in Settings."),
      box);
  section->setObjectName(QStringLiteral("internetSection"));
  return section;
}

// Builds the row from a copy of the configuration. Only the status line is kept current by a
// refresh; the name, the badge and the fading are settled here and change with a rebuild.
QWidget* QelSourcesView::internetRow(const QelNetworkConfig& config) {
  using namespace sources_view_detail;
  QelWorld& world = *context_.world;
  auto* row = new QelRowButton;
  row->setObjectName(QStringLiteral("internet:") + QString::fromStdString(config.id.text()));
  row->setAccessibleName(QString::fromStdString(config.name));
  row->setCursor(Qt::PointingHandCursor);
  row->contentLayout()->setContentsMargins(14, 11, 14, 11);
  row->contentLayout()->setSpacing(12);
  row->addWidget(new QelSourceBadge(config.type, !world.sourceSupervisor().isSourceActive(config), 36, row));
  auto* texts = new QWidget(row);
  auto* column = new QVBoxLayout(texts);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* titleLine = new QHBoxLayout;
  titleLine->setSpacing(6);
  auto* name = new QelSettingsText(QString::fromStdString(config.name), QelTheme::headlineFont(),
                                   QelSettingsText::Tone::primary, texts);
  name->setWrapping(false);
  titleLine->addWidget(name, 0, Qt::AlignBaseline);
  // The comparison below ignores ASCII case, so a name that differs from the short title only in
  // its capitals also hides the type label.
  const std::string_view shortTitle = qelNetworkConfigTypeShortTitle(config.type);
  // The type goes unsaid when the name says it already.
  if (qelAsciiLower(config.name) != qelAsciiLower(shortTitle)) {
    auto* type = QelPlainLabel::make(qs(shortTitle), QelSettingsFonts::caption(), texts, 0.3);
    type->setObjectName(QStringLiteral("type"));
    titleLine->addWidget(type, 0, Qt::AlignBaseline);
  }
  titleLine->addStretch(1);
  column->addLayout(titleLine);
  auto* status = new QelSourceStatusLine(context_.clock, texts);
  status->setFont(QelSettingsFonts::caption());
  status->setLineLimit(2);
  column->addWidget(status);
  row->addWidget(texts, 1);
  row->contentLayout()->addSpacing(8);
  row->addWidget(new QelSymbolView("chevron.right", 11, std::nullopt, 0.3, 1.4, row));
  // Rows stay usable while the master switch is off; they are only drawn fainter.
  if (!world.internetSourcesEnabled()) {
    // One effect on the row dims it together with its children. Turning the master switch on again
    // rebuilds the list, and the new rows come without it.
    auto* faded = new QGraphicsOpacityEffect(row);
    faded->setOpacity(0.55);
    row->setGraphicsEffect(faded);
  }
  const QelUuid id = config.id;
  updaters_.push_back([this, config, status] { qelShowInternetSourceStatus(*status, *context_.world, config); });
  // The route carries just the id, so the page finds its configuration by id and does not depend
  // on this row's copy.
  connect(row, &QAbstractButton::clicked, this, [this, id] { push(QelSourceRoute::internet(id)); });
  row->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(row, &QWidget::customContextMenuRequested, this, [this, row, config](const QPoint& at) {
    internetMenu(config)->exec(row->mapToGlobal(at));
  });
  return row;
}

// The queued rebuild is tied to this view, so Qt drops it if the view is destroyed before the
// event loop gets to it.
void QelSourcesView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Colours are taken from the palette when rows are built: a new appearance builds them again,
  // once every widget has the new palette.
  if (event->type() == QEvent::PaletteChange)
    QMetaObject::invokeMethod(this, [this] { rebuildRoot(); }, Qt::QueuedConnection);
}
