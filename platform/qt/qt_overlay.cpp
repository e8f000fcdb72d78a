// What the real window draws over the program's screen: a ring and a course
// arrow around the position marker, a scale bar, and the status strip's text;
// and the window's night colours.
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "platform/qt/qt_internal.h"

namespace {

constexpr double ringRadius = 12.0;    // about 24 px across, clear of the 6 x 6 marker
constexpr double arrowSpeedKmh = 2.0;  // slower than this the course is noise
const QColor fixColour(255, 214, 0);   // amber, unlike any colour the map uses for its marks
const QColor noFixColour(170, 170, 170);
const QColor outlineColour(0, 0, 0, 220);
// By night: dim amber, a dark grey, and a scale bar dark with dim marks.
const QColor nightFixColour(150, 96, 0);
const QColor nightNoFixColour(90, 84, 78);
const QColor nightInk(150, 132, 104);

}  // namespace

ScaleBar scaleBarFor(double metresPerPixel, int maxPixels, UnitSystem units) {
  const ScaleLength length = scaleLengthFor(units, metresPerPixel, maxPixels);
  ScaleBar bar;
  bar.metres = length.metres;
  bar.pixels = length.pixels;
  bar.label = QString::fromStdString(length.label);
  return bar;
}

QPalette nightPalette() {
  const QColor ground(30, 28, 26), raised(46, 43, 40), sunk(20, 19, 18);
  const QColor ink(165, 150, 125), faint(100, 92, 80), accent(110, 70, 10);
  QPalette palette(ink, raised, QColor(60, 56, 52), sunk, QColor(38, 36, 33), ink, ink, sunk, ground);
  palette.setColor(QPalette::AlternateBase, raised);
  palette.setColor(QPalette::Highlight, accent);
  palette.setColor(QPalette::HighlightedText, ink);
  palette.setColor(QPalette::ToolTipBase, ground);
  palette.setColor(QPalette::ToolTipText, ink);
  palette.setColor(QPalette::PlaceholderText, faint);
  palette.setColor(QPalette::Link, QColor(160, 110, 40));
  palette.setColor(QPalette::BrightText, QColor(170, 120, 40));
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, faint);
  return palette;
}

namespace {

constexpr int markSize = 64;  // the ring and the arrow fit a square this wide around the centre

// The ring, and the arrow when `course` is not negative, drawn around the
// middle of a transparent square.
QImage drawMark(bool hasFix, double course, bool night) {
  const QColor fix = night ? nightFixColour : fixColour;
  const QColor noFix = night ? nightNoFixColour : noFixColour;
  QImage mark(markSize, markSize, QImage::Format_ARGB32_Premultiplied);
  mark.fill(Qt::transparent);
  QPainter painter(&mark);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(markSize / 2, markSize / 2);
  if (course >= 0.0) {
    QPainterPath arrow;
    arrow.moveTo(0, -ringRadius - 14);
    arrow.lineTo(7, -ringRadius - 1);
    arrow.lineTo(-7, -ringRadius - 1);
    arrow.closeSubpath();
    painter.save();
    painter.rotate(course);  // clockwise from north, as the screen's y points down
    painter.setPen(QPen(outlineColour, 2.0));
    painter.setBrush(fix);
    painter.drawPath(arrow);
    painter.restore();
  }
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(outlineColour, hasFix ? 6.0 : 4.0));
  painter.drawEllipse(QPointF(0, 0), ringRadius, ringRadius);
  QPen ring(hasFix ? fix : noFix, hasFix ? 3.5 : 2.0);
  if (!hasFix) ring.setDashPattern({2.0, 2.0});
  painter.setPen(ring);
  painter.drawEllipse(QPointF(0, 0), ringRadius, ringRadius);
  return mark;
}

// The scale bar with its label on a light ground (by night a dark one), its
// bar's left end at (4, height - 8).
QImage drawScaleBar(const ScaleBar& bar, const QFont& font, bool night) {
  QFontMetrics metrics(font);
  QImage image(bar.pixels + 16 + metrics.horizontalAdvance(bar.label), metrics.height() + 16,
               QImage::Format_ARGB32_Premultiplied);
  image.fill(night ? QColor(16, 15, 14, 200) : QColor(255, 255, 255, 190));
  const QColor ink = night ? nightInk : QColor(Qt::black);
  QPainter painter(&image);
  painter.setFont(font);
  const int left = 4, bottom = image.height() - 4;
  painter.fillRect(left, bottom - 4, bar.pixels, 4, ink);
  painter.fillRect(left, bottom - 10, 2, 10, ink);
  painter.fillRect(left + bar.pixels - 2, bottom - 10, 2, 10, ink);
  painter.setPen(ink);
  painter.drawText(QPoint(left + bar.pixels + 8, bottom - 2), bar.label);
  return image;
}

}  // namespace

ScaleBar paintOverlay(QPainter& painter, QSize area, const OverlayState& state) {
  // Both are drawn once and kept until they change: a frame only blends them in.
  static QImage mark, barImage;
  static int markKey = -1;
  static ScaleBar barKey;
  static bool barNight = false;
  const bool arrow = state.hasFix && state.speedKmh > arrowSpeedKmh && state.course >= 0.0;
  // One image per whole degree of course (as the screen shows it), and one
  // each without an arrow; by day and by night.
  const int key = (arrow          ? int(std::lround(state.course)) % 360
                   : state.hasFix ? 1000
                                  : 1001) +
                  (state.night ? 2000 : 0);
  if (key != markKey || mark.isNull()) {
    mark = drawMark(state.hasFix, arrow ? key % 2000 : -1.0, state.night);
    markKey = key;
  }
  // The program's marker is the 6 x 6 square centred on its anchor.
  const int x = state.markerX >= 0 ? state.markerX : area.width() / 2;
  const int y = state.markerY >= 0 ? state.markerY : area.height() / 2;
  painter.drawImage(x - markSize / 2, y - markSize / 2, mark);

  ScaleBar bar =
      scaleBarFor(state.metresPerPixel, std::max(40, std::min(160, area.width() / 4)), state.units);
  if (!state.mapShown || bar.pixels <= 0) return {};
  if (bar.pixels != barKey.pixels || bar.label != barKey.label || barNight != state.night ||
      barImage.isNull()) {
    barImage = drawScaleBar(bar, painter.font(), state.night);
    barKey = bar;
    barNight = state.night;
  }
  painter.drawImage(6, area.height() - state.bottomMargin - barImage.height() - 4, barImage);
  return bar;
}

QString statusStripText(const GpsStatus& status, const QDateTime& now, bool compact, UnitSystem units) {
  const QString gap = compact ? QStringLiteral("  ") : QStringLiteral("    ");
  QString text = now.toString(QStringLiteral("HH:mm"));
  QString port = status.port.empty() ? QStringLiteral("no port") : QString::fromStdString(status.port);
  // Short of room the port goes by its number alone: "COM0" of "COM0 /dev/ttyUSB0".
  if (compact) port = port.section(u' ', 0, 0);
  if (!status.settings.empty()) port += QStringLiteral("  ") + QString::fromStdString(status.settings);
  text += gap + port;
  text += status.running ? gap + QStringLiteral("GPS running") : gap + QStringLiteral("GPS stopped");
  if (!status.hasFix) {
    text += gap + QStringLiteral("no fix");
  } else {
    text += gap + (status.fixType.empty() ? QStringLiteral("fix")
                                          : QString::fromStdString(status.fixType) + " fix");
  }
  // Notices come before the figures, so a narrow strip cuts figures rather
  // than them.
  if (!status.notice.empty()) text += gap + QString::fromStdString(status.notice);
  // Where the user is going matters more than the receiver's figures.
  if (!status.navigation.empty()) text += gap + QString::fromStdString(status.navigation);
  if (status.satellitesUsed >= 0 || status.satellitesInView >= 0) {
    auto count = [](int n) { return n >= 0 ? QString::number(n) : QStringLiteral("-"); };
    text +=
        gap + QStringLiteral("sats %1/%2").arg(count(status.satellitesUsed), count(status.satellitesInView));
  }
  if (status.hdop >= 0) text += gap + QStringLiteral("HDOP %1").arg(status.hdop, 0, 'f', 1);
  if (status.hasFix && status.speedKmh >= 0) {
    const double speed = speedIn(units, status.speedKmh);
    text +=
        gap +
        QStringLiteral("%1 %2").arg(speed, 0, 'f', speed < 10 ? 1 : 0).arg(QLatin1String(speedUnit(units)));
    if (status.course >= 0)
      text += QStringLiteral(" %1\u00B0").arg(int(std::lround(status.course)) % 360, 3, 10, QLatin1Char('0'));
  }
  if (status.hasPosition) {
    text += gap + QString::fromStdString(degreesMinutesText(status.latitude, 'N', 'S', 2) + "  " +
                                         degreesMinutesText(status.longitude, 'E', 'W', 3));
    if (status.fixAgeMs > 2000) text += gap + QStringLiteral("fix %1 s ago").arg(status.fixAgeMs / 1000);
  }
  return text;
}
