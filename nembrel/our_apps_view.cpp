/*
 * Builds a stack of two pages that mirrors the promotion model: a scrolling grid of cards, or a
 * centred symbol with text. The model's change signals all end in refreshView, which picks the
 * page with shown() and has rebuildGrid make new cards only when their content differs. Showing
 * the widget, the refresh key and the Try Again button just call the model's refresh, so its
 * results come back through those same signals. A card's action runs the other way, through
 * perform, to the link opener or to setShownCode, which keeps at most one QR code sheet up.
 */
#include "nembrel/our_apps_view.h"

#include <QtGui/QDesktopServices>
#include <QtGui/QKeySequence>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QShortcut>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "nembrel/promo_model.h"
#include "nembrel/pulse.h"
#include "nembrel/secondary_text.h"

namespace {

// Cards in as many columns of at least kMinimumCardWidth as the width allows, all rows as high as
// their tallest card.
class AdaptiveGrid : public QWidget {
 public:
  explicit AdaptiveGrid(QWidget* parent) : QWidget(parent), layout_(new QGridLayout(this)) {
    layout_->setContentsMargins(OurAppsView::kSideInset, OurAppsView::kTopBottomInset, OurAppsView::kSideInset,
                                OurAppsView::kTopBottomInset);
    layout_->setHorizontalSpacing(OurAppsView::kGridSpacing);
    layout_->setVerticalSpacing(OurAppsView::kGridSpacing);
    layout_->setAlignment(Qt::AlignTop);
  }

  void setCards(std::vector<QWidget*> cards) {
    for (QWidget* card : cards_) card->deleteLater();
    cards_ = std::move(cards);
    // Zero is no possible result of columnCount, so place() cannot take its early return and lays
    // the new cards out even when the width is unchanged.
    columns_ = 0;
    place();
  }
  const std::vector<QWidget*>& cards() const { return cards_; }
  int columns() const { return columns_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    place();
  }

 private:
  void place() {
    const int columns = OurAppsView::columnCount(width());
    if (columns == columns_) return;
    columns_ = columns;
    for (QWidget* card : cards_) layout_->removeWidget(card);
    // QGridLayout does not drop a column once it was used: going from three columns to two would
    // leave the third with its stretch, taking a share of the width while empty. So all stretches
    // are cleared before the used columns get theirs.
    for (int c = 0; c < layout_->columnCount(); ++c) layout_->setColumnStretch(c, 0);
    // Cards fill row by row: with two columns, index 3 goes to row 3 / 2 = 1, column 3 % 2 = 1.
    for (size_t i = 0; i < cards_.size(); ++i) layout_->addWidget(cards_[i], int(i) / columns, int(i) % columns);
    for (int c = 0; c < columns; ++c) layout_->setColumnStretch(c, 1);
  }

  QGridLayout* layout_;
  std::vector<QWidget*> cards_;
  int columns_ = 0;
};

// The state's symbol, drawn: a grid of four squares, or a wireless fan with an exclamation mark.
class StateSymbol : public QWidget {
 public:
  explicit StateSymbol(QWidget* parent) : QWidget(parent) { setFixedSize(56, 56); }
  void setName(const QString& name) {
    name_ = name;
    update();
  }
  const QString& name() const { return name_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = palette().color(QPalette::WindowText);
    ink.setAlphaF(0.45);
    painter.setPen(QPen(ink, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // The squares start at 6 and 30 and are 20 wide, so they span 6 to 50, centred in the 56-pixel
    // widget. Any other name falls through to the fan.
    if (name_ == QLatin1String("square.grid.2x2")) {
      for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column)
          painter.drawRoundedRect(QRectF(6 + column * 24, 6 + row * 24, 20, 20), 5, 5);
      return;
    }
    // Three arcs over a dot, an exclamation mark beside them.
    const QPointF base(24, 44);
    // drawArc counts in sixteenths of a degree: each arc starts at 45 degrees and spans 90, the
    // upper quarter of circles with radii 11, 22 and 33 around the dot.
    for (int ring = 1; ring <= 3; ++ring) {
      const double r = ring * 11.0;
      painter.drawArc(QRectF(base.x() - r, base.y() - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
    }
    painter.setBrush(ink);
    painter.drawEllipse(base, 2.0, 2.0);
    painter.drawLine(QPointF(50, 16), QPointF(50, 36));
    painter.drawPoint(QPointF(50, 45));
  }

 private:
  QString name_;
};

}  // namespace

OurAppsView::OurAppsView(PromoModel& model, std::optional<QString> thisBundleID, AppPlatform platform,
                         Options options, QWidget* parent)
    : QWidget(parent),
      model_(model),
      thisBundleID_(std::move(thisBundleID)),
      platform_(platform),
      options_(std::move(options)),
      pages_(new QStackedWidget(this)),
      scroll_(new QScrollArea(pages_)),
      stateView_(new QWidget(pages_)),
      stateSymbol_(new StateSymbol(stateView_)),
      stateTitle_(new QLabel(stateView_)),
      stateDescription_(new QLabel(stateView_)),
      tryAgain_(new QPushButton(tr("Try Again"), stateView_)) {
  tryAgain_->setObjectName(QStringLiteral("tryAgainButton"));
  stateDescription_->setObjectName(QStringLiteral("stateDescription"));
  stateTitle_->setObjectName(QStringLiteral("stateTitle"));
  scroll_->setObjectName(QStringLiteral("scrollArea"));
  setObjectName(QStringLiteral("ourAppsList"));
  setWindowTitle(title());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(pages_);

  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->setWidget(new AdaptiveGrid(scroll_));
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->widget()->setAutoFillBackground(false);
  pages_->addWidget(scroll_);

  auto* state = new QVBoxLayout(stateView_);
  state->setContentsMargins(32, 32, 32, 32);
  state->setSpacing(10);
  state->addStretch();
  state->addWidget(stateSymbol_, 0, Qt::AlignHCenter);
  QFont titleFont = stateTitle_->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 20.0 / 13.0);
  titleFont.setWeight(QFont::Bold);
  stateTitle_->setFont(titleFont);
  stateTitle_->setAlignment(Qt::AlignCenter);
  state->addWidget(stateTitle_);
  stateDescription_->setAlignment(Qt::AlignCenter);
  stateDescription_->setWordWrap(true);
  qelApplySecondaryText(*stateDescription_, palette());
  state->addWidget(stateDescription_);
  state->addSpacing(6);
  state->addWidget(tryAgain_, 0, Qt::AlignHCenter);
  state->addStretch();
  pages_->addWidget(stateView_);
  connect(tryAgain_, &QPushButton::clicked, this, [this] { model_.refresh(); });

  // The desktop's refresh key stands for pulling the list down.
  auto* refresh = new QShortcut(QKeySequence::Refresh, this);
  // Limits the key to times when the focus is in this list or one of its children, so other parts
  // of the same window can use it for themselves.
  refresh->setContext(Qt::WidgetWithChildrenShortcut);
  connect(refresh, &QShortcut::activated, this, [this] { model_.refresh(); });

  for (auto signal : {&PromoModel::appsChanged, &PromoModel::isLoadingChanged, &PromoModel::loadedAtChanged,
                      &PromoModel::loadFailedChanged})
    connect(&model_, signal, this, &OurAppsView::refreshView);
  // The signals tell of changes only, so a list the model already took from its cache would not
  // appear without this first call.
  refreshView();
}

OurAppsView::~OurAppsView() = default;

QString OurAppsView::title() { return tr("Our Apps"); }

OurAppsView::Shown OurAppsView::shownFor(bool hasVisibleApps, bool isLoading, bool loadedAtSet, bool loadFailed) {
  if (hasVisibleApps) return Shown::appGrid;
  // Nothing loaded and nothing failed yet counts as loading, so the empty state does not flash up
  // before the first refresh. A running load also hides an earlier failure, which brings the
  // placeholders back after Try Again.
  if (isLoading || (!loadedAtSet && !loadFailed)) return Shown::loadingGrid;
  return loadFailed ? Shown::unavailable : Shown::empty;
}

OurAppsView::Shown OurAppsView::shown() const {
  return shownFor(!model_.visibleApps().empty(), model_.isLoading(), model_.loadedAt().has_value(),
                  model_.loadFailed());
}

int OurAppsView::columnCount(int width) {
  // Each column needs a card and a gap, except the last, so one gap is added before dividing. Two
  // columns need 2 * 300 + 16 + 2 * 20 = 656: (616 + 16) / 316 = 2, while 655 gives 1. The lower
  // bound keeps one column at narrower or zero widths, which place() needs as a divisor.
  const int available = width - 2 * kSideInset;
  return std::max(1, (available + kGridSpacing) / (kMinimumCardWidth + kGridSpacing));
}

PromotedApp OurAppsView::placeholderApp(int index) {
  return PromotedApp{QStringLiteral("placeholder-%1").arg(index),
                     QString(),
                     QStringLiteral("Placeholder app"),
                     QStringLiteral("A short description of the app, about as long as the real ones are."),
                     {QStringLiteral("ios"), QStringLiteral("ipados"), QStringLiteral("macos")},
                     {}, {}, {}, {}, {}, {}, {}, {}, {}};
}

std::vector<OurAppAction> OurAppsView::placeholderActions() {
  // Two actions give a placeholder card buttons like a real one. rebuildGrid hands these rows an
  // empty handler and disables their grid, so the links are not followed.
  return {OurAppAction{.destination = OurAppDestination::appStore,
                       .kind = OurAppAction::Kind::open,
                       .link = QUrl(QStringLiteral("https://apps.apple.com/"))},
          OurAppAction{.destination = OurAppDestination::website,
                       .kind = OurAppAction::Kind::open,
                       .link = QUrl(QStringLiteral("https://vomri.com/"))}};
}

void OurAppsView::refreshView() {
  const std::vector<PromotedApp> apps = model_.visibleApps();
  const Shown now = shown();
  if (now == Shown::appGrid || now == Shown::loadingGrid) {
    rebuildGrid(now == Shown::loadingGrid, apps);
    pages_->setCurrentWidget(scroll_);
    return;
  }
  // Empties the grid behind the state page, so that rows() reports no cards and no placeholder
  // grid stays behind it.
  rebuildGrid(false, {});
  auto* symbol = static_cast<StateSymbol*>(stateSymbol_);
  if (now == Shown::empty) {
    symbol->setName(QStringLiteral("square.grid.2x2"));
    stateTitle_->setText(tr("No Apps to Show"));
    stateDescription_->setText(tr("Check back soon."));
    tryAgain_->hide();
  } else {
    symbol->setName(QStringLiteral("wifi.exclamationmark"));
    stateTitle_->setText(tr("Our Apps Unavailable"));
    stateDescription_->setText(tr("The list could not be loaded. Check your connection and try again."));
    tryAgain_->show();
  }
  pages_->setCurrentWidget(stateView_);
}

void OurAppsView::rebuildGrid(bool placeholders, const std::vector<PromotedApp>& apps) {
  // An unchanged list keeps its cards, and with them the scroll position: while a refresh runs
  // over visible apps, the loading signals end here. gridPlaceholders_ is unset at first and
  // equals neither true nor false, so the first call builds a grid even for an empty list.
  if (gridPlaceholders_ == placeholders && gridApps_ == apps) return;
  gridPlaceholders_ = placeholders;
  gridApps_ = apps;
  // A new grid each time: the placeholders' effect and disabled state go with the old one.
  auto* grid = new AdaptiveGrid(scroll_);
  std::vector<QWidget*> cards;
  const OurAppRow::Look look{options_.tint, placeholders, options_.icons};
  if (placeholders) {
    for (int i = 0; i < kPlaceholderCount; ++i)
      cards.push_back(new OurAppRow(placeholderApp(i), false, placeholderActions(), {}, look, grid));
    grid->setEnabled(false);
    grid->setAccessibleName(tr("Loading Our Apps"));
    Pulse::apply(*grid);
  } else {
    for (const PromotedApp& app : apps) {
      const bool isThisApp = app.matchesBundleID(thisBundleID_);
      // The handler holds a copy of the app: `app` refers into the caller's vector, which is gone
      // once refreshView returns, before a button can be clicked.
      cards.push_back(new OurAppRow(
          app, isThisApp, OurApps::actions(app, platform_, thisBundleID_),
          [this, app](const OurAppAction& action) { perform(action, app); }, look, grid));
    }
  }
  grid->setCards(std::move(cards));
  grid->setAutoFillBackground(false);
  // setWidget deletes the grid it replaces at once. Taking the old one out first and deleting it
  // from the event loop keeps a card alive whose event is still being handled.
  if (QWidget* old = scroll_->takeWidget()) old->deleteLater();
  scroll_->setWidget(grid);
}

std::vector<OurAppRow*> OurAppsView::rows() const {
  std::vector<OurAppRow*> rows;
  if (auto* grid = dynamic_cast<AdaptiveGrid*>(scroll_->widget()))
    for (QWidget* card : grid->cards()) rows.push_back(static_cast<OurAppRow*>(card));
  return rows;
}

int OurAppsView::columns() const {
  auto* grid = dynamic_cast<AdaptiveGrid*>(scroll_->widget());
  return grid ? grid->columns() : 0;
}

QWidget* OurAppsView::grid() const { return scroll_->widget(); }

QString OurAppsView::stateSymbol() const { return static_cast<StateSymbol*>(stateSymbol_)->name(); }

void OurAppsView::setTint(const QColor& tint) {
  // Kept in the options for cards built later; the present ones are tinted directly, because
  // rebuildGrid does not compare the tint and would see no change.
  options_.tint = tint;
  for (OurAppRow* row : rows()) row->setTint(tint);
}

void OurAppsView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) qelApplySecondaryText(*stateDescription_, palette());
}

void OurAppsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  model_.refresh();
}

bool OurAppsView::open(const QUrl& url) {
  // The service supplies these links: only https and the store's own schemes leave the app.
  if (!isOpenableLink(url)) return false;
  if (options_.openURL) return options_.openURL(url);
  return QDesktopServices::openUrl(url);
}

void OurAppsView::perform(const OurAppAction& action, const PromotedApp& app) {
  const auto showCode = [&] { setShownCode(ShownCode{app.name, action.destination, action.code, action.url}); };
  switch (action.kind) {
    case OurAppAction::Kind::storeSheet:
      // No store sheet on this platform: the fallback link opens at once.
      model_.recordTap(app, action.destination);
      open(action.link);
      break;
    case OurAppAction::Kind::open:
      // Counted before opening and once only, whether the link, the fallback or neither opens.
      model_.recordTap(app, action.destination);
      if (!open(action.link) && action.fallback) open(*action.fallback);
      break;
    case OurAppAction::Kind::openOrShowCode:
      // Here the tap counts only after the link did open; showing the code instead records
      // nothing, as in the qrCode case.
      if (open(action.link))
        model_.recordTap(app, action.destination);
      else
        showCode();
      break;
    case OurAppAction::Kind::qrCode: showCode(); break;
  }
}

void OurAppsView::setShownCode(std::optional<ShownCode> code) {
  // A sheet with another id, or any sheet when `code` is none, is taken down first. It is
  // disconnected before close(), since closing emits finished and the handler below would take
  // that for a dismissal by the user.
  if (sheet_ && (!code || code->id() != sheet_->code().id())) {
    QRCodeSheet* old = std::exchange(sheet_, nullptr);
    old->disconnect(this);
    old->close();
    old->deleteLater();
  }
  shownCode_ = std::move(code);
  if (!shownCode_) return;
  // A sheet that is still up here has the same id, so only its content is renewed and the window
  // stays open.
  if (sheet_) {
    sheet_->setCode(*shownCode_);
    return;
  }
  sheet_ = new QRCodeSheet(*shownCode_, kCodeSide, this);
  sheet_->setWindowModality(Qt::WindowModal);
  // The sheet is still emitting its signal when this runs, so it is deleted later, from the event
  // loop. With both members cleared, the same code can be shown again in a new sheet.
  connect(sheet_, &QDialog::finished, this, [this] {
    // Dismissing the sheet clears the state.
    if (QRCodeSheet* done = std::exchange(sheet_, nullptr)) done->deleteLater();
    shownCode_.reset();
  });
  sheet_->open();
}

// An empty bundle ID in the client's identity is passed on as none, so that no card is taken for
// the running application.
OtherAppsView::OtherAppsView(PromoModel& model, QWidget* parent)
    : OurAppsView(model,
                  model.client().identity.bundleID.isEmpty() ? std::nullopt
                                                             : std::optional<QString>(model.client().identity.bundleID),
                  AppPlatform::mac, {}, parent) {}

// The action list is empty, so the handler has nothing to do. The card is built as another app's,
// whatever its bundle ID.
OtherAppRow::OtherAppRow(PromotedApp app, QWidget* parent)
    : OurAppRow(std::move(app), false, {}, [](const OurAppAction&) {}, {}, parent) {}
