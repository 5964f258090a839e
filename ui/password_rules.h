// What each container format takes as a password, as the dialog tells the user: the classic
// format keys on the first 16 bytes of the narrow text (8 Chinese characters), the sealed one on
// the whole password of up to 256 characters. Pure functions; user-interface thread only.
#pragma once

#include <QString>

#include "engine/container.h"

namespace tvx::ui {

// The mask dots the password box shows without scrolling: a classic password's length.
inline constexpr int kFittedMaskCount = 16;

// The password box's limit in both modes: a typed password is never cut, whatever the format.
int PasswordBoxLength();

// True when the classic format uses the whole of `password` (as the jobs trim it).
bool FitsClassicFormat(const QString& password);

// True when a container of `traits` keys on the whole of `password`: the classic format only when
// it fits its 16 bytes, a format of longer passwords when it is within its count.
bool TakesWholePassword(const ContainerTraits& traits, const QString& password);

// The note Start shows for a password the classic format would not use whole; it points to the
// sealed format.
QString ClassicPasswordTooLongNote();
// The second line of a wrong-password note on a classic container for such a password.
QString ClassicPasswordRule();
// The password box's tool tip.
QString PasswordToolTip();

}  // namespace tvx::ui
