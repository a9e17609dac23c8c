/*
 * Provides the fallback factory, which logs and fails for every request, and the step that
 * replaces a session's backend with one for a newly requested mode.
 */
#include "engine/virtual_target.h"

#include "common/log.h"

namespace tindrale::engine {

namespace {
constexpr const char* kTarget = "tindrale::engine::session";
}  // namespace

Result<std::unique_ptr<VirtualTarget>, VirtualTargetError> PassThroughTargetFactory::build(
    const TargetRequest& request) {
    log::warn(kTarget, session::kBackendUnavailable, {{"mode", config::variant_name(request.mode)}});
    return err(VirtualTargetError{session::kBackendUnavailable});
}

namespace session {

config::EmulationMode apply_emulation_target(std::unique_ptr<VirtualTarget>& slot, TargetFactory& factory,
                                             const TargetRequest& request) {
    // The old backend is released before building, so a failed build leaves the slot empty rather
    // than keeping the previous controller plugged in.
    slot.reset();
    if (request.mode == config::EmulationMode::None) return config::EmulationMode::None;
    auto built = factory.build(request);
    if (!built) return config::EmulationMode::None;
    slot = std::move(*built);
    // A successful build that yields a null pointer also reports None, so the result always
    // matches whether the slot holds a backend.
    return slot ? request.mode : config::EmulationMode::None;
}

}  // namespace session
}  // namespace tindrale::engine
