#pragma once
// The adaptive-trigger effect that a profile's trigger preset stands for.

#include "config/model.h"
#include "protocol/trigger_effect.h"

namespace tindrale::engine {

// The effect of a profile's trigger preset; Custom reads the side's CustomTriggerConfig.
protocol::TriggerEffect trigger_effect_for_preset(config::TriggerPreset preset,
                                                  const config::CustomTriggerConfig& custom);

}  // namespace tindrale::engine
