/*
 * Adapts the cloak module's apply to the engine's CloakControl, passing on only its error's text.
 */
#include "engine/hidhide_cloak.h"

namespace tindrale::engine {

Result<void, std::string> HidHideCloak::apply(bool enable, const std::vector<std::string>& instance_ids) {
    auto applied = cloak::apply(state_, enable, instance_ids);
    if (!applied) return err(applied.error().to_string());
    return {};
}

}  // namespace tindrale::engine
