#pragma once

// A small CLAP host for tests: loads the built Aurelo.clap with dlopen and drives
// it through the CLAP ABI alone, as a host or a plug-in validator would.

#include "plugin/clap/ClapAbi.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace aurelo::test
{
// The loaded module; stays loaded for the whole test run.
struct ClapLibrary
{
    static ClapLibrary& get();

    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
    std::string error;
};

class InputEvents
{
public:
    InputEvents();
    InputEvents (const InputEvents&) = delete;
    InputEvents& operator= (const InputEvents&) = delete;

    void addParamValue (clap_id id, double value, uint32_t time = 0);
    void addRaw (const clap_event_header_t& header);  // any other event, copied as given
    const clap_input_events_t* list() const { return &events; }

private:
    std::vector<std::vector<uint8_t>> stored;
    clap_input_events_t events;
};

class OutputEvents
{
public:
    OutputEvents();
    OutputEvents (const OutputEvents&) = delete;
    OutputEvents& operator= (const OutputEvents&) = delete;

    const clap_output_events_t* list() const { return &events; }
    const std::vector<std::vector<uint8_t>>& received() const { return stored; }

private:
    std::vector<std::vector<uint8_t>> stored;
    clap_output_events_t events;
};

class TestHost
{
public:
    TestHost();
    TestHost (const TestHost&) = delete;
    TestHost& operator= (const TestHost&) = delete;

    const clap_host_t* get() const { return &host; }

    // Which event-loop support the host offers, chosen before any instance exists.
    bool offersFds = false;
    bool offersTimers = false;
    std::vector<int> registeredFds;
    std::vector<clap_id> registeredTimers;

    // The gui extension: the plug-in's resize requests, answered by onResizeRequest
    // (accepted when it is empty).
    bool offersGui = false;
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;
    std::function<bool (uint32_t, uint32_t)> onResizeRequest;

    int rescanCalls = 0;
    uint32_t lastRescanFlags = 0;
    int flushRequests = 0;
    int dirtyMarks = 0;   // state extension: mark_dirty
    int tailChanges = 0;  // tail extension: changed

private:
    clap_host_t host {};
    clap_host_params_t params {};
    clap_host_state_t state {};
    clap_host_tail_t tail {};
    clap_host_posix_fd_support_t fds {};
    clap_host_timer_support_t timers {};
    clap_host_gui_t gui {};
    clap_id nextTimer = 1;
};

class PluginInstance
{
public:
    explicit PluginInstance (TestHost& host);
    ~PluginInstance();
    PluginInstance (const PluginInstance&) = delete;
    PluginInstance& operator= (const PluginInstance&) = delete;

    const clap_plugin_t* plugin = nullptr;
    bool initialised = false;

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_audio_ports_t* audioPorts = nullptr;

    // Fails the running test when process() allocates on the calling thread.
    bool forbidAllocations = false;

    bool activate (double sampleRate, uint32_t maxFrames);
    void deactivate();

    // Runs the plug-in's event loop as a host's main thread would: the descriptors the
    // plug-in registered, else its timers, for the given time.
    void runEventLoop (TestHost& host, int milliseconds);

    std::vector<clap_param_info_t> paramInfos() const;
    clap_id idOf (const char* name) const;  // by display name
    std::vector<double> values() const;
    void setValues (const std::vector<std::pair<clap_id, double>>& changes);

    // Saves through a stream that takes at most `piece` bytes per call.
    bool save (std::vector<uint8_t>& bytes, size_t piece = SIZE_MAX) const;
    // Loads through a stream that hands over at most `piece` bytes per call.
    bool load (const std::vector<uint8_t>& bytes, size_t piece = SIZE_MAX) const;

    // One block, in place when `out` is null (the output buffers are then `in`).
    clap_process_status process (std::vector<std::vector<float>>& in,
                                 std::vector<std::vector<float>>* out,
                                 uint32_t frames,
                                 const InputEvents* events = nullptr,
                                 uint64_t inputConstantMask = 0,
                                 OutputEvents* outEvents = nullptr);

private:
    bool active = false;
    bool processing = false;
    int64_t steadyTime = 0;
};

// A stored state whose values differ from a new instance's, as a reopened project
// holds: every parameter drawn from its range by a generator seeded with `seed`.
struct StoredState
{
    std::vector<uint8_t> bytes;
    std::vector<double> values;  // as the instance that saved them reported them
};
// Empty when no instance could be made or it could not save.
std::optional<StoredState> randomStoredState (unsigned seed);
} // namespace aurelo::test
