#pragma once
// A read-only text of the settings-style controls: plain text (never interpreted as markup) in a
// hierarchical tone of the current text colour, wrapping onto as many lines as it needs or as a
// line limit allows (the last allowed line then ends in an ellipsis), aligned leading or trailing.
// The colour is resolved when painting, so the text follows light and dark palettes.

#include <QtWidgets/QWidget>

class QelSettingsText : public QWidget {
  Q_OBJECT

 public:
  enum class Tone { primary, secondary };

  QelSettingsText(const QString& text, const QFont& font, Tone tone = Tone::primary,
                  QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  void setText(const QString& text);
  Tone tone() const { return tone_; }
  // The opacity of the text colour; primary is 1, secondary 0.55 unless set otherwise.
  void setOpacity(double opacity);
  // 0 means no limit.
  int lineLimit() const { return lineLimit_; }
  void setLineLimit(int lines);
  // Whether a long text wraps (the default) or stays on one line and is cut with an ellipsis.
  void setWrapping(bool wraps);
  void setTrailingAlignment(bool trailing);
  void setLetterSpacing(double points);

  QColor color() const;

  // The lines `text` takes at `width` in `font`: wrapped at word boundaries (anywhere inside a
  // word that is too long), at most `lineLimit` of them when it is positive, the last one then
  // ending in an ellipsis when text was left over.
  static QStringList lines(const QString& text, const QFont& font, double width, int lineLimit);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return wraps_; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  Tone tone_;
  double opacity_;
  int lineLimit_ = 0;
  bool wraps_ = true;
  bool trailing_ = false;
};
