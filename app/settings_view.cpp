/*
 * Lays out the settings in two tabs and keeps the window around them as large as the shown tab
 * needs. The General tab is built as a whole by rebuildGeneral(), once at construction and again
 * when the login item, the updater or the palette changes, so the switch and button pointers name
 * the latest build only. A switch writes straight to the world, the history or the updater.
 * fitWindowToTab() sizes the window on the first show and on a tab change, growWindowToTab() after
 * a rebuild; both rely on fittingWindowHeight().
 */
#include "app/settings_view.h"

#include <QtCore/QEvent>
#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include "app/app_updater.h"
#include "app/sources_window/form_rows.h"
#include "app/window_placement.h"
#include "history/qt/history.h"
#include "history/qt/login_item.h"
#include "ui/controls/group_box.h"
#include "ui/controls/opening_size.h"
#include "ui/controls/page_column.h"
#include "ui/controls/plain_label.h"
#include "ui/controls/settings_fonts.h"
#include "ui/controls/settings_label.h"
#include "ui/controls/switch_toggle.h"
#include "ui/controls/symbols.h"
#include "ui/theme/theme.h"
#include "world/world.h"

namespace settings_view_detail {

// The symbol takes 24 of the 32 pixels, with 4 free on each side. The pixmap is cleared first,
// since a new QPixmap holds undefined pixels.
QIcon symbolIcon(const char* name, const QColor& color) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  QelSymbols::paint(painter, name, QRectF(4, 4, 24, 24), color, 1.2);
  return QIcon(pixmap);
}

QLabel* caption(const QString& text, const QColor& color) {
  auto* label = QelPlainLabel::make(text, QelSettingsFonts::caption());
  label->setWordWrap(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

}  // namespace settings_view_detail

// updater_ reads environment_, the member, because the parameter has been moved from by then; this
// needs environment_ declared before updater_ in the class. World, history and updater are held by
// reference and have to outlive the view.
QelSettingsView::QelSettingsView(QelWorld& world, QelHistory& history, Environment environment, QWidget* parent)
    : QWidget(parent),
      world_(world),
      history_(history),
      environment_(std::move(environment)),
      updater_(environment_.updater ? *environment_.updater : QelUpdater::shared()),
      tabs_(new QTabWidget(this)),
      general_(new QelPageColumn) {
  tabs_->setObjectName(QStringLiteral("tabs"));
  using namespace settings_view_detail;
  setObjectName(QStringLiteral("settingsView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tabs_);
  const QColor ink = palette().color(QPalette::WindowText);
  general_->setObjectName(QStringLiteral("general"));
  tabs_->addTab(general_, symbolIcon("gearshape", ink), tr("General"));
  QWidget* historyPage = environment_.historySettings ? environment_.historySettings() : new QelPageColumn;
  historyPage->setObjectName(QStringLiteral("history"));
  tabs_->addTab(historyPage, symbolIcon("clock.arrow.circlepath", ink), tr("History"));
  // Each tab has its own size; the window follows the tab shown, once the tab is laid out.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    QMetaObject::invokeMethod(this, [this] { fitWindowToTab(); }, Qt::QueuedConnection);
    if (index == 0) history_.refreshLoginItemState();
  });
  resize(kGeneralSize);

  // A login item change can add or remove rows (the approval button, the error line, the whole
  // Startup section), so the tab is built again instead of one control being updated.
  for (auto signal : {&QelHistory::loginItemStateChanged, &QelHistory::loginItemErrorChanged})
    connect(&history_, signal, this, &QelSettingsView::rebuildGeneral);
  connect(&world_, &QelWorld::settingChanged, this, [this](QelWorldSettings::Key key) {
    // No row depends on this setting, so moving the switch is enough. hotspot_ is null until the
    // first rebuildGeneral().
    if (key == QelWorldSettings::Key::useCellularForInternet && hotspot_)
      hotspot_->setOn(world_.setting(QelWorldSettings::Key::useCellularForInternet));
  });
  for (auto signal : {&QelUpdater::automaticallyChecksChanged, &QelUpdater::canCheckForUpdatesChanged,
                      &QelUpdater::startupErrorChanged})
    connect(&updater_, signal, this, &QelSettingsView::rebuildGeneral);
  rebuildGeneral();
}

void QelSettingsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Laid out now, before the window first appears: it opens at its size.
  if (!fitted_) fitWindowToTab();
  fitted_ = true;
  // The autostart entry may have been changed outside Tolvane.
  if (tabs_->currentIndex() == 0) history_.refreshLoginItemState();
}

// Takes the window's height, swaps the stack's present height for the rows' height, and caps the
// result at the screen's room. A window of 430 with a stack of 390 and frameless rows of 500 gives
// 430 - 390 + 500 = 540; with 800 available and a title bar of 30 the cap is 770, so 540 stands. A
// page that isn't a filled scroll area gives the present height, and both callers then leave the
// height alone.
int QelSettingsView::fittingWindowHeight() const {
  const QWidget* frame = window();
  const auto* page = qobject_cast<const QScrollArea*>(tabs_->currentWidget());
  if (!page || !page->widget() || !page->parentWidget()) return frame->height();
  // Measured on the tabs' stack, which stays shown: a tab that was hidden until now may still
  // have the size it had then.
  const QWidget* stack = page->parentWidget();
  // The rows' height at the width they get beside a scroll bar: a bar that shows keeps itself
  // (the narrower rows need more height), so the height must do with or without it.
  const QWidget* canvas = page->widget();
  const int frames = 2 * page->frameWidth();
  const int width = stack->width() - frames - page->verticalScrollBar()->sizeHint().width();
  // Wrapped captions get taller as the page gets narrower, so the height is asked for at this
  // width; the size hint serves content whose height doesn't depend on its width.
  const int rows = canvas->hasHeightForWidth() ? canvas->heightForWidth(width) : canvas->sizeHint().height();
  int height = frame->height() - stack->height() + rows + frames;
  if (const QScreen* screen = frame->screen()) {
    // Room for the window's title bar, which the window manager adds above the frame.
    const int titleBar = frame->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    height = std::min(height, screen->availableGeometry().height() - titleBar);
  }
  return height;
}

// Order matters here: the minimum comes first, then the tab's opening size, then the layouts run,
// and only then is the height measured and raised if the rows need more. The opening size can make
// the window smaller than it was, for instance when going from History (560) back to General
// (430).
void QelSettingsView::fitWindowToTab() {
  QWidget* frame = window();
  const QSize ideal = tabs_->currentIndex() == 0 ? kGeneralSize : kHistorySize;
  if (frame == this) {
    resize(ideal);
    return;
  }
  frame->setMinimumSize(kMinimumSize);
  QelWindowPlacement::boundMinimum(*frame);
  QelWindowPlacement::resizeWithin(*frame, qelOpeningSize(*frame, ideal));
  // The new width lays the rows out again before their height is judged.
  if (frame->layout()) frame->layout()->activate();
  // Layout requests are posted events; delivering them now, for every widget, gives the stack its
  // new size. Otherwise fittingWindowHeight() would measure the rows at the old width.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // Past the screen's room the tab scrolls instead.
  QelWindowPlacement::resizeWithin(*frame, QSize(frame->width(), std::max(frame->height(), fittingWindowHeight())));
}

// Only makes the window taller, so a height the user chose is kept while the rows still fit. A
// window not yet visible is skipped, since showEvent() sizes it on its first show.
void QelSettingsView::growWindowToTab() {
  QWidget* frame = window();
  if (frame == this || !frame->isVisible()) return;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  if (const int height = fittingWindowHeight(); height > frame->height())
    QelWindowPlacement::resizeWithin(*frame, QSize(frame->width(), height));
}

// An empty string counts as missing. "2.1" with "57" gives "2.1 (57)", "2.1" with "2.1" gives
// "2.1", and a missing version with "57" gives "— (57)".
QString QelSettingsView::versionText(const std::optional<QString>& shortVersion, const std::optional<QString>& build) {
  const QString version = shortVersion && !shortVersion->isEmpty() ? *shortVersion : QStringLiteral("\u2014");
  if (build && !build->isEmpty() && *build != version) return version + QStringLiteral(" (") + *build + QLatin1Char(')');
  return version;
}

// Tries the change, then shows what really holds: the state is read again after success and
// failure alike, and the switch is set from it, so a switch whose change failed returns to the
// true state. Does nothing without a login item.
void QelSettingsView::setOpenAtLogin(bool on) {
  QelLoginItem* item = history_.loginItem();
  if (!item) return;
  try {
    item->setEnabled(on);
    if (history_.loginItemError()) history_.setLoginItemError(std::nullopt);
  } catch (const QelLoginItemError& error) {
    history_.setLoginItemError(error.localizedDescription());
  }
  history_.refreshLoginItemState();
  // Read from the member after the refresh: the signals sent above may have rebuilt the tab, which
  // replaces the switch or leaves the pointer null. Waiting for approval counts as on, as in
  // rebuildGeneral().
  if (openAtLogin_) {
    const auto state = history_.loginItemState();
    openAtLogin_->setOn(state == QelLoginItemState::on || state == QelLoginItemState::needsApproval);
  }
}

// Builds the whole page first and hands it to general_ in one go at the end. Each switch gets its
// value before its signal is connected, so building the page writes nothing back to the settings.
void QelSettingsView::rebuildGeneral() {
  using namespace settings_view_detail;
  openAtLogin_ = nullptr;
  QVBoxLayout* blocks = nullptr;
  QWidget* content = QelPageColumn::makeContent(22, &blocks);

  // Startup: only where there is an autostart entry to keep.
  const QelLoginItemState state = history_.loginItemState();
  if (history_.loginItem() && state != QelLoginItemState::unavailable) {
    std::vector<QWidget*> rows;
    openAtLogin_ = QelForm::toggle(tr("Open at Login"),
                                   state == QelLoginItemState::on || state == QelLoginItemState::needsApproval);
    connect(openAtLogin_, &QAbstractButton::toggled, this, &QelSettingsView::setOpenAtLogin);
    rows.push_back(QelForm::row(tr("Open at Login"), openAtLogin_));
    if (state == QelLoginItemState::needsApproval) {
      auto* open = new QPushButton(tr("Open Autostart Settings"));
      open->setObjectName(QStringLiteral("openLoginItems"));
      open->setFlat(true);
      connect(open, &QPushButton::clicked, this, [this] {
        if (QelLoginItem* item = history_.loginItem()) item->openSystemSettings();
      });
      rows.push_back(QelForm::labelRow(caption(tr("Allow Tolvane in your desktop's Autostart settings to open it at login."),
                                      QelSettingsFonts::secondary(palette())),
                              open));
    }
    if (const auto error = history_.loginItemError()) {
      auto* line = caption(tr("Open at Login couldn't be changed: %1").arg(*error),
                           QelTheme::warningTint.resolved(palette()));
      line->setObjectName(QStringLiteral("loginItemError"));
      auto* row = new QWidget;
      auto* rowLayout = new QHBoxLayout(row);
      rowLayout->setContentsMargins(QelForm::kHorizontalInset, QelForm::kVerticalInset, QelForm::kHorizontalInset,
                                    QelForm::kVerticalInset);
      line->setParent(row);
      rowLayout->addWidget(line);
      rows.push_back(row);
    }
    auto* startup = QelForm::section(
        tr("Startup"), tr("Opens Tolvane when you log in, so after a restart it carries on recording History by itself."),
        rows);
    startup->setObjectName(QStringLiteral("startup"));
    blocks->addWidget(startup);
  }

  // Internet sources on metered networks.
  hotspot_ = QelForm::toggle(tr("Use Metered Connections"), world_.setting(QelWorldSettings::Key::useCellularForInternet));
  connect(hotspot_, &QAbstractButton::toggled, this, [this](bool on) { world_.setUseCellularForInternet(on); });
  auto* hotspotLabel = new QelSettingsLabel(tr("Use Metered Connections"), "antenna.radiowaves.left.and.right",
                                            QelTheme::goodTint.resolved(palette()));
  auto* internet = QelForm::section(
      tr("Internet Sources"),
      QStringLiteral("Lets internet sources use a connection the system marks as metered, such as a phone's hotspot "
                     "or another network that costs, and ask less often there. Your receiver doesn't use the internet "
                     "at all."),
      {QelForm::labelRow(hotspotLabel, hotspot_)});
  internet->setObjectName(QStringLiteral("internetSources"));
  blocks->addWidget(internet);

  // Updates.
  automaticChecks_ = QelForm::toggle(tr("Check for Updates Automatically"), updater_.automaticallyChecks());
  automaticChecks_->setEnabled(!updater_.startupError());
  // The wish is written, the updater refreshed, and the switch then set to what the updater
  // reports, which may differ from what was clicked. The switch is reached through the member, as
  // a rebuild may have put a new one there meanwhile.
  connect(automaticChecks_, &QAbstractButton::toggled, this, [this](bool on) {
    updater_.setAutomaticallyChecks(on);
    updater_.refresh();
    automaticChecks_->setOn(updater_.automaticallyChecks());
  });
  checkNow_ = new QPushButton(tr("Check Now\u2026"));
  checkNow_->setObjectName(QStringLiteral("checkNow"));
  // After a failed start it stays enabled, so the alert can tell why.
  checkNow_->setEnabled(updater_.canCheckForUpdates() || updater_.startupError());
  connect(checkNow_, &QPushButton::clicked, this, [this] { updater_.checkNow(); });
  auto* updates = QelForm::section(tr("Updates"), std::nullopt,
                                   {QelForm::row(tr("Check for Updates Automatically"), automaticChecks_),
                                    QelForm::row(tr("Check for Updates"), checkNow_)});
  updates->setObjectName(QStringLiteral("updates"));
  blocks->addWidget(updates);

  // About.
  const QString shortVersion = environment_.shortVersion ? *environment_.shortVersion : QCoreApplication::applicationVersion();
  // An environment without a version falls back to the application's; if that is empty too, the
  // row shows a dash. A missing build has no such fallback and is left out.
  auto* version = new QLabel(versionText(shortVersion.isEmpty() ? std::nullopt : std::optional(shortVersion),
                                         environment_.buildVersion));
  version->setObjectName(QStringLiteral("version"));
  version->setTextFormat(Qt::PlainText);
  version->setFont(QelTheme::subheadlineDigitsFont());
  version->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  auto* versionLabel = new QelSettingsLabel(tr("Version"), "info", QelTheme::neutralTint.resolved(palette()));
  auto* about = QelForm::section(tr("About"), std::nullopt, {QelForm::labelRow(versionLabel, version)});
  about->setObjectName(QStringLiteral("about"));
  blocks->addWidget(about);
  general_->setContent(content);
  // A row that came (Open at Login, once its state is known) may need more height.
  if (tabs_->currentIndex() == 0) QMetaObject::invokeMethod(this, [this] { growWindowToTab(); }, Qt::QueuedConnection);
}

// The queued call has the view as its context, so it is dropped if the view is destroyed before it
// runs.
void QelSettingsView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Colours are taken from the palette when rows are built: a new appearance builds them again,
  // once every widget has the new palette.
  if (event->type() == QEvent::PaletteChange)
    QMetaObject::invokeMethod(this, [this] { rebuildGeneral(); }, Qt::QueuedConnection);
}
