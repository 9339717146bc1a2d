/*
 * Builds the About window entirely in its constructor, top to bottom in one column; the credits
 * text is set once and not refreshed afterwards.
 */
#include "app/about_dialog.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFont>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

QelAboutDialog::QelAboutDialog(const QString& credits, QWidget* parent)
    : QDialog(parent), title_(new QLabel(this)), credits_(new QPlainTextEdit(this)) {
  title_->setObjectName(QStringLiteral("titleLabel"));
  setObjectName(QStringLiteral("about"));
  setWindowTitle(tr("About Tolvane"));
  // Closing deletes the dialog, so it must be created with new, and a pointer kept to it dangles
  // after the close.
  setAttribute(Qt::WA_DeleteOnClose);

  auto* column = new QVBoxLayout(this);
  // QLabel guesses the format by default; fixing it to plain text keeps the label from rendering
  // markup.
  title_->setTextFormat(Qt::PlainText);
  title_->setText(QStringLiteral("Tolvane"));
  QFont big = title_->font();
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  title_->setFont(big);
  column->addWidget(title_, 0, Qt::AlignHCenter);

  const QString version = QCoreApplication::applicationVersion();
  if (!version.isEmpty()) {
    auto* versionLabel = new QLabel(this);
    versionLabel->setTextFormat(Qt::PlainText);
    versionLabel->setText(tr("Version %1").arg(version));
    column->addWidget(versionLabel, 0, Qt::AlignHCenter);
  }

  auto* heading = new QLabel(tr("Data credits"), this);
  heading->setTextFormat(Qt::PlainText);
  column->addWidget(heading);

  // Shipped notes are shown as they are, never interpreted as markup.
  credits_->setObjectName(QStringLiteral("credits"));
  credits_->setReadOnly(true);
  credits_->setPlainText(credits.isEmpty() ? tr("No data credits were found in this installation.") : credits);
  column->addWidget(credits_, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // The Close button has the reject role, so its click arrives as rejected(); close() then leads
  // to the deletion requested above.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  column->addWidget(buttons);
  resize(560, 420);
}
