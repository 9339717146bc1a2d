// Renders the application's SVG icon into PNG files of the hicolor theme's sizes, for icon themes
// and docks that do not draw SVG. Run by the build:
//   render_icon <icon.svg> <hicolor folder> <size>...
// writes <hicolor folder>/<N>x<N>/apps/<icon name>.png for every size N.

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <icon.svg> <hicolor folder> <size>...\n", argv[0]);
    return 2;
  }
  const QString svg = QString::fromLocal8Bit(argv[1]);
  const QString folder = QString::fromLocal8Bit(argv[2]);
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) {
    std::fprintf(stderr, "%s: not a drawable SVG\n", argv[1]);
    return 1;
  }
  const QString name = QFileInfo(svg).completeBaseName() + QStringLiteral(".png");
  for (int i = 3; i < argc; ++i) {
    bool isNumber = false;
    const int side = QString::fromLatin1(argv[i]).toInt(&isNumber);
    if (!isNumber || side <= 0 || side > 4096) {
      std::fprintf(stderr, "%s: not a size\n", argv[i]);
      return 2;
    }
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      renderer.render(&painter, QRectF(0, 0, side, side));
    }
    const QString apps = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(side);
    if (!QDir().mkpath(apps) || !image.save(apps + QLatin1Char('/') + name, "PNG")) {
      std::fprintf(stderr, "%s: cannot write the %dx%d icon\n", argv[2], side, side);
      return 1;
    }
  }
  return 0;
}
