#include "nembrel/our_apps_view.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "nembrel/promo_model.h"

QelOurAppsView::QelOurAppsView(PromoModel& model, QWidget* parent)
    : QWidget(parent), model_(model), done_(new QPushButton(tr("Done"), this)) {
  setObjectName(QStringLiteral("ourAppsView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 16);
  column->setSpacing(12);

  auto* header = new QHBoxLayout;
  auto* title = new QLabel(tr("Our Apps"), this);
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

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  list_ = new QVBoxLayout(content);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(10);
  scroll->setWidget(content);
  column->addWidget(scroll, 1);

  connect(done_, &QPushButton::clicked, this, &QelOurAppsView::done);
  connect(&model_, &PromoModel::appsChanged, this, &QelOurAppsView::rebuild);
  rebuild();
}

void QelOurAppsView::rebuild() {
  while (QLayoutItem* item = list_->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  for (const PromoModel::App& app : model_.apps()) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("ourAppsRow"));
    auto* lines = new QVBoxLayout(row);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    // The names come from the maker's service: shown as plain text.
    auto* name = new QLabel(app.name, row);
    name->setTextFormat(Qt::PlainText);
    QFont font = name->font();
    font.setBold(true);
    name->setFont(font);
    lines->addWidget(name);
    if (!app.summary.isEmpty()) {
      auto* summary = new QLabel(app.summary, row);
      summary->setTextFormat(Qt::PlainText);
      summary->setWordWrap(true);
      lines->addWidget(summary);
    }
    list_->addWidget(row);
  }
  list_->addStretch();
}
