#include "ui/show_message.h"

#include "ui/user_prompts.h"

namespace tvx::ui {

// Passes the text straight to UserPrompts::Note.
void ShowMessage(QString text) { UserPrompts::Note(text); }

}  // namespace tvx::ui
