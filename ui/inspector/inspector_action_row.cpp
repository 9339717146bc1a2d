#include "ui/inspector/inspector_action_row.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>

#include "ui/controls/capsule_button.h"
#include "ui/inspector/inspector_widgets.h"

QelInspectorActionRow::QelInspectorActionRow(QWidget* parent) : QWidget(parent), row_(new QHBoxLayout(this)) {
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(8);
  row_->addStretch(1);
}

void QelInspectorActionRow::setPrimaryAction(std::optional<QelPrimaryAction> action) {
  if (action == action_ && (primary_ != nullptr) == action.has_value()) return;
  action_ = std::move(action);
  delete primary_;
  primary_ = nullptr;
  if (!action_) return;
  using Prominence = QelCapsuleButtonStyle::Prominence;
  primary_ = new QelCapsuleButton(qelText(action_->title), action_->symbol,
                                  action_->isPrimary ? Prominence::primary : Prominence::secondary, this);
  primary_->setObjectName(QStringLiteral("primaryAction"));
  if (action_->helpText) primary_->setToolTip(qelPlainToolTip(qelText(*action_->helpText)));
  connect(primary_, &QAbstractButton::clicked, this, &QelInspectorActionRow::primaryTriggered);
  row_->insertWidget(0, primary_);
}

void QelInspectorActionRow::setLinks(std::vector<QelLookupLink> links) {
  if (links == links_ && (linkFace_ != nullptr) == !links.empty()) return;
  links_ = std::move(links);
  delete linkFace_;
  delete linkMenuButton_;
  delete linkMenu_;
  linkFace_ = linkMenuButton_ = nullptr;
  linkMenu_ = nullptr;
  if (links_.empty()) return;
  using Prominence = QelCapsuleButtonStyle::Prominence;
  const int at = primary_ ? 1 : 0;
  const QelLookupLink first = links_.front();
  linkFace_ = new QelCapsuleButton(qelText(first.title), "arrow.up.right.square", Prominence::secondary, this);
  linkFace_->setObjectName(QStringLiteral("linkButton"));
  connect(linkFace_, &QAbstractButton::clicked, this, [this, first] { Q_EMIT linkTriggered(first.url); });
  row_->insertWidget(at, linkFace_);
  if (links_.size() < 2) return;
  linkFace_->setToolTip(qelPlainToolTip(QStringLiteral("Open ") + qelText(first.title)));
  linkMenu_ = new QMenu(this);
  for (const QelLookupLink& link : links_) {
    // A menu item's text would read "&" as a mnemonic: doubled, it is shown as it is.
    QAction* item = linkMenu_->addAction(qelText(link.title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    const std::string url = link.url;
    connect(item, &QAction::triggered, this, [this, url] { Q_EMIT linkTriggered(url); });
  }
  linkMenuButton_ = new QelCapsuleButton(QString(), "chevron.down", Prominence::secondary, this);
  linkMenuButton_->setObjectName(QStringLiteral("linkMenuButton"));
  linkMenuButton_->setAccessibleName(tr("More Links"));
  linkMenuButton_->setToolTip(qelPlainToolTip(QStringLiteral("Open ") + qelText(first.title)));
  connect(linkMenuButton_, &QAbstractButton::clicked, this, [this] {
    linkMenu_->popup(linkMenuButton_->mapToGlobal(QPoint(0, linkMenuButton_->height())));
  });
  row_->insertWidget(at + 1, linkMenuButton_);
}
