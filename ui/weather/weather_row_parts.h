#pragma once
// What every row of the Weather panel shares: the row itself (its list insets and the hairline
// under it), the header that opens and closes it on a click anywhere inside, and the chevron that
// turns a quarter while the row is open.

#include <QtWidgets/QWidget>

class QVBoxLayout;

// A list row: its content in a column inset from the row's edges, a hairline at its foot.
class QelWeatherRow : public QWidget {
  Q_OBJECT

 public:
  explicit QelWeatherRow(QWidget* parent = nullptr, int spacing = 6, QMargins insets = QMargins(16, 8, 16, 8));

 protected:
  QVBoxLayout* column() const { return column_; }
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* column_;
};

// The clickable top of a row: a click anywhere in it (its labels included) emits clicked().
class QelWeatherRowHeader : public QWidget {
  Q_OBJECT

 public:
  explicit QelWeatherRowHeader(QWidget* parent = nullptr);

 Q_SIGNALS:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};

class QelWeatherChevron : public QWidget {
  Q_OBJECT

 public:
  explicit QelWeatherChevron(QWidget* parent = nullptr);
  void setOpen(bool open);
  bool isOpen() const { return open_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool open_ = false;
};
