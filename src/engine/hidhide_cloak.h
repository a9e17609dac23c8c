#pragma once
// The engine's cloak on the HidHide driver.

#include "cloak/cloak.h"
#include "engine/engine.h"

namespace tindrale::engine {

class HidHideCloak final : public CloakControl {
public:
    explicit HidHideCloak(cloak::CloakSystem system = {}) : state_(std::move(system)) {}
    Result<void, std::string> apply(bool enable, const std::vector<std::string>& instance_ids) override;

private:
    cloak::CloakState state_;  // its release takes the program's entries out again
};

}  // namespace tindrale::engine
