// The password box's style: the platform's own, except that the mask character can be chosen.
// User-interface thread only.
#pragma once

#include <QChar>
#include <QProxyStyle>

namespace tvx::ui {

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

}  // namespace tvx::ui
