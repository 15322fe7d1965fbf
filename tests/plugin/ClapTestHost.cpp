/*
 * Loads the built CLAP module once and wraps its C interface in small C++ helpers that tests drive
 * directly. ClapLibrary opens the module and fetches its plug-in factory. PluginInstance creates
 * one plug-in through that factory against a TestHost, whose clap_host_t and extension tables send
 * each callback back to that TestHost through host_data, where it is counted or recorded.
 * InputEvents and OutputEvents keep each event as its own byte vector and expose it through CLAP's
 * ctx-based lists. A TestHost's offer flags must be set before an instance is made, and the host
 * must outlive every instance made with it, because the plug-in calls back through the host
 * pointer it was given.
 */
#include "tests/plugin/ClapTestHost.h"

#include "tests/support/AllocationGuard.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include <poll.h>

namespace aurelo::test
{
ClapLibrary& ClapLibrary::get()
{
    // The lambda runs only on the first call, and a function-local static is initialised once even
    // when several threads call at the same time. On any failure the returned object keeps a null
    // factory, which is what PluginInstance checks.
    static ClapLibrary library = [] {
        ClapLibrary l;
        // RTLD_NOW resolves every symbol at load time, so a missing symbol fails here with
        // dlerror() text and not later in a test. RTLD_LOCAL keeps the module's symbols out of the
        // global namespace.
        l.handle = dlopen (AURELO_CLAP_FILE, RTLD_NOW | RTLD_LOCAL);
        if (l.handle == nullptr)
        {
            l.error = dlerror();
            return l;
        }
        l.entry = static_cast<const clap_plugin_entry_t*> (dlsym (l.handle, "clap_entry"));
        if (l.entry == nullptr || ! l.entry->init (AURELO_CLAP_FILE))
        {
            l.error = "clap_entry missing or its init failed";
            // Clearing entry leaves factory null as well, so callers see one failed state
            // whichever step failed.
            l.entry = nullptr;
            return l;
        }
        l.factory = static_cast<const clap_plugin_factory_t*> (l.entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
        return l;
    }();
    return library;
}

//==============================================================================
InputEvents::InputEvents()
{
    // The list reaches this object through ctx, which is why InputEvents cannot be copied. A copy
    // would still point at the original.
    events.ctx = this;
    events.size = [] (const clap_input_events_t* list) {
        return static_cast<uint32_t> (static_cast<const InputEvents*> (list->ctx)->stored.size());
    };
    events.get = [] (const clap_input_events_t* list, uint32_t index) -> const clap_event_header_t* {
        const auto& stored = static_cast<const InputEvents*> (list->ctx)->stored;
        if (index >= stored.size())
            return nullptr;
        // Each event has its own heap block. When stored grows, the inner vectors are moved and
        // keep their buffers, so pointers handed out earlier stay valid.
        return reinterpret_cast<const clap_event_header_t*> (stored[index].data());
    };
}

void InputEvents::addParamValue (clap_id id, double value, uint32_t time)
{
    clap_event_param_value_t event {};
    // The header fields are, in order: byte size, sample offset in the block, event space, type,
    // and flags.
    event.header = { sizeof (event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    event.param_id = id;
    // In CLAP, -1 in note_id, port_index, channel and key means "any", so the value applies to the
    // whole parameter.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    addRaw (event.header);
}

void InputEvents::addRaw (const clap_event_header_t& header)
{
    // Heap storage is aligned for the events' doubles and pointers.
    const auto* bytes = reinterpret_cast<const uint8_t*> (&header);
    // Copies exactly header.size bytes from where the header starts. The caller must pass the
    // header embedded at the front of a full event struct.
    stored.emplace_back (bytes, bytes + header.size);
}

OutputEvents::OutputEvents()
{
    events.ctx = this;
    events.try_push = [] (const clap_output_events_t* list, const clap_event_header_t* event) {
        // Events too small to hold a header are refused with false, and nothing is stored.
        if (event == nullptr || event->size < sizeof (clap_event_header_t))
            return false;
        const auto* bytes = reinterpret_cast<const uint8_t*> (event);
        static_cast<OutputEvents*> (list->ctx)->stored.emplace_back (bytes, bytes + event->size);
        return true;
    };
}

//==============================================================================
TestHost::TestHost()
{
    host.clap_version = CLAP_VERSION_INIT;
    host.host_data = this;
    host.name = "Aurelo test host";
    host.vendor = "Brumo";
    host.url = "";
    host.version = "1.0";
    // Returns the address of a member table, so the pointers stay valid for the TestHost's
    // lifetime. The fd, timer and gui tables are offered only when their flag is set at the moment
    // the plug-in asks.
    host.get_extension = [] (const clap_host_t* h, const char* id) -> const void* {
        auto* self = static_cast<TestHost*> (h->host_data);
        if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
            return &self->params;
        if (std::strcmp (id, CLAP_EXT_STATE) == 0)
            return &self->state;
        if (std::strcmp (id, CLAP_EXT_TAIL) == 0)
            return &self->tail;
        if (std::strcmp (id, CLAP_EXT_POSIX_FD_SUPPORT) == 0 && self->offersFds)
            return &self->fds;
        if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0 && self->offersTimers)
            return &self->timers;
        if (std::strcmp (id, CLAP_EXT_GUI) == 0 && self->offersGui)
            return &self->gui;
        return nullptr;
    };
    host.request_restart = [] (const clap_host_t*) {};
    host.request_process = [] (const clap_host_t*) {};
    host.request_callback = [] (const clap_host_t*) {};

    params.rescan = [] (const clap_host_t* h, clap_param_rescan_flags flags) {
        auto* self = static_cast<TestHost*> (h->host_data);
        ++self->rescanCalls;
        self->lastRescanFlags = flags;
    };
    params.clear = [] (const clap_host_t*, clap_id, clap_param_clear_flags) {};
    params.request_flush = [] (const clap_host_t* h) { ++static_cast<TestHost*> (h->host_data)->flushRequests; };
    state.mark_dirty = [] (const clap_host_t* h) { ++static_cast<TestHost*> (h->host_data)->dirtyMarks; };
    tail.changed = [] (const clap_host_t* h) { ++static_cast<TestHost*> (h->host_data)->tailChanges; };

    fds.register_fd = [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t) {
        static_cast<TestHost*> (h->host_data)->registeredFds.push_back (fd);
        return true;
    };
    fds.modify_fd = [] (const clap_host_t*, int, clap_posix_fd_flags_t) { return true; };
    fds.unregister_fd = [] (const clap_host_t* h, int fd) {
        auto& list = static_cast<TestHost*> (h->host_data)->registeredFds;
        auto found = std::find (list.begin(), list.end(), fd);
        if (found == list.end())
            return false;
        list.erase (found);
        return true;
    };

    gui.resize_hints_changed = [] (const clap_host_t*) {};
    gui.request_resize = [] (const clap_host_t* h, uint32_t width, uint32_t height) {
        auto* self = static_cast<TestHost*> (h->host_data);
        self->resizeRequests.emplace_back (width, height);
        // The request is recorded even when onResizeRequest refuses it.
        return ! self->onResizeRequest || self->onResizeRequest (width, height);
    };
    gui.request_show = [] (const clap_host_t*) { return true; };
    gui.request_hide = [] (const clap_host_t*) { return true; };
    gui.closed = [] (const clap_host_t*, bool) {};

    // Ids come from nextTimer, so they start at 1 and are never reused within one host. A zero
    // period or a null out-pointer is refused, and no id is spent.
    timers.register_timer = [] (const clap_host_t* h, uint32_t periodMs, clap_id* id) {
        auto* self = static_cast<TestHost*> (h->host_data);
        if (periodMs == 0 || id == nullptr)
            return false;
        *id = self->nextTimer++;
        self->registeredTimers.push_back (*id);
        return true;
    };
    // Returns false for an unknown id. This also covers a second unregister of the same id.
    timers.unregister_timer = [] (const clap_host_t* h, clap_id id) {
        auto& list = static_cast<TestHost*> (h->host_data)->registeredTimers;
        auto found = std::find (list.begin(), list.end(), id);
        if (found == list.end())
            return false;
        list.erase (found);
        return true;
    };
}

//==============================================================================
PluginInstance::PluginInstance (TestHost& host)
{
    auto& library = ClapLibrary::get();
    if (library.factory == nullptr)
        return;

    // The factory receives this host's clap_host_t, so the TestHost must outlive the instance.
    plugin = library.factory->create_plugin (library.factory, host.get(), "com.brumo.aurelo");
    if (plugin == nullptr)
        return;

    // The extensions below are queried even when init fails. Callers check initialised before they
    // use them.
    initialised = plugin->init (plugin);
    params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    audioPorts = extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
}

PluginInstance::~PluginInstance()
{
    if (plugin == nullptr)
        return;
    // The plug-in is stopped and deactivated before destroy, so a test can drop an instance while
    // it is still active.
    deactivate();
    plugin->destroy (plugin);
}

bool PluginInstance::activate (double sampleRate, uint32_t maxFrames)
{
    // The minimum frame count is 1 and the maximum is maxFrames. start_processing is called only
    // when activation succeeded.
    active = plugin->activate (plugin, sampleRate, 1, maxFrames);
    processing = active && plugin->start_processing (plugin);
    return active && processing;
}

void PluginInstance::deactivate()
{
    if (processing)
        plugin->stop_processing (plugin);
    if (active)
        plugin->deactivate (plugin);
    // Both flags are cleared, so a second call, such as the one from the destructor, does nothing.
    processing = active = false;
}

void PluginInstance::runEventLoop (TestHost& host, int milliseconds)
{
    const auto* fdSupport = extension<clap_plugin_posix_fd_support_t> (CLAP_EXT_POSIX_FD_SUPPORT);
    const auto* timerSupport = extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

    while (std::chrono::steady_clock::now() < deadline)
    {
        // Registered descriptors take priority. Timers run only on turns where no fd is registered
        // or the plug-in lacks fd support.
        if (! host.registeredFds.empty() && fdSupport != nullptr)
        {
            std::vector<pollfd> polled;
            for (int fd : host.registeredFds)
                polled.push_back ({ fd, POLLIN, 0 });
            // Waits at most 5 ms. Error and hang-up are delivered as reads too, so the plug-in
            // sees a closed descriptor.
            if (poll (polled.data(), polled.size(), 5) > 0)
                for (const auto& p : polled)
                    if ((p.revents & (POLLIN | POLLERR | POLLHUP)) != 0)
                        fdSupport->on_fd (plugin, p.fd, CLAP_POSIX_FD_READ);
        }
        else
        {
            if (timerSupport != nullptr)
                for (clap_id id : std::vector<clap_id> (host.registeredTimers))
                    timerSupport->on_timer (plugin, id);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }
}

std::vector<clap_param_info_t> PluginInstance::paramInfos() const
{
    // Sized from count(), then each slot is filled by index. The return value of get_info is not
    // checked.
    std::vector<clap_param_info_t> infos (params->count (plugin));
    for (uint32_t i = 0; i < infos.size(); ++i)
        params->get_info (plugin, i, &infos[i]);
    return infos;
}

clap_id PluginInstance::idOf (const char* name) const
{
    // Calls paramInfos() again on each call and returns the first parameter whose display name
    // matches exactly.
    for (const auto& info : paramInfos())
        if (std::strcmp (info.name, name) == 0)
            return info.id;
    return CLAP_INVALID_ID;
}

std::vector<double> PluginInstance::values() const
{
    std::vector<double> result;
    for (const auto& info : paramInfos())
    {
        // If get_value writes nothing, this value is what lands in the result.
        double value = -12345.0;
        params->get_value (plugin, info.id, &value);
        result.push_back (value);
    }
    return result;
}

void PluginInstance::setValues (const std::vector<std::pair<clap_id, double>>& changes)
{
    InputEvents in;
    for (const auto& [id, value] : changes)
        in.addParamValue (id, value);
    OutputEvents out;
    // Applies the changes through flush outside any process call, all at sample time 0. Events the
    // plug-in sends back are discarded.
    params->flush (plugin, in.list(), out.list());
}

bool PluginInstance::save (std::vector<uint8_t>& bytes, size_t piece) const
{
    struct Sink
    {
        std::vector<uint8_t>* bytes;
        size_t piece;
    } sink { &bytes, piece };

    bytes.clear();
    clap_ostream_t stream {};
    stream.ctx = &sink;
    stream.write = [] (const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t {
        auto* sink = static_cast<Sink*> (s->ctx);
        // Takes at most piece bytes and returns that count. With piece 4 and a 10-byte write, it
        // returns 4, and the plug-in must write the remaining 6 itself.
        const auto n = std::min<uint64_t> (size, sink->piece);
        const auto* b = static_cast<const uint8_t*> (buffer);
        sink->bytes->insert (sink->bytes->end(), b, b + n);
        return static_cast<int64_t> (n);
    };
    return state->save (plugin, &stream);
}

bool PluginInstance::load (const std::vector<uint8_t>& bytes, size_t piece) const
{
    struct Source
    {
        const std::vector<uint8_t>* bytes;
        size_t piece;
        size_t position = 0;
    } source { &bytes, piece };

    clap_istream_t stream {};
    stream.ctx = &source;
    stream.read = [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t {
        auto* source = static_cast<Source*> (s->ctx);
        // The third bound stops at the end of the data. With 10 bytes and piece 4, reads return 4,
        // 4, 2 and then 0, which signals end of stream.
        const auto n = std::min<uint64_t> ({ size, source->piece, source->bytes->size() - source->position });
        if (n > 0)
            std::memcpy (buffer, source->bytes->data() + source->position, n);
        source->position += n;
        return static_cast<int64_t> (n);
    };
    return state->load (plugin, &stream);
}

clap_process_status PluginInstance::process (std::vector<std::vector<float>>& in,
                                             std::vector<std::vector<float>>* out,
                                             uint32_t frames,
                                             const InputEvents* events,
                                             uint64_t inputConstantMask,
                                             OutputEvents* outEvents)
{
    std::vector<float*> inPointers, outPointers;
    for (auto& channel : in)
        inPointers.push_back (channel.data());
    // With out null, the output pointers are in's own buffers, so the plug-in processes in place.
    for (auto& channel : (out != nullptr ? *out : in))
        outPointers.push_back (channel.data());

    clap_audio_buffer_t input {};
    input.data32 = inPointers.data();
    input.channel_count = static_cast<uint32_t> (inPointers.size());
    input.constant_mask = inputConstantMask;

    clap_audio_buffer_t output {};
    output.data32 = outPointers.data();
    output.channel_count = static_cast<uint32_t> (outPointers.size());

    // Used when the caller passes no lists, so the plug-in always receives non-null event lists.
    InputEvents none;
    OutputEvents sink;

    clap_process_t p {};
    p.steady_time = steadyTime;
    p.frames_count = frames;
    p.audio_inputs = &input;
    p.audio_outputs = &output;
    p.audio_inputs_count = 1;
    p.audio_outputs_count = 1;
    p.in_events = events != nullptr ? events->list() : none.list();
    p.out_events = outEvents != nullptr ? outEvents->list() : sink.list();

    // The block gets the time before the advance, so blocks of 256 frames carry 0, 256, 512 and so
    // on.
    steadyTime += frames;
    if (! forbidAllocations)
        return plugin->process (plugin, &p);

    // The guard covers only this call. The vector building above may allocate freely.
    AllocationGuard guard;
    return plugin->process (plugin, &p);
}

//==============================================================================
std::optional<StoredState> randomStoredState (unsigned seed)
{
    TestHost host;
    PluginInstance instance (host);
    if (! instance.initialised)
        return std::nullopt;

    // Seeding makes the drawn values repeatable: the same seed gives the same state on every run.
    std::mt19937 random (seed);
    std::vector<std::pair<clap_id, double>> changes;
    for (const auto& info : instance.paramInfos())
        changes.emplace_back (info.id, std::uniform_real_distribution<double> (info.min_value, info.max_value) (random));
    instance.setValues (changes);

    StoredState stored;
    if (! instance.save (stored.bytes))
        return std::nullopt;
    // Read back after setValues, so the stored values are whatever the plug-in kept, not the
    // values that were drawn.
    stored.values = instance.values();
    return stored;
}
} // namespace aurelo::test
