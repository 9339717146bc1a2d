/*
 * Lays out a title, an optional subtitle and a close button in one row. A click on the button is
 * only passed on as closeRequested, so the owner has to connect that signal and do the closing.
 */
#include "ui/controls/panel_header.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "ui/controls/close_button.h"
#include "ui/theme/theme.h"

QelPanelHeader::QelPanelHeader(const QString& title, std::optional<QString> subtitle, QWidget* parent)
    : QWidget(parent), title_(new QLabel(title, this)), close_(new QelCloseButton(this)) {
  close_->setObjectName(QStringLiteral("closeButton"));
  title_->setObjectName(QStringLiteral("titleLabel"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_->setTextFormat(Qt::PlainText);
  title_->setFont(QelTheme::titleFont());
  texts->addWidget(title_);
  // An empty but present subtitle still gets its label; only an absent one leaves subtitle_ null.
  if (subtitle) {
    subtitle_ = new QLabel(*subtitle, this);
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setFont(QelTheme::subheadlineDigitsFont());
    subtitle_->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(subtitle_);
  }
  row->addLayout(texts);
  row->addSpacing(8);
  // The stretch takes the spare width and holds the button at the right edge; the 8 before it is
  // the least gap.
  row->addStretch(1);
  row->addWidget(close_, 0, Qt::AlignTop);
  connect(close_, &QelCloseButton::clicked, this, &QelPanelHeader::closeRequested);
}
