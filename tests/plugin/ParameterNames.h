#pragma once

namespace aurelo::test
{
// The parameters' display names in the host's parameter order, as both formats show them.
inline constexpr const char* parameterNames[] = {
    "In Gain",        "Comp",           "EQ",           "EQ-Low",          "EQ-Mid",          "EQ-Hi",
    "EQ-Air",         "FX",             "De-ess",       "Drive",           "Phone",           "Chorus",
    "Doubler",        "Delay",          "Delay Ping-Pong", "Delay Time",   "Delay Feedback",  "Delay Filter",
    "Delay Mix",      "Reverb Section", "Short Enable", "Short Level",     "Small Enable",    "Small Level",
    "Big Enable",     "Big Level",      "Lush Enable",  "Lush Level",      "Out Gain",        "Bypass",
};
} // namespace aurelo::test
