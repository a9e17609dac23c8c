/*
 * Both the constructor and the destructor are defaulted, so the scope does nothing here.
 */
#include "platform/com_apartment.h"

namespace tindrale::platform {

ComApartmentScope::ComApartmentScope() = default;
ComApartmentScope::~ComApartmentScope() = default;

}  // namespace tindrale::platform
