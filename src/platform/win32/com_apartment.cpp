/*
 * Joins the thread to the multithreaded COM apartment for the object's lifetime; S_OK and S_FALSE
 * each need a matching CoUninitialize.
 */
#include "platform/com_apartment.h"

#include <windows.h>
#include <objbase.h>

namespace tindrale::platform {

ComApartmentScope::ComApartmentScope() {
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    joined_ = hr == S_OK || hr == S_FALSE;
}

ComApartmentScope::~ComApartmentScope() {
    if (joined_) ::CoUninitialize();
}

}  // namespace tindrale::platform
