#pragma once
// The label of a settings toggle or picker. Only the title is drawn; the symbol name and colour
// travel with it for callers that show them elsewhere.

#include <QtGui/QColor>

#include <string>

#include "ui/controls/settings_text.h"

class QelSettingsLabel : public QelSettingsText {
  Q_OBJECT

 public:
  QelSettingsLabel(const QString& title, std::string systemImage, QColor color, QWidget* parent = nullptr);

  const QString& title() const { return text(); }
  const std::string& systemImage() const { return systemImage_; }
  QColor tint() const { return tint_; }

 private:
  std::string systemImage_;
  QColor tint_;
};
