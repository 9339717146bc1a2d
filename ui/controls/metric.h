#pragma once
// A labelled value: the title in small upper-case letters, the value (or an em dash when there is
// none) and an optional detail line. It asks for the width of its whole title and value (its size
// hint) and can do with the value shrunk to 80 % (its minimum); narrower still, the value and a
// title wider than the cell are cut.

#include <QtWidgets/QWidget>

#include <optional>

class QLabel;

class QelMetric : public QWidget {
  Q_OBJECT

 public:
  QelMetric(const QString& title, std::optional<QString> value, std::optional<QString> detail,
            QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void setValue(std::optional<QString> value);
  void setDetail(std::optional<QString> detail);

  // The value's text: the value, or "—" when absent.
  static QString valueText(const std::optional<QString>& value);
  // The largest font size (from `font` down to 80 % of it) at which `text` fits `width`; the
  // smallest when even that does not fit (the text is then elided).
  static double fittingPointSize(const QString& text, const QFont& font, double width);

  // The whole title (the label may show it cut).
  const QString& title() const { return titleText_; }
  bool hasValue() const { return hasValue_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void fit();
  // The width the title, the value and the detail take whole, the value and detail at `scale` of
  // their size.
  int wholeWidth(double scale) const;
  void applyValueInk();

  QLabel* title_;
  QLabel* value_;
  QLabel* detail_;
  QString titleText_;
  QString valueText_;
  QString detailText_;
  bool hasValue_ = false;
};
