/*
 * Presents the painted day cells to QAccessible as children of a list. child() makes the cells on
 * request and registers them, and the destructor deletes them through the same registry. A cell
 * looks up its day in the strip at each query, so new days need no update here. Positions come
 * from the strip's cellRect() and presses go to its choose().
 */
#include "ui/history/days_strip_accessible.h"

#include <QtCore/QPointer>
#include <QtGui/QAccessible>
#include <QtWidgets/QWidget>

#include "ui/controls/accessible_factory.h"
#include "ui/history/days_strip.h"

// Holds an index, not a day: after setDays() the same cell stands for whichever day is now at that
// position.
class QelDaysStripAccessible::Cell : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  Cell(QelHistoryDaysStrip* strip, size_t index) : strip_(strip), index_(index) {}

  // False once the strip is gone or its list has become too short for the index. The cell is kept,
  // and turns valid again if the list grows.
  bool isValid() const override { return strip_ && index_ < strip_->days().size(); }
  // No QObject stands behind a cell, which is why child() registers its interface by hand.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return strip_ ? strip_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(strip_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QString text(QAccessible::Text kind) const override {
    if (!isValid()) return {};
    const QelHistoryDay& day = strip_->days()[index_];
    if (kind == QAccessible::Name) return QelHistoryDaysStrip::accessibleLabel(day, strip_->now());
    if (kind == QAccessible::Value) return QelHistoryDaysStrip::accessibleValue(day);
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect cell = strip_->cellRect(index_);
    // cellRect() is in the strip's coordinates, while QAccessible works in screen coordinates.
    return QRect(strip_->mapToGlobal(cell.topLeft()), cell.size());
  }
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.invisible = !isValid() || !strip_->isVisible();
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast picks the action base within the object; a plain `this` would pass the wrong
    // address through the void pointer.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction() && isValid()) strip_->choose(index_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  size_t index() const { return index_; }

 private:
  QPointer<QelHistoryDaysStrip> strip_;
  size_t index_;
};

QelDaysStripAccessible::QelDaysStripAccessible(QelHistoryDaysStrip* strip)
    : QAccessibleWidget(strip, QAccessible::List, QStringLiteral("Recorded days")) {}

QelDaysStripAccessible::~QelDaysStripAccessible() {
  // Deleting by id frees the cell and also removes its entry from the registry.
  for (Cell* cell : cells_) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cell));
}

void QelDaysStripAccessible::install() {
  qelInstallAccessibleInterface<QelHistoryDaysStrip, QelDaysStripAccessible>();
}

QelHistoryDaysStrip* QelDaysStripAccessible::strip() const { return static_cast<QelHistoryDaysStrip*>(widget()); }

int QelDaysStripAccessible::childCount() const { return int(strip()->days().size()); }

QAccessibleInterface* QelDaysStripAccessible::child(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  // Fills the cache up to the index, so that a cell's place in cells_ equals its own index:
  // child(5) on an empty cache makes six cells.
  while (cells_.size() <= size_t(index)) {
    auto* cell = new Cell(strip(), cells_.size());
    QAccessible::registerAccessibleInterface(cell);
    cells_.push_back(cell);
  }
  return cells_[size_t(index)];
}

int QelDaysStripAccessible::indexOfChild(const QAccessibleInterface* child) const {
  for (size_t i = 0; i < cells_.size(); ++i)
    if (cells_[i] == child) return cells_[i]->isValid() ? int(i) : -1;
  return -1;
}

QAccessibleInterface* QelDaysStripAccessible::childAt(int x, int y) const {
  // The point arrives in screen coordinates and has to be mapped before it is compared with the
  // cells.
  const QPoint local = strip()->mapFromGlobal(QPoint(x, y));
  for (int i = 0; i < childCount(); ++i)
    if (strip()->cellRect(size_t(i)).contains(local)) return child(i);
  return nullptr;
}
