#pragma once
// COM references held by the Windows backend.

#include <wrl/client.h>

namespace tindrale::gui::backends {

template <class T>
using ComPtr = Microsoft::WRL::ComPtr<T>;

}  // namespace tindrale::gui::backends
