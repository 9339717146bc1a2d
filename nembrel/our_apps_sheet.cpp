#include "nembrel/our_apps_sheet.h"

#include <QtCore/QEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "nembrel/promo_model.h"
#include "ui/theme/theme.h"

namespace {

// The bundle identifier the application's client reports; none when it has none.
std::optional<QString> bundleID(const PromoModel& model) {
  const QString& id = model.client().identity.bundleID;
  return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

}  // namespace

QelOurAppsView::QelOurAppsView(PromoModel& model, QWidget* parent, OurAppsView::Options options)
    : QWidget(parent), done_(new QPushButton(tr("Done"), this)) {
  setObjectName(QStringLiteral("ourAppsView"));
  setMinimumSize(kMinimumSize);
  options.tint = QelTheme::aircraftTint.resolved(palette());
  list_ = new OurAppsView(model, bundleID(model), AppPlatform::mac, std::move(options), this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 12, 0, 0);
  column->setSpacing(4);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(20, 0, 16, 0);
  auto* title = new QLabel(OurAppsView::title(), this);
  QFont font = title->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.3);
  title->setFont(font);
  header->addWidget(title);
  header->addStretch();
  done_->setObjectName(QStringLiteral("done"));
  done_->setDefault(true);
  header->addWidget(done_);
  column->addLayout(header);
  column->addWidget(list_, 1);

  connect(done_, &QPushButton::clicked, this, &QelOurAppsView::done);
  // Return closes the sheet as "Done" does, wherever the focus is inside it.
  for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
    auto* shortcut = new QShortcut(key, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, done_, &QPushButton::click);
  }
}

void QelOurAppsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Return answers only while the focus is inside the sheet: it takes the focus as it opens, or
  // Return would do nothing until the user clicked into it.
  if (!isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
}

void QelOurAppsView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The aircraft colour follows the appearance.
  if (event->type() == QEvent::PaletteChange) list_->setTint(QelTheme::aircraftTint.resolved(palette()));
}
