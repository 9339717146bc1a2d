#include "texts/fisb_report_sections.h"

#include <cstdio>

std::string windsLevelSummaryText(const QelWindsAloft::Level& level) {
  if (level.isLightAndVariable) return "Light and variable";
  if (level.direction && level.speed) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%03d° %d kt", *level.direction, *level.speed);
    return buffer;
  }
  return level.text;
}
