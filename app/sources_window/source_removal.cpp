/*
 * Builds the wording and ids of a removal and shows them in a window-modal message box that
 * deletes itself when closed. Its destructive button removes the sources first and then calls
 * onRemoved, while dismissed hangs on the box finishing, whichever button was used.
 */
#include "app/sources_window/source_removal.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include "world/world.h"

QelSourceRemoval QelSourceRemoval::forReceiver(const QelReceiver& receiver) {
  QelSourceRemoval removal{"Remove " + receiver.name + "?", "Remove Receiver", {}};
  for (const auto& config : receiver.configs) removal.ids.push_back(config.id);
  return removal;
}

QelSourceRemoval QelSourceRemoval::forInternetSource(const QelNetworkConfig& config) {
  return {"Remove " + config.name + "?", "Remove Source", {config.id}};
}

// The text is set first because Qt makes the informative label only then; the label is reached by
// Qt's internal object name, and if that finds nothing the format stays Qt's default.
void qelSetPlainInformativeText(QMessageBox& box, const QString& text) {
  box.setInformativeText(text);
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
    label->setTextFormat(Qt::PlainText);
}

QMessageBox* qelShowSourceRemovalConfirmation(QWidget* parent, const QelSourceRemoval& removal, QelWorld& world,
                                              std::function<void()> onRemoved, std::function<void()> dismissed) {
  auto* box = new QMessageBox(parent);
  box->setObjectName(QStringLiteral("removalConfirmation"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  box->setIcon(QMessageBox::Warning);
  box->setTextFormat(Qt::PlainText);
  box->setWindowTitle(QString::fromStdString(removal.title));
  box->setText(QString::fromStdString(removal.title));
  qelSetPlainInformativeText(*box, QObject::tr(QelSourceRemoval::kMessage));
  QPushButton* remove = box->addButton(QString::fromStdString(removal.action), QMessageBox::DestructiveRole);
  box->addButton(QMessageBox::Cancel);
  box->setDefaultButton(QMessageBox::Cancel);
  // The world is held weakly: if it is gone when the button is clicked, nothing is removed and
  // onRemoved is not called.
  QPointer<QelWorld> guarded(&world);
  QObject::connect(remove, &QPushButton::clicked, box, [guarded, ids = removal.ids, onRemoved] {
    if (!guarded) return;
    guarded->sourceEdits().removeSources(ids);
    if (onRemoved) onRemoved();
  });
  QObject::connect(box, &QMessageBox::finished, box, [dismissed] {
    if (dismissed) dismissed();
  });
  box->open();
  return box;
}
