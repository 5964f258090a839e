// Draws the program's pictures into res/ (bitmaps/<id>.png, icons/<id>_<size>.png). The PNGs are
// committed, so the build never runs this; run it after changing a picture:
//   cmake --build build/release --target tvx_draw_pictures && build/release/ui/tools/tvx_draw_pictures res
// Button pictures are 24-bit; a button's mask is black (the button) on pure white, with grey
// anti-aliased rim pixels that the button blends with what lies beneath it.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QString>
#include <cmath>
#include <cstdio>

#include "res/resource.h"

namespace {

using namespace tvx::res;

QImage NewPicture(int size, QColor fill) {
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(fill);
  return image;
}

void SaveOrDie(const QImage& image, const QString& path, QImage::Format format) {
  if (!image.convertToFormat(format).save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    std::exit(1);
  }
  std::printf("%s %dx%d\n", qPrintable(path), image.width(), image.height());
}

void SaveBitmap(const QImage& image, const QString& folder, int id) {
  SaveOrDie(image, QStringLiteral("%1/bitmaps/%2.png").arg(folder).arg(id), QImage::Format_RGB888);
}

void SaveIcon(const QImage& image, const QString& folder, int id) {
  SaveOrDie(image, QStringLiteral("%1/icons/%2_%3.png").arg(folder).arg(id).arg(image.width()),
            QImage::Format_ARGB32);
}

// A black disc on pure white filling the square.
QImage DiscMask(int size) {
  QImage image = NewPicture(size, Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawEllipse(QRectF(0, 0, size, size));
  return image;
}

struct DiscColours {
  QColor light, dark, rim;
};

// A shaded round disc; the whole square outside it carries the rim colour, so the mask's grey
// rim pixels blend the rim, not white, into the background.
void PaintDisc(QPainter& p, double size, const DiscColours& c, bool pressed) {
  p.fillRect(QRectF(0, 0, size, size), c.rim);
  QRadialGradient body(QPointF(size * 0.38, size * (pressed ? 0.42 : 0.3)), size * 0.75);
  body.setColorAt(0, c.light);
  body.setColorAt(1, c.dark);
  p.setPen(Qt::NoPen);
  p.setBrush(body);
  const double inset = size / 22.0;
  p.drawEllipse(QRectF(inset, inset, size - 2 * inset, size - 2 * inset));
  // A soft gloss on the upper half, weaker when pressed.
  QLinearGradient gloss(0, 0, 0, size * 0.55);
  gloss.setColorAt(0, QColor(255, 255, 255, pressed ? 50 : 110));
  gloss.setColorAt(1, QColor(255, 255, 255, 0));
  p.setBrush(gloss);
  p.drawEllipse(QRectF(size * 0.18, size * 0.08, size * 0.64, size * 0.42));
}

// The "i" of an information sign, white, centred in a disc of `size`.
void PaintInfoGlyph(QPainter& p, double size, QPointF shift) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 40, 90, 70));  // a faint shadow below and right
  const double s = size / 44.0;
  for (int pass = 0; pass < 2; ++pass) {
    const QPointF o = shift + (pass == 0 ? QPointF(0.8 * s, 1.0 * s) : QPointF());
    if (pass == 1) p.setBrush(Qt::white);
    p.drawEllipse(QPointF(22 * s, 12.5 * s) + o, 3.2 * s, 3.2 * s);
    QPainterPath stem;
    stem.setFillRule(Qt::WindingFill);  // the overlapping pieces make one shape
    stem.addRoundedRect(QRectF(19.3 * s, 18.5 * s, 5.4 * s, 14.5 * s).translated(o), 1.4 * s,
                        1.4 * s);
    stem.addRoundedRect(QRectF(16.8 * s, 30.5 * s, 10.4 * s, 3.2 * s).translated(o), 1.2 * s,
                        1.2 * s);
    stem.addRoundedRect(QRectF(17.5 * s, 18.5 * s, 4.5 * s, 2.8 * s).translated(o), 1.0 * s,
                        1.0 * s);
    p.drawPath(stem.simplified());
  }
}

QImage WebButton(const DiscColours& colours, bool pressed) {
  const int size = 44;
  QImage image = NewPicture(size, colours.rim);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  PaintDisc(p, size, colours, pressed);
  // A thin light ring gives the disc an edge on any background.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 255, 255, pressed ? 90 : 150), 1.2));
  p.drawEllipse(QRectF(2.6, 2.6, size - 5.2, size - 5.2));
  PaintInfoGlyph(p, size, pressed ? QPointF(0.8, 0.8) : QPointF());
  return image;
}

// An eye: an almond of white with a coloured iris and a dark pupil.
QImage EyeButton(const DiscColours& colours, QColor iris, bool pressed) {
  const int size = 18;
  QImage image = NewPicture(size, colours.rim);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  PaintDisc(p, size, colours, pressed);
  const QPointF o = pressed ? QPointF(0.5, 0.5) : QPointF();
  QPainterPath almond;
  almond.moveTo(QPointF(3.2, 9.0) + o);
  almond.quadTo(QPointF(9.0, 2.6) + o, QPointF(14.8, 9.0) + o);
  almond.quadTo(QPointF(9.0, 15.4) + o, QPointF(3.2, 9.0) + o);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPath(almond);
  p.setBrush(iris);
  p.drawEllipse(QPointF(9.0, 9.0) + o, 2.7, 2.7);
  p.setBrush(QColor(20, 30, 45));
  p.drawEllipse(QPointF(9.0, 9.0) + o, 1.2, 1.2);
  p.setBrush(QColor(255, 255, 255, 220));
  p.drawEllipse(QPointF(9.9, 8.1) + o, 0.6, 0.6);
  return image;
}

// The crest of a gentle wave across the width, around height `y`.
QPainterPath WaveCrest(double y, double amplitude, double phase, double width) {
  QPainterPath path;
  for (int x = 0; x <= width; x += 4) {
    const double t = x / width * 2 * M_PI;
    const QPointF point(x, y + amplitude * std::sin(t * 1.15 + phase) +
                               amplitude * 0.4 * std::sin(t * 2.7 + phase * 2));
    if (x == 0) path.moveTo(point); else path.lineTo(point);
  }
  return path;
}

// The area below a wave crest, down to `bottom`.
QPainterPath Wave(double y, double amplitude, double phase, double bottom, double width) {
  QPainterPath path = WaveCrest(y, amplitude, phase, width);
  path.lineTo(width, bottom);
  path.lineTo(0, bottom);
  path.closeSubpath();
  return path;
}

// The main dialog's background: a light, cool surface with waves at the head and the foot, a faint
// lattice in the head, and a faint shield in the lower right. Dark text reads well on all of it.
QImage Background() {
  const int w = 560, h = 741;
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);

  QLinearGradient base(0, 0, 0, h);
  base.setColorAt(0.0, QColor(0xdc, 0xea, 0xf7));
  base.setColorAt(0.16, QColor(0xf2, 0xf7, 0xfc));
  base.setColorAt(0.80, QColor(0xf5, 0xf8, 0xfc));
  base.setColorAt(1.0, QColor(0xe3, 0xed, 0xf7));
  p.fillRect(image.rect(), base);

  // Head: a faint diagonal lattice of dots on the right, then two waves closing the band.
  p.setPen(Qt::NoPen);
  for (int y = 6; y < 96; y += 9) {
    for (int x = 250 + (y / 9 % 2) * 5; x < w; x += 10) {
      const double fade = (x - 250) / double(w - 250) * (1.0 - y / 110.0);
      p.setBrush(QColor(0x5a, 0x8f, 0xc8, int(40 * fade)));
      p.drawEllipse(QPointF(x, y), 1.1, 1.1);
    }
  }
  QPainterPath headBand;
  headBand.addRect(0, 0, w, 120);
  const QPainterPath headWave1 = headBand.subtracted(Wave(66, 7, 0.6, 200, w));
  const QPainterPath headWave2 = headBand.subtracted(Wave(58, 9, 2.2, 200, w));
  QLinearGradient headFill(0, 0, 0, 80);
  headFill.setColorAt(0, QColor(0x9c, 0xc3, 0xea, 70));
  headFill.setColorAt(1, QColor(0xb8, 0xd4, 0xf0, 40));
  p.setBrush(headFill);
  p.drawPath(headWave1);
  p.setBrush(QColor(0x7f, 0xb0, 0xe2, 35));
  p.drawPath(headWave2);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 255, 255, 200), 1.4));
  p.drawPath(WaveCrest(66, 7, 0.6, w));

  // Foot: three overlapping waves under the buttons.
  p.setPen(Qt::NoPen);
  const struct { double y, amp, phase; QColor colour; } foot[] = {
      {672, 8, 1.0, QColor(0xa9, 0xcb, 0xee, 60)},
      {684, 10, 3.0, QColor(0x8c, 0xb9, 0xe8, 55)},
      {700, 7, 4.6, QColor(0x6f, 0xa6, 0xe0, 45)},
  };
  for (const auto& wave : foot) {
    p.setBrush(wave.colour);
    p.drawPath(Wave(wave.y, wave.amp, wave.phase, h + 1, w));
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 255, 255, 170), 1.2));
  p.drawPath(WaveCrest(672, 8, 1.0, w));

  // A faint shield with a keyhole, lower right.
  QPainterPath shield;
  const QPointF c(478, 600);
  shield.moveTo(c + QPointF(0, -62));
  shield.cubicTo(c + QPointF(28, -44), c + QPointF(46, -46), c + QPointF(52, -46));
  shield.cubicTo(c + QPointF(54, 6), c + QPointF(34, 44), c + QPointF(0, 66));
  shield.cubicTo(c + QPointF(-34, 44), c + QPointF(-54, 6), c + QPointF(-52, -46));
  shield.cubicTo(c + QPointF(-46, -46), c + QPointF(-28, -44), c + QPointF(0, -62));
  QPainterPath keyhole;
  keyhole.addEllipse(c + QPointF(0, -8), 10, 10);
  QPainterPath slot;
  slot.moveTo(c + QPointF(-5, -2));
  slot.lineTo(c + QPointF(5, -2));
  slot.lineTo(c + QPointF(8, 26));
  slot.lineTo(c + QPointF(-8, 26));
  slot.closeSubpath();
  keyhole = keyhole.united(slot);
  p.setPen(QPen(QColor(0x4a, 0x86, 0xc5, 30), 3));
  p.setBrush(QColor(0x4a, 0x86, 0xc5, 14));
  p.drawPath(shield.subtracted(keyhole));

  // A very light grain so the large surfaces do not band; fixed seed, same bytes every run.
  QRandomGenerator grain(1021);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int d = int(grain.bounded(3)) - 1;
      const QRgb px = line[x];
      line[x] = qRgb(qBound(0, qRed(px) + d, 255), qBound(0, qGreen(px) + d, 255),
                     qBound(0, qBlue(px) + d, 255));
    }
  }
  return image;
}

// The program's icon: a blue rounded tile holding a white padlock over a folded page.
QImage ApplicationIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 256.0, size / 256.0);
  QLinearGradient tile(0, 0, 0, 256);
  tile.setColorAt(0, QColor(0x4f, 0xa8, 0xf5));
  tile.setColorAt(1, QColor(0x14, 0x5e, 0xb8));
  p.setPen(Qt::NoPen);
  p.setBrush(tile);
  p.drawRoundedRect(QRectF(8, 8, 240, 240), 52, 52);
  // The page.
  QPainterPath page;
  page.moveTo(62, 40);
  page.lineTo(160, 40);
  page.lineTo(200, 80);
  page.lineTo(200, 216);
  page.lineTo(62, 216);
  page.closeSubpath();
  p.setBrush(QColor(255, 255, 255, 235));
  p.drawPath(page);
  QPainterPath fold;
  fold.moveTo(160, 40);
  fold.lineTo(160, 80);
  fold.lineTo(200, 80);
  fold.closeSubpath();
  p.setBrush(QColor(0xb9, 0xd8, 0xf6));
  p.drawPath(fold);
  // The padlock.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0x1a, 0x5f, 0xb0), 16, Qt::SolidLine, Qt::FlatCap));
  p.drawArc(QRectF(98, 86, 60, 70), 0, 180 * 16);
  p.drawLine(QPointF(98, 121), QPointF(98, 136));
  p.drawLine(QPointF(158, 121), QPointF(158, 136));
  p.setPen(Qt::NoPen);
  QLinearGradient body(0, 130, 0, 200);
  body.setColorAt(0, QColor(0x2a, 0x7c, 0xd6));
  body.setColorAt(1, QColor(0x12, 0x4f, 0x9c));
  p.setBrush(body);
  p.drawRoundedRect(QRectF(82, 130, 92, 70), 12, 12);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(128, 157), 9, 9);
  p.drawRect(QRectF(124, 160, 8, 22));
  return image;
}

// The information sign of the message dialog: a round blue disc with a white "i".
QImage InformationIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 44.0, size / 44.0);
  QRadialGradient body(QPointF(16, 12), 36);
  body.setColorAt(0, QColor(0x5c, 0xb0, 0xf8));
  body.setColorAt(1, QColor(0x12, 0x5a, 0xb5));
  p.setPen(QPen(QColor(0x0d, 0x47, 0x8f), 1.2));
  p.setBrush(body);
  p.drawEllipse(QRectF(1.5, 1.5, 41, 41));
  p.setPen(Qt::NoPen);
  QLinearGradient gloss(0, 0, 0, 24);
  gloss.setColorAt(0, QColor(255, 255, 255, 120));
  gloss.setColorAt(1, QColor(255, 255, 255, 0));
  p.setBrush(gloss);
  p.drawEllipse(QRectF(8, 3.5, 28, 18));
  PaintInfoGlyph(p, 44, QPointF());
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("res");
  QDir().mkpath(folder + "/bitmaps");
  QDir().mkpath(folder + "/icons");

  const DiscColours webNormal{QColor(0x58, 0xad, 0xf4), QColor(0x15, 0x5f, 0xbd), QColor(0x1d, 0x68, 0xc4)};
  const DiscColours webHover{QColor(0x86, 0xc8, 0xff), QColor(0x1e, 0x78, 0xde), QColor(0x27, 0x7f, 0xe0)};
  const DiscColours webPressed{QColor(0x3a, 0x86, 0xd2), QColor(0x0c, 0x43, 0x8c), QColor(0x0f, 0x49, 0x93)};
  SaveBitmap(WebButton(webNormal, false), folder, kBitmapWebNormal);
  SaveBitmap(WebButton(webHover, false), folder, kBitmapWebHover);
  SaveBitmap(WebButton(webPressed, true), folder, kBitmapWebPressed);
  SaveBitmap(DiscMask(44), folder, kBitmapWebMask);

  const DiscColours eyeNormal{QColor(0x8c, 0xa6, 0xbf), QColor(0x4b, 0x68, 0x85), QColor(0x50, 0x6d, 0x8a)};
  const DiscColours eyeHover{QColor(0x6f, 0xb4, 0xf2), QColor(0x1f, 0x6c, 0xc6), QColor(0x24, 0x71, 0xca)};
  const DiscColours eyePressed{QColor(0x3f, 0x7e, 0xbf), QColor(0x12, 0x47, 0x86), QColor(0x15, 0x4b, 0x8b)};
  SaveBitmap(EyeButton(eyeNormal, QColor(0x4b, 0x68, 0x85), false), folder, kBitmapEyeNormal);
  SaveBitmap(EyeButton(eyeHover, QColor(0x1f, 0x6c, 0xc6), false), folder, kBitmapEyeHover);
  SaveBitmap(EyeButton(eyePressed, QColor(0x12, 0x47, 0x86), true), folder, kBitmapEyePressed);
  SaveBitmap(DiscMask(18), folder, kBitmapEyeMask);

  SaveBitmap(Background(), folder, kBitmapBackground);

  for (int size : {16, 32, 48, 64, 128, 256}) SaveIcon(ApplicationIcon(size), folder, kIconApplication);
  for (int size : {32, 64}) SaveIcon(InformationIcon(size), folder, kIconInformation);
  return 0;
}
