/*
 * Scope for a session thread: joins the MMCSS "Games" task and a multithreaded COM apartment, and
 * undoes both on destruction.
 */
#include "platform/session_thread.h"

#include <windows.h>
#include <avrt.h>
#include <objbase.h>

namespace tindrale::platform {

SessionThreadScope::SessionThreadScope() {
    DWORD task_index = 0;
    mmcss_ = ::AvSetMmThreadCharacteristicsW(L"Games", &task_index);
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // S_FALSE means COM was already set up on this thread; it still needs a matching
    // CoUninitialize.
    com_ = hr == S_OK || hr == S_FALSE;
}

SessionThreadScope::~SessionThreadScope() {
    if (com_) ::CoUninitialize();
    if (mmcss_ != nullptr) (void)::AvRevertMmThreadCharacteristics(mmcss_);
}

}  // namespace tindrale::platform
