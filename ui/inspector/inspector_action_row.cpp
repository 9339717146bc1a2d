/*
 * Shows a primary action button followed by a group for lookup links, in a row that wraps. Each
 * setter returns early when nothing changed; otherwise it deletes its old widgets and builds new
 * ones, so pointers to the buttons must not be kept across calls. Clicks leave as primaryTriggered
 * or as linkTriggered with the link's url.
 */
#include "ui/inspector/inspector_action_row.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>

#include "ui/controls/capsule_button.h"
#include "ui/controls/flow_layout.h"
#include "ui/controls/ink_labels.h"

QelInspectorActionRow::QelInspectorActionRow(QWidget* parent)
    : QWidget(parent),
      row_(new QelFlowLayout(8, this)),
      linkGroup_(new QWidget(this)),
      linkRow_(new QHBoxLayout(linkGroup_)) {
  // The split button's face and chevron stay side by side when the row wraps.
  linkRow_->setContentsMargins(0, 0, 0, 0);
  linkRow_->setSpacing(8);
  linkGroup_->hide();
  arrange();
}

// Empties the layout and fills it again, because a new primary button would otherwise land after
// the link group. Deleting a layout item leaves its widget alive.
void QelInspectorActionRow::arrange() {
  while (QLayoutItem* item = row_->takeAt(0)) delete item;
  if (primary_) row_->addWidget(primary_);
  row_->addWidget(linkGroup_);
}

void QelInspectorActionRow::setPrimaryAction(std::optional<QelPrimaryAction> action) {
  // The second test makes sure that the button's presence agrees with the action as well. Clearing
  // an action when there is none returns here.
  if (action == action_ && (primary_ != nullptr) == action.has_value()) return;
  action_ = std::move(action);
  // Destroying the widget also takes it out of the layout, so clearing the action needs no
  // arrange().
  delete primary_;
  primary_ = nullptr;
  if (!action_) return;
  using Prominence = QelCapsuleButtonStyle::Prominence;
  primary_ = new QelCapsuleButton(qelText(action_->title), action_->symbol,
                                  action_->isPrimary ? Prominence::primary : Prominence::secondary, this);
  primary_->setObjectName(QStringLiteral("primaryAction"));
  if (action_->helpText) primary_->setToolTip(qelPlainToolTip(qelText(*action_->helpText)));
  connect(primary_, &QAbstractButton::clicked, this, &QelInspectorActionRow::primaryTriggered);
  arrange();
}

// No links hide the group, one link gives a plain button, and two or more add a chevron button
// whose menu lists them all, the first included.
void QelInspectorActionRow::setLinks(std::vector<QelLookupLink> links) {
  if (links == links_ && (linkFace_ != nullptr) == !links.empty()) return;
  links_ = std::move(links);
  delete linkFace_;
  delete linkMenuButton_;
  delete linkMenu_;
  linkFace_ = linkMenuButton_ = nullptr;
  linkMenu_ = nullptr;
  linkGroup_->setVisible(!links_.empty());
  if (links_.empty()) return;
  using Prominence = QelCapsuleButtonStyle::Prominence;
  // A copy, which the click handler captures by value: a reference into links_ would dangle once
  // the next call replaces the vector.
  const QelLookupLink first = links_.front();
  linkFace_ = new QelCapsuleButton(qelText(first.title), "arrow.up.right.square",
                                   Prominence::secondary, linkGroup_);
  linkFace_->setObjectName(QStringLiteral("linkButton"));
  connect(linkFace_, &QAbstractButton::clicked, this, [this, first] { Q_EMIT linkTriggered(first.url); });
  linkRow_->addWidget(linkFace_);
  if (links_.size() < 2) return;
  linkFace_->setToolTip(qelPlainToolTip(QStringLiteral("Open ") + qelText(first.title)));
  linkMenu_ = new QMenu(this);
  for (const QelLookupLink& link : links_) {
    // A menu item's text would read "&" as a mnemonic: doubled, it is shown as it is.
    QAction* item = linkMenu_->addAction(qelText(link.title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    const std::string url = link.url;
    connect(item, &QAction::triggered, this, [this, url] { Q_EMIT linkTriggered(url); });
  }
  linkMenuButton_ =
      new QelCapsuleButton(QString(), "chevron.down", Prominence::secondary, linkGroup_);
  linkMenuButton_->setObjectName(QStringLiteral("linkMenuButton"));
  linkMenuButton_->setAccessibleName(tr("More Links"));
  linkMenuButton_->setToolTip(qelPlainToolTip(QStringLiteral("Open ") + qelText(first.title)));
  connect(linkMenuButton_, &QAbstractButton::clicked, this, [this] {
    // The point (0, height) is the button's lower left corner, so the menu opens directly beneath
    // it. popup() returns at once, without waiting for a choice.
    linkMenu_->popup(linkMenuButton_->mapToGlobal(QPoint(0, linkMenuButton_->height())));
  });
  linkRow_->addWidget(linkMenuButton_);
}
