// CxSkinButton: a push button drawn entirely from pictures (normal, pressed, hover; disabled uses
// the normal one), shaped by a mask picture: black where the button is, pure white where it is
// not. Clicks on white mask pixels reach whatever lies beneath. Keyboard focus shows as a dotted
// ring. User-interface thread only.
#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QRegion>

namespace tvx::ui {

class CxSkinButton : public QAbstractButton {
  Q_OBJECT

 public:
  enum class Look { kNormal, kPressed, kHover, kDisabled };

  explicit CxSkinButton(QWidget* parent = nullptr);

  // Gives the button its looks and its shape from four bitmap resource ids, and makes it exactly
  // the mask's size. Returns false when a picture is missing; the button then keeps its old looks.
  bool AssignSkinBitmaps(int normal, int pressed, int hover, int mask);
  // The same from pictures in hand; the three looks are drawn from their top-left corner.
  bool AssignSkinPictures(const QImage& normal, const QImage& pressed, const QImage& hover,
                          const QImage& mask);

  // Sets the tooltip text; later calls replace it.
  void AttachTooltip(const QString& text);

  // The look the next paint shows.
  Look CurrentLook() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  // A look composed with the mask: a grey mask pixel blends the picture with what lies beneath.
  static QImage Masked(const QImage& picture, const QImage& mask);
  // The union of the runs of mask pixels that are not pure white.
  static QRegion RegionFromMask(const QImage& mask);

  QImage m_normal, m_pressed, m_hover;
  QSize m_maskSize;
  bool m_bHover = false;
};

}  // namespace tvx::ui
