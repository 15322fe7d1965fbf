// The CLAP deliverable's entry: one plug-in factory with one descriptor.

#include "plugin/clap/ClapAbi.h"
#include "plugin/clap/ClapPlugin.h"

#include <cstring>

namespace
{
// The nullptr ends the list for a host that walks it.
const char* const features[] = { "audio-effect", "stereo", nullptr };

const clap_plugin_descriptor_t descriptor {
    CLAP_VERSION_INIT,
    "com.brumo.aurelo",
    "Aurelo",
    "Brumo",
    "",
    "",
    "",
    "1.01.03",
    "Aurelo",
    features,
};

// Only the major number decides, so any 1.x host passes and a 0.x host is refused.
bool isCompatible (const clap_version_t& version)
{
    return version.major >= 1;
}

const clap_plugin_factory_t factory {
    [] (const clap_plugin_factory_t*) -> uint32_t { return 1; },
    [] (const clap_plugin_factory_t*, uint32_t index) -> const clap_plugin_descriptor_t* {
        // Only index 0 exists, matching the count of 1 above.
        return index == 0 ? &descriptor : nullptr;
    },
    [] (const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId) -> const clap_plugin_t* {
        // A null host or id, a host below major 1 or an id other than the descriptor's gets
        // nullptr and no instance.
        if (host == nullptr || pluginId == nullptr || ! isCompatible (host->clap_version)
            || std::strcmp (pluginId, descriptor.id) != 0)
            return nullptr;
        // The instance owns itself from here until the host's destroy call deletes it.
        return (new brumo::ClapPlugin (host, &descriptor))->getClapPlugin();
    },
};
} // namespace

extern "C" {
// Default visibility keeps this symbol exported even when the module hides its other symbols.
__attribute__ ((visibility ("default"))) extern const clap_plugin_entry_t clap_entry;

const clap_plugin_entry_t clap_entry {
    CLAP_VERSION_INIT,
    [] (const char*) { return true; },
    [] () {},
    [] (const char* factoryId) -> const void* {
        // Only the plug-in factory id is answered; a null or any other id gets nullptr.
        return factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr;
    },
};
}
