/*
 * A push button drawn entirely from pictures and shaped by a mask picture. AssignSkinPictures uses
 * the mask twice: Masked makes it the alpha channel of the normal, pressed and hover pictures, and
 * RegionFromMask makes it the widget region that decides which points receive the mouse.
 * paintEvent picks a picture by CurrentLook. Hover lives in m_bHover and is updated by the enter,
 * leave, move and press handlers, while pressed and disabled come from the base class state.
 */
#include "ui/controls/skin_button.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/controls/resources.h"

namespace tvx::ui {

CxSkinButton::CxSkinButton(QWidget* parent) : QAbstractButton(parent) {
  setMouseTracking(true);  // hover follows plain mouse moves
  // Qt does not clear the rectangle before paintEvent, so the parent's picture shows through the
  // transparent pixels.
  setAttribute(Qt::WA_NoSystemBackground);
}

bool CxSkinButton::AssignSkinBitmaps(int normal, int pressed, int hover, int mask) {
  return AssignSkinPictures(LoadBitmap(normal), LoadBitmap(pressed), LoadBitmap(hover),
                            LoadBitmap(mask));
}

bool CxSkinButton::AssignSkinPictures(const QImage& normal, const QImage& pressed,
                                      const QImage& hover, const QImage& mask) {
  // All four pictures are checked first, so a failed call leaves the old pictures, size and shape
  // in place.
  if (normal.isNull() || pressed.isNull() || hover.isNull() || mask.isNull()) return false;
  m_normal = Masked(normal, mask);
  m_pressed = Masked(pressed, mask);
  m_hover = Masked(hover, mask);
  m_maskSize = mask.size();
  // The mask's size replaces any geometry set earlier; for example, a 25 x 25 button with a 44 x
  // 44 mask becomes 44 x 44.
  setFixedSize(m_maskSize);
  setMask(RegionFromMask(mask));
  update();
  return true;
}

void CxSkinButton::AttachTooltip(const QString& text) { setToolTip(text); }

CxSkinButton::Look CxSkinButton::CurrentLook() const {
  // Disabled wins over pressed, and pressed wins over hover.
  if (!isEnabled()) return Look::kDisabled;
  if (isDown()) return Look::kPressed;
  return m_bHover ? Look::kHover : Look::kNormal;
}

QSize CxSkinButton::sizeHint() const {
  // 24 x 24 before any mask has been assigned.
  return m_maskSize.isValid() ? m_maskSize : QSize(24, 24);
}

// Output has the mask's size. A white mask pixel becomes fully transparent and any other colour
// gets alpha 255 minus its grey, but at least 1. For example, black gives 255 and 0x808080 (grey
// 128) gives 127. Pixels beyond the picture or the mask stay transparent.
QImage CxSkinButton::Masked(const QImage& picture, const QImage& mask) {
  QImage out(mask.size(), QImage::Format_ARGB32);
  out.fill(Qt::transparent);
  const QImage source = picture.convertToFormat(QImage::Format_RGB32);
  const QImage shape = mask.convertToFormat(QImage::Format_RGB32);
  const int width = std::min(source.width(), shape.width());
  const int height = std::min(source.height(), shape.height());
  for (int y = 0; y < height; ++y) {
    const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    const auto* cover = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
    auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < width; ++x) {
      // The mask's alpha byte is dropped, so only its colour counts.
      const QRgb m = cover[x] & 0xffffff;
      const int alpha = m == 0xffffff ? 0 : std::max(1, 255 - qGray(m));
      to[x] = qRgba(qRed(from[x]), qGreen(from[x]), qBlue(from[x]), alpha);
    }
  }
  return out;
}

// Each row's runs of non-white pixels become rectangles one pixel high. For example, a row of
// white, black, black, white, black gives x=1 with width 2 and x=4 with width 1. The whiteness
// test is the same as in Masked, so the region covers every pixel with nonzero alpha.
QRegion CxSkinButton::RegionFromMask(const QImage& mask) {
  const QImage shape = mask.convertToFormat(QImage::Format_RGB32);
  QRegion region;
  for (int y = shape.height() - 1; y >= 0; --y) {
    const auto* line = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
    int x = 0;
    while (x < shape.width()) {
      while (x < shape.width() && (line[x] & 0xffffff) == 0xffffff) ++x;
      const int start = x;
      while (x < shape.width() && (line[x] & 0xffffff) != 0xffffff) ++x;
      // A row ending in white leaves an empty last run, which adds nothing.
      if (x > start) region += QRect(start, y, x - start, 1);
    }
  }
  return region;
}

void CxSkinButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Look look = CurrentLook();
  const QImage& picture = look == Look::kPressed ? m_pressed
                          : look == Look::kHover ? m_hover
                                                 : m_normal;
  // No pictures have been assigned yet, so the whole rectangle gets the palette's button colour.
  if (picture.isNull()) {
    p.fillRect(rect(), palette().button());
  } else {
    p.drawImage(QPoint(0, 0), picture);
  }
  // No border: the pictures are the whole button. Focus moved here by keyboard shows as a dotted
  // ring just inside the edge, where the mask, which cuts off any rectangle's corners, keeps it.
  if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
    p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // The ring is inset 2 pixels from each edge, plus 1 on the right and bottom for the pen.
    p.drawEllipse(rect().adjusted(2, 2, -3, -3));
  }
  if (text().isEmpty()) return;
  QRect textRect = rect().adjusted(2, 0, -2, 0);
  // Pressed text moves 1 pixel right and down.
  if (look == Look::kPressed) textRect.translate(1, 1);
  const int flags = Qt::AlignCenter | Qt::TextSingleLine;
  // Disabled text is drawn twice: a highlight-coloured copy at the normal place, then the disabled
  // text colour 1 pixel up and left of it.
  if (look == Look::kDisabled) {
    p.setPen(palette().color(QPalette::Highlight));
    p.drawText(textRect, flags, text());
    textRect.translate(-1, -1);
    p.setPen(palette().color(QPalette::Disabled, QPalette::ButtonText));
  } else {
    p.setPen(palette().color(QPalette::ButtonText));
  }
  p.drawText(textRect, flags, text());
}

bool CxSkinButton::hitButton(const QPoint& pos) const {
  // The base class asks this whether a press or release counts. With a mask, only points inside
  // the region count.
  return mask().isEmpty() ? rect().contains(pos) : mask().contains(pos);
}

void CxSkinButton::mousePressEvent(QMouseEvent* event) {
  // A press ends hovering; the next move over the button starts it again.
  m_bHover = false;
  QAbstractButton::mousePressEvent(event);
}

void CxSkinButton::mouseMoveEvent(QMouseEvent* event) {
  // While pressed the base class makes the pushed state follow the cursor.
  if (!isDown() && !(event->buttons() & Qt::LeftButton) && !m_bHover &&
      hitButton(event->position().toPoint())) {
    m_bHover = true;
    update();
  }
  QAbstractButton::mouseMoveEvent(event);
}

void CxSkinButton::enterEvent(QEnterEvent* event) {
  // Entering with the left button held gives no hover.
  if (!m_bHover && !(event->buttons() & Qt::LeftButton)) {
    m_bHover = true;
    update();
  }
  QAbstractButton::enterEvent(event);
}

void CxSkinButton::leaveEvent(QEvent* event) {
  if (m_bHover) {
    m_bHover = false;
    update();
  }
  QAbstractButton::leaveEvent(event);
}

}  // namespace tvx::ui
