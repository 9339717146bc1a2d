#pragma once
// The frame that the editor sheets share: a dialog with its title as a heading over a grouped form
// that scrolls, and Cancel with Add (while adding) or Save under it. The form is built anew only
// when rows come or go (the sheet's shape() differs from the one it was built for); otherwise each
// row is brought up to date in place by the update it left with keepUpdated(), so typing is never
// disturbed, and the text field being typed in keeps its focus across a rebuild. Under the last
// section it says the problems that no row on show says itself. A new appearance builds the rows
// again, since they take their colours from the palette as they are built.
//
// A sheet calls rebuild() once at the end of its constructor, changed() after every edit of what
// it shows, and refresh() when only a state behind its rows moved.
//
// Main thread only.

#include <QtWidgets/QDialog>

#include <functional>
#include <string>
#include <vector>

class QPushButton;
class QVBoxLayout;
class QelPageColumn;

class QelFormSheet : public QDialog {
  Q_OBJECT

 public:

  // Add or Save.
  virtual void save() = 0;

 protected:
  QelFormSheet(const QString& title, const QString& objectName, bool isAdding, QWidget* parent);

  QelPageColumn* form() const { return form_; }

  // Places the sheet's body between heading and buttons: the form, or a widget that holds it.
  void setBody(QWidget* body);

  void changed();
  void rebuild();
  void refresh();
  // Brings a row of the form being built up to date after an edit; dropped at the next rebuild.
  void keepUpdated(std::function<void()> update);

  // What decides which rows exist.
  virtual std::string shape() const = 0;
  // The sections of the form, top to bottom.
  virtual void addSections(QVBoxLayout& column) = 0;
  // Whether Add or Save may be pressed now.
  virtual bool canConfirm() const = 0;
  // The problems said under the form.
  virtual std::vector<std::string> shownProblems() const = 0;

  void changeEvent(QEvent* event) override;

 private:
  void showProblems();

  QVBoxLayout* column_;
  QelPageColumn* form_;
  QPushButton* confirm_;
  QWidget* problemsHost_ = nullptr;
  std::string builtShape_;
  std::vector<std::function<void()>> updaters_;
};
