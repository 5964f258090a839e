// The password box's style: the platform's own, except that the mask character can be chosen;
// and the box's font, while masked, sized so that a whole password of mask characters fits
// without scrolling.
// User-interface thread only.
#pragma once

#include <QChar>
#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QProxyStyle>
#include <QStyleOptionFrame>

namespace tvx::ui {

// The dialog's mask: a round dot.
inline constexpr char16_t kPasswordMask = u'\u25CF';

class PasswordMaskStyle : public QProxyStyle {
 public:
  PasswordMaskStyle() = default;

  // 0 keeps the platform's default mask character.
  void SetMaskCharacter(char16_t character) { m_mask = character; }

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_LineEdit_PasswordCharacter && m_mask != 0) return m_mask;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }

 private:
  char16_t m_mask = 0;
};

// The width of the box's text area: its style's contents rectangle less the text margins, the
// two pixels QLineEdit keeps on each side and the cursor at the end.
inline int PasswordTextWidth(const QLineEdit& box) {
  QStyleOptionFrame option;
  option.initFrom(&box);
  option.lineWidth = box.hasFrame() ? box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &box) : 0;
  const QRect contents = box.style()->subElementRect(QStyle::SE_LineEditContents, &option, &box);
  const QMargins margins = box.textMargins();
  const int cursor = box.style()->pixelMetric(QStyle::PM_TextCursorWidth, &option, &box);
  return contents.width() - margins.left() - margins.right() - 2 * 2 - cursor;
}

// The box's font, or the largest smaller pixel size of it, in which `count` of its mask
// characters fit its text area: the CJK dot is wider than the box's 89 units allow for sixteen.
inline QFont MaskFittingFont(const QLineEdit& box, int count) {
  QStyleOptionFrame option;
  option.initFrom(&box);
  const QString masks(count, QChar(box.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, &box)));
  const int width = PasswordTextWidth(box);
  QFont font = box.font();
  while (font.pixelSize() > 6 && QFontMetrics(font).horizontalAdvance(masks) > width) {
    font.setPixelSize(font.pixelSize() - 1);
  }
  return font;
}

// The box's font for its echo mode: the inherited one while the text shows, the mask fitting one
// while it is masked; to be called after each change of the echo mode.
inline void FitEchoFont(QLineEdit& box, int count) {
  box.setFont(QFont());  // inherit again, the base of the fitting
  if (box.echoMode() != QLineEdit::Normal) box.setFont(MaskFittingFont(box, count));
}

}  // namespace tvx::ui
