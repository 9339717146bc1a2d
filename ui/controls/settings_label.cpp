/*
 * Builds a settings text in the body font and primary tone and stores an image name and a tint
 * with it.
 */
#include "ui/controls/settings_label.h"

#include "ui/controls/settings_fonts.h"

QelSettingsLabel::QelSettingsLabel(const QString& title, std::string systemImage, QColor color, QWidget* parent)
    : QelSettingsText(title, QelSettingsFonts::body(), Tone::primary, parent),
      systemImage_(std::move(systemImage)),
      tint_(color) {}
