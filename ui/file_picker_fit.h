// Makes Qt's own file picker read as Chinese throughout and fit its columns: the dates follow the
// program's locale instead of the system's, and the size, type and date columns are as wide as
// their contents, the name taking the rest.
#pragma once

class QFileDialog;

namespace tvx::ui {

// Call before the picker is shown. A native picker is the desktop's own and is left alone.
void FitPicker(QFileDialog& dialog);

}  // namespace tvx::ui
