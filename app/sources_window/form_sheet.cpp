/*
 * Runs a dialog whose form is thrown away and built again only when its set of rows differs, and
 * is otherwise brought up to date in place. changed() compares the subclass's shape() with the one
 * last built and goes on to rebuild() or refresh(); rebuild() gathers new row updates through
 * addSections() and then runs refresh() itself. The updates point to widgets of the current
 * content, so they are kept for one build and no longer. Until the first rebuild() there is no
 * place for problems, and showProblems() does nothing.
 */
#include "app/sources_window/form_sheet.h"

#include <QtCore/QEvent>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "app/sources_window/form_rows.h"
#include "ui/controls/focus_ring.h"
#include "ui/controls/group_box.h"
#include "ui/controls/page_column.h"
#include "ui/controls/plain_label.h"
#include "ui/theme/theme.h"

QelFormSheet::QelFormSheet(const QString& title, const QString& objectName, bool isAdding, QWidget* parent)
    : QDialog(parent), column_(new QVBoxLayout(this)), form_(new QelPageColumn(this)) {
  setWindowTitle(title);
  setObjectName(objectName);
  setMinimumSize(460, 520);

  // Room round the buttons for the focus ring, which would otherwise run over their own edges.
  constexpr int ring = QelFocusRing::kOutset;
  // If the ring took 3, the bottom margin would be 9 here plus 3 inside the button box, so the
  // buttons still sit 12 from the edge.
  column_->setContentsMargins(0, 12, 0, 12 - ring);
  column_->setSpacing(8);
  auto* heading = QelPlainLabel::make(title, QelTheme::headlineFont(), this);
  heading->setAlignment(Qt::AlignCenter);
  column_->addWidget(heading);

  auto* buttons = new QDialogButtonBox(this);
  buttons->setContentsMargins(16 - ring, ring, 16 - ring, ring);
  buttons->addButton(QDialogButtonBox::Cancel);
  confirm_ = buttons->addButton(isAdding ? tr("Add") : tr("Save"), QDialogButtonBox::AcceptRole);
  confirm_->setObjectName(QStringLiteral("confirmButton"));
  confirm_->setDefault(true);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The box's accepted signal is left unconnected: the sheet stays open until save() itself closes
  // it.
  connect(confirm_, &QPushButton::clicked, this, [this] { save(); });
  column_->addWidget(buttons);
}

void QelFormSheet::setBody(QWidget* body) { column_->insertWidget(1, body, 1); }

void QelFormSheet::changed() {
  if (shape() != builtShape_) rebuild();
  else refresh();
}

void QelFormSheet::rebuild() {
  // Read while the old content is still in place. The updates go next, since they point to its
  // widgets.
  const auto focus = QelForm::KeptFocus::of(form_);
  updaters_.clear();
  builtShape_ = shape();
  QVBoxLayout* column = nullptr;
  QWidget* content = QelPageColumn::makeContent(22, &column);
  addSections(*column);
  problemsHost_ = new QWidget;
  problemsHost_->setObjectName(QStringLiteral("problems"));
  auto* problemsLayout = new QVBoxLayout(problemsHost_);
  problemsLayout->setContentsMargins(0, 0, 0, 0);
  column->addWidget(problemsHost_);
  refresh();
  form_->setContent(content);
  focus.restoreIn(content);
}

void QelFormSheet::refresh() {
  // An update must not set off changed(): a rebuild from there would clear this vector while it is
  // being walked.
  for (const auto& update : updaters_) update();
  confirm_->setEnabled(canConfirm());
  showProblems();
}

void QelFormSheet::keepUpdated(std::function<void()> update) { updaters_.push_back(std::move(update)); }

void QelFormSheet::showProblems() {
  if (!problemsHost_) return;
  QLayout* layout = problemsHost_->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      // takeAt() hands over the layout item, not its widget, so the two are disposed of
      // separately.
      widget->deleteLater();
    }
    delete item;
  }
  const auto problems = shownProblems();
  problemsHost_->setVisible(!problems.empty());
  if (problems.empty()) return;
  std::vector<QWidget*> rows;
  for (const auto& problem : problems) rows.push_back(QelForm::problem(QString::fromStdString(problem)));
  QWidget* section = QelForm::section(std::nullopt, std::nullopt, rows);
  layout->addWidget(section);
  section->show();
}

void QelFormSheet::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // Colours are taken from the palette when rows are built: a new appearance builds them again,
  // once every widget has the new palette.
  if (event->type() == QEvent::PaletteChange)
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}
