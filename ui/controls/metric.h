#pragma once
// A labelled value: the title in small upper-case letters, the value (or an em dash when there is
// none) and an optional detail line. Long values shrink to 80 % before they are cut; a title wider
// than the cell is cut.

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

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void fit();
  void applyValueInk();

  QLabel* title_;
  QLabel* value_;
  QLabel* detail_;
  QString titleText_;
  QString valueText_;
  QString detailText_;
  bool hasValue_ = false;
};
