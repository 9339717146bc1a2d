#pragma once
// What the Weather panel shows in place of a list: a large symbol, a title and a description,
// centred ("No FIS-B Yet", "None Now", "No Matches"). The query in a description is the user's
// text and stays plain.

#include <QtWidgets/QWidget>

#include <string>

class QLabel;

class QelWeatherEmptyState : public QWidget {
  Q_OBJECT

 public:
  explicit QelWeatherEmptyState(QWidget* parent = nullptr);

  void present(const std::string& symbol, const QString& title, const QString& description);
  const std::string& symbol() const { return symbol_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* descriptionLabel() const { return description_; }

 private:
  class SymbolView;

  std::string symbol_;
  SymbolView* symbolView_;
  QLabel* title_;
  QLabel* description_;
};
