/*
 * Builds three fixed presets. Each brace list fills the ReverbSlotSettings fields in declaration
 * order, from inputGainFactor through mix, so reordering that struct's fields would change what
 * every preset sets.
 */
#include "engine/reverb/ReverbSlotSettings.h"

namespace brumo
{
ReverbSlotSettings ReverbSlotSettings::small()
{
    return { 1.0f, 1.0f, 6782.0f, 269.0f, 0.56f, 5103.0f, 263.0f, 1.0f, 0.42f,
             0.569f, 0.551f, 0.468f, 0.516f, 0.805f, 0.232f, 1.0f, 1.0f };
}

ReverbSlotSettings ReverbSlotSettings::big()
{
    return { 1.0f, 1.0f, 8770.0f, 152.0f, 0.566f, 6749.0f, 302.0f, 1.0f, 0.67f,
             0.75f, 0.671f, 0.53f, 0.57f, 0.87f, 0.303f, 1.0f, 1.0f };
}

ReverbSlotSettings ReverbSlotSettings::lush()
{
    return { 1.0f, 1.0f, 5561.0f, 400.0f, 0.573f, 5000.0f, 460.0f, 1.0f, 0.84f,
             0.567f, 0.661f, 0.541f, 0.52f, 0.417f, 0.251f, 1.0f, 1.0f };
}
} // namespace brumo
