#pragma once
// The UI application of the program: opens the main window over the engine and runs until the
// window closes or the program is asked to quit.

#include "ui/shell/main_window.h"

namespace tindrale::ui {

// The process's exit status: 0 after a normal end, 1 when no window could be shown.
int run_main_window(UiStart start);

}  // namespace tindrale::ui
