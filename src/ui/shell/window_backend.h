#pragma once
// The window backend of the platform the program runs on.

#include <memory>
#include <string>

#include "common/result.h"
#include "gui/backend.h"

namespace tindrale::ui {

Result<std::unique_ptr<gui::Backend>, std::string> create_window_backend();

}  // namespace tindrale::ui
