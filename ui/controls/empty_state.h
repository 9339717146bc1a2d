#pragma once
// What a panel shows in place of an empty list: a large symbol in a faint ink over a bold title
// over a secondary description, centred and wrapping. The texts are plain (a description may
// quote the user's search).

#include <QtWidgets/QWidget>

#include <string>

class QLabel;
class QPainter;

class QelEmptyState : public QWidget {
  Q_OBJECT

 public:
  explicit QelEmptyState(QWidget* parent = nullptr);

  void present(const std::string& symbol, const QString& title, const QString& description);
  const std::string& symbol() const { return symbol_; }

 protected:
  // Paints the symbol into its square; a panel whose symbol the control library lacks draws it
  // here.
  virtual void paintSymbol(QPainter& painter, const QRectF& box, const QColor& ink) const;

 private:
  class SymbolView;

  std::string symbol_;
  SymbolView* symbolView_;
  QLabel* title_;
  QLabel* description_;
};
