// How the message window fits its text: wrapped at the text box's width (at word or character
// boundaries, breaking a long path after its separators), the window grown down to show all of it,
// up to the screen's height, beyond which the text box scrolls. Pure functions over fonts and
// sizes; user-interface thread only.
#pragma once

#include <QFont>
#include <QString>
#include <QTextOption>

namespace tvx::ui {

// The wrap the message's text box uses.
QTextOption MessageTextOption();

// The height in pixels that `text` takes in `font` wrapped at `width` pixels.
int MessageTextHeight(const QString& text, const QFont& font, int width);

// By how many pixels the window grows so that a text of `textHeight` fits a text box of
// `boxHeight`: nothing when it fits, at most `room` (the screen's height less the window's).
int MessageGrowth(int textHeight, int boxHeight, int room);

}  // namespace tvx::ui
