// ShowMessage: the one way the main dialog shows a note, modally, in the Msg2 dialog.
// User-interface thread only.
#pragma once

#include <QString>

namespace tvx::ui {

// Returns when the user has closed the note.
void ShowMessage(QString text);

}  // namespace tvx::ui
