// The CLAP binding driven in process, where the test can act as the editor: changes
// made on the plug-in side must reach the host as output events.

#include "engine/PluginProcessor.h"
#include "plugin/clap/ClapPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// A clap_host_t whose host_data points back at this object, so each captureless callback can find
// the counters it updates. A copy would still point at the original, so the object stays where it
// was built.
struct RecordingHost
{
    RecordingHost()
    {
        host.clap_version = CLAP_VERSION_INIT;
        host.host_data = this;
        host.name = "recording host";
        host.vendor = host.url = host.version = "";
        // Hands out only the four host extensions the tests watch. Any other id gets nullptr, as
        // from a host without that extension.
        host.get_extension = [] (const clap_host_t* h, const char* id) -> const void* {
            auto* self = static_cast<RecordingHost*> (h->host_data);
            if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
                return &self->params;
            if (std::strcmp (id, CLAP_EXT_GUI) == 0)
                return &self->gui;
            if (std::strcmp (id, CLAP_EXT_STATE) == 0)
                return &self->state;
            if (std::strcmp (id, CLAP_EXT_TAIL) == 0)
                return &self->tail;
            return nullptr;
        };
        // The chained assignment gives all three requests one shared no-op. Flush requests are
        // counted separately, through params.request_flush.
        host.request_restart = host.request_process = host.request_callback = [] (const clap_host_t*) {};

        params.rescan = [] (const clap_host_t* h, clap_param_rescan_flags) { ++self (h).rescans; };
        params.clear = [] (const clap_host_t*, clap_id, clap_param_clear_flags) {};
        params.request_flush = [] (const clap_host_t* h) { ++self (h).flushRequests; };

        gui.resize_hints_changed = [] (const clap_host_t*) {};
        // Records every size the plug-in asks for and grants it, so a test can read back the last
        // request.
        gui.request_resize = [] (const clap_host_t* h, uint32_t w, uint32_t hgt) {
            self (h).resizes.emplace_back (w, hgt);
            return true;
        };
        gui.request_show = gui.request_hide = [] (const clap_host_t*) { return true; };
        gui.closed = [] (const clap_host_t*, bool) {};

        state.mark_dirty = [] (const clap_host_t* h) { ++self (h).dirtyMarks; };
        tail.changed = [] (const clap_host_t* h) { ++self (h).tailChanges; };
    }

    static RecordingHost& self (const clap_host_t* h) { return *static_cast<RecordingHost*> (h->host_data); }

    clap_host_t host {};
    clap_host_params_t params {};
    clap_host_gui_t gui {};
    clap_host_state_t state {};
    clap_host_tail_t tail {};
    // These counters start at zero. The fixture zeroes the flush and dirty counts again after its
    // first flush, so tests compare either against those starting values or against a snapshot
    // taken before an action.
    int rescans = 0;
    int tailChanges = 0;
    int flushRequests = 0;
    int dirtyMarks = 0;
    std::vector<std::pair<uint32_t, uint32_t>> resizes;
};

// One output event reduced to what the tests compare. Gesture events keep their id and leave the
// value at 0.
struct Received
{
    uint16_t type;
    clap_id id;
    double value;
};

class EventSink
{
public:
    EventSink()
    {
        list.ctx = this;
        // Any event type other than a param value is read through the gesture event's layout, for
        // its param_id.
        list.try_push = [] (const clap_output_events_t* l, const clap_event_header_t* e) {
            auto* sink = static_cast<EventSink*> (l->ctx);
            Received r { e->type, 0, 0.0 };
            if (e->type == CLAP_EVENT_PARAM_VALUE)
            {
                const auto* v = reinterpret_cast<const clap_event_param_value_t*> (e);
                r.id = v->param_id;
                r.value = v->value;
            }
            else
            {
                r.id = reinterpret_cast<const clap_event_param_gesture_t*> (e)->param_id;
            }
            sink->events.push_back (r);
            // Returning true tells the plug-in every push succeeded.
            return true;
        };
    }

    clap_output_events_t list {};
    std::vector<Received> events;
};

// A 64-frame stereo block processed in place, its output events going to `sink`.
struct StereoBlock
{
    // Inputs and outputs name the same buffer, so processing is in place. The vectors are
    // value-initialised, so the block starts silent.
    explicit StereoBlock (EventSink& sink)
    {
        buffer.data32 = channels;
        buffer.channel_count = 2;
        process.frames_count = 64;
        process.audio_inputs = &buffer;
        process.audio_outputs = &buffer;
        process.audio_inputs_count = process.audio_outputs_count = 1;
        process.out_events = &sink.list;
    }
    // Not copyable, because channels and buffer.data32 point into this object's own vectors and
    // array.
    StereoBlock (const StereoBlock&) = delete;
    StereoBlock& operator= (const StereoBlock&) = delete;

    // Declared before channels, so the vectors already exist when channels takes their data
    // pointers.
    std::vector<float> left = std::vector<float> (64), right = std::vector<float> (64);
    float* channels[2] = { left.data(), right.data() };
    clap_audio_buffer_t buffer {};
    clap_process_t process {};
};

const clap_plugin_descriptor_t descriptor { CLAP_VERSION_INIT, "com.brumo.aurelo", "Aurelo", "Brumo", "", "", "",
                                            "1.01.03", "Aurelo", nullptr };

class ClapBinding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Held by a raw pointer. The test ends it only through plugin->destroy in TearDown.
        binding = new brumo::ClapPlugin (&host.host, &descriptor);
        plugin = binding->getClapPlugin();
        ASSERT_TRUE (plugin->init (plugin));
        params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
        ASSERT_NE (params, nullptr);

        // The host collects the start preset's values first, as any host's next flush does.
        EventSink startValues;
        params->flush (plugin, nullptr, &startValues.list);
        // Zeroed after that flush, so each test counts only the flush requests and dirty marks its
        // own actions cause.
        host.flushRequests = host.dirtyMarks = 0;
    }

    void TearDown() override { plugin->destroy (plugin); }

    // The tests reach parameters by index on the processor side and by id on the CLAP side. This
    // maps an index to its id through get_info.
    clap_id idAt (uint32_t index) const
    {
        clap_param_info_t info {};
        params->get_info (plugin, index, &info);
        return info.id;
    }

    RecordingHost host;
    brumo::ClapPlugin* binding = nullptr;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
};
} // namespace

TEST_F (ClapBinding, EditorGesturesReachTheHostInOrder)
{
    // Index 1 on the processor side is matched against idAt (1) below, so the test relies on the
    // CLAP parameter order following the processor's.
    auto* comp = binding->getProcessor()->getParameters()[1];  // "Comp", 0..1
    const int flushesBefore = host.flushRequests;

    comp->beginChangeGesture();
    comp->setValueNotifyingHost (0.25f);
    comp->setValueNotifyingHost (0.5f);
    comp->endChangeGesture();
    EXPECT_GT (host.flushRequests, flushesBefore) << "not processing, so the host is asked to flush";

    EventSink sink;
    params->flush (plugin, nullptr, &sink.list);
    const auto id = idAt (1);
    // Exactly four events: the begin, both values in the order they were set, and the end. Neither
    // value is merged into the other.
    ASSERT_EQ (sink.events.size(), 4u);
    EXPECT_EQ (sink.events[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (sink.events[1].type, CLAP_EVENT_PARAM_VALUE);
    // Comp's range is 0..1, so the normalized values come back unchanged as plain values.
    EXPECT_NEAR (sink.events[1].value, 0.25, 1e-6);
    EXPECT_EQ (sink.events[2].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_NEAR (sink.events[2].value, 0.5, 1e-6);
    EXPECT_EQ (sink.events[3].type, CLAP_EVENT_PARAM_GESTURE_END);
    for (const auto& e : sink.events)
        EXPECT_EQ (e.id, id);

    // Processing, the host may still call neither process nor flush for an idle track
    // until asked: every change from the editor's side asks for a flush.
    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 64));
    ASSERT_TRUE (plugin->start_processing (plugin));
    // Snapshots taken after activation, so only the edit below is counted, not anything activation
    // itself asked for.
    const int flushesProcessing = host.flushRequests;
    const int dirtyProcessing = host.dirtyMarks;
    comp->beginChangeGesture();
    comp->setValueNotifyingHost (0.75f);
    comp->endChangeGesture();
    EXPECT_GT (host.flushRequests, flushesProcessing) << "processing, and still the host is asked to flush";
    EXPECT_GT (host.dirtyMarks, dirtyProcessing) << "an edit marks the host's project as changed";

    EventSink idle;
    params->flush (plugin, nullptr, &idle.list);
    // Three events this time, since only one value was set inside the gesture.
    ASSERT_EQ (idle.events.size(), 3u);
    EXPECT_EQ (idle.events[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (idle.events[1].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_NEAR (idle.events[1].value, 0.75, 1e-6);
    EXPECT_EQ (idle.events[2].type, CLAP_EVENT_PARAM_GESTURE_END);
    for (const auto& e : idle.events)
        EXPECT_EQ (e.id, id);

    // A host that does call process gets the change from the next block instead.
    auto* time = binding->getProcessor()->getParameters()[15];  // "Delay Time", 0..20
    // Normalized 0.5 of the 0..20 range is the plain value 10 that the event must carry. Set
    // outside a gesture, it should produce no begin or end event.
    time->setValueNotifyingHost (0.5f);

    EventSink processed;
    StereoBlock stereo (processed);
    // A processed block delivers the queued change through its own out_events, without waiting for
    // a flush.
    ASSERT_EQ (plugin->process (plugin, &stereo.process), CLAP_PROCESS_CONTINUE);
    ASSERT_EQ (processed.events.size(), 1u);
    EXPECT_EQ (processed.events[0].id, idAt (15));
    EXPECT_EQ (processed.events[0].value, 10.0);
    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
}

// The processor suspends itself below the lowest rate it runs at; the host hears
// of it as a refused activation, and a later activation at a good rate succeeds.
TEST_F (ClapBinding, ActivationBelowTheLowestRateIsRefused)
{
    // Every rate below 8000 Hz is refused. start_processing also fails while no activation has
    // succeeded.
    for (const double rate : { 7999.0, 4000.0, 1000.0 })
    {
        EXPECT_FALSE (plugin->activate (plugin, rate, 1, 64)) << rate;
        EXPECT_FALSE (plugin->start_processing (plugin)) << rate;
    }
    // 8000 Hz itself is accepted, and the refused attempts leave the processor unsuspended.
    ASSERT_TRUE (plugin->activate (plugin, 8000.0, 1, 64));
    EXPECT_FALSE (binding->getProcessor()->isSuspended());
    plugin->deactivate (plugin);
}

TEST_F (ClapBinding, RestoredStateIsNotReportedAsEdits)
{
    const auto* state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
    ASSERT_NE (state, nullptr);

    juce::MemoryBlock saved;
    binding->getProcessor()->getStateInformation (saved);
    // An edit made after saving and then flushed away, so the load below really changes a value
    // back.
    binding->getProcessor()->getParameters()[1]->setValueNotifyingHost (0.9f);
    EventSink discard;
    params->flush (plugin, nullptr, &discard.list);

    // Read cursor over the saved bytes, advanced by the stream's read callback.
    struct Source
    {
        const juce::MemoryBlock* data;
        size_t position = 0;
    } source { &saved };
    clap_istream_t stream {};
    stream.ctx = &source;
    stream.read = [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t {
        auto* src = static_cast<Source*> (s->ctx);
        // Gives at most what remains. Once the position reaches the end it returns 0, which tells
        // the plug-in the stream is exhausted.
        const auto n = std::min<uint64_t> (size, src->data->getSize() - src->position);
        std::memcpy (buffer, static_cast<const char*> (src->data->getData()) + src->position, n);
        src->position += n;
        return static_cast<int64_t> (n);
    };

    const int rescansBefore = host.rescans;
    const int flushesBefore = host.flushRequests;
    const int dirtyBefore = host.dirtyMarks;
    ASSERT_TRUE (state->load (plugin, &stream));
    // Neither a rescan, a flush request nor a dirty mark is expected from a load the host itself
    // started.
    EXPECT_EQ (host.rescans, rescansBefore) << "the host that loads a state reads its values itself";
    EXPECT_EQ (host.flushRequests, flushesBefore);
    EXPECT_EQ (host.dirtyMarks, dirtyBefore);
    EventSink sink;
    params->flush (plugin, nullptr, &sink.list);
    // No events at all: a restored value is not queued as an edit for the next flush.
    EXPECT_TRUE (sink.events.empty());
}

TEST_F (ClapBinding, EditorSizeFollowsScaleAndResizes)
{
    const auto* gui = static_cast<const clap_plugin_gui_t*> (plugin->get_extension (plugin, CLAP_EXT_GUI));
    ASSERT_NE (gui, nullptr);
    uint32_t width = 0, height = 0;
    // get_size fails until create has made an editor.
    EXPECT_FALSE (gui->get_size (plugin, &width, &height)) << "no editor yet";

    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
    auto* editor = binding->getProcessor()->getActiveEditor();
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (gui->get_size (plugin, &width, &height));
    EXPECT_EQ (width, static_cast<uint32_t> (editor->getWidth()));
    EXPECT_EQ (height, static_cast<uint32_t> (editor->getHeight()));
    EXPECT_TRUE (gui->set_size (plugin, width, height));
    // Only the size already reported is accepted; any other size is refused.
    EXPECT_FALSE (gui->set_size (plugin, width + 10, height));

    // At scale 2 the reported size is double the editor's own, which keeps its unscaled size.
    ASSERT_TRUE (gui->set_scale (plugin, 2.0));
    ASSERT_TRUE (gui->get_size (plugin, &width, &height));
    EXPECT_EQ (width, static_cast<uint32_t> (2 * editor->getWidth()));
    // A scale of 0 is refused.
    EXPECT_FALSE (gui->set_scale (plugin, 0.0));

    // The editor resizing itself asks the host for the new size.
    editor->setSize (400, 300);
    ASSERT_FALSE (host.resizes.empty());
    // The editor's new 400 by 300 reaches the host multiplied by the scale of 2 set above, as 800
    // by 600.
    EXPECT_EQ (host.resizes.back(), std::make_pair (800u, 600u));

    gui->destroy (plugin);
    EXPECT_EQ (binding->getProcessor()->getActiveEditor(), nullptr);
}

// A preset chosen from the editor's menu sets many parameters at once on the message
// thread; a processing host that runs no block for the track still hears of each.
TEST_F (ClapBinding, PresetChosenInTheEditorReachesTheHost)
{
    auto* processor = dynamic_cast<brumo::PluginProcessor*> (binding->getProcessor());
    ASSERT_NE (processor, nullptr);
    auto& presets = processor->presetManager.factoryPresets;
    // At least two presets, so the indices the loop uses (1, size/2, size-1 and 0) all exist.
    ASSERT_GT (presets.size(), 1u);

    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 64));
    ASSERT_TRUE (plugin->start_processing (plugin));

    const auto count = params->count (plugin);
    // Plain values read through the CLAP side, in index order.
    auto valuesNow = [&] {
        std::vector<double> values (count);
        for (uint32_t i = 0; i < count; ++i)
            params->get_value (plugin, idAt (i), &values[i]);
        return values;
    };

    // Several presets in a row, so that each differs from the one before in some values.
    for (size_t index : { size_t { 1 }, presets.size() / 2, presets.size() - 1, size_t { 0 } })
    {
        SCOPED_TRACE (presets[index]["name"].toString().toStdString());
        const auto before = valuesNow();
        const int flushesBefore = host.flushRequests;
        processor->presetManager.loadPreset (presets[index]);
        const auto after = valuesNow();
        // A preset equal to the previous state would make the event check below prove nothing.
        ASSERT_NE (before, after) << "the test needs a preset that changes something";
        EXPECT_GT (host.flushRequests, flushesBefore);

        EventSink sink;
        params->flush (plugin, nullptr, &sink.list);
        // Starts from the values before the load and overwrites only what the events report. An
        // unchanged value needs no event, but a missed change shows up as a mismatch.
        std::vector<double> heard = before;
        for (const auto& e : sink.events)
        {
            ASSERT_EQ (e.type, CLAP_EVENT_PARAM_VALUE) << "a preset is no gesture";
            bool known = false;
            for (uint32_t i = 0; i < count; ++i)
                if (idAt (i) == e.id)
                {
                    heard[i] = e.value;
                    known = true;
                }
            // An event for an id that no parameter has would go unmatched here.
            EXPECT_TRUE (known) << e.id;
        }
        // The host's picture of the values matches the plug-in's.
        for (uint32_t i = 0; i < count; ++i)
            EXPECT_NEAR (heard[i], after[i], 1e-5 * std::max (1.0, std::fabs (after[i]))) << i;
    }

    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
}

TEST_F (ClapBinding, ResizeHintsSayTheHostCannotResize)
{
    const auto* gui = static_cast<const clap_plugin_gui_t*> (plugin->get_extension (plugin, CLAP_EXT_GUI));
    ASSERT_NE (gui, nullptr);
    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));

    clap_gui_resize_hints_t hints;
    // Filled with 0xff, so a flag the plug-in leaves unwritten reads as true and fails the checks.
    std::memset (&hints, 0xff, sizeof (hints));
    ASSERT_TRUE (gui->get_resize_hints (plugin, &hints));
    EXPECT_FALSE (hints.can_resize_horizontally);
    EXPECT_FALSE (hints.can_resize_vertically);
    EXPECT_FALSE (hints.preserve_aspect_ratio) << "meaningful only for a host that may resize both ways";
    // Cross-multiplied, so the ratio is checked without division: width to height must be 903 to
    // 529.
    EXPECT_EQ (hints.aspect_ratio_width * 529u, hints.aspect_ratio_height * 903u) << "the design's shape";
    EXPECT_FALSE (gui->can_resize (plugin));
    // A null hints pointer is refused.
    EXPECT_FALSE (gui->get_resize_hints (plugin, nullptr));

    gui->destroy (plugin);
}

namespace
{
// The plug-in's processor with a tail the test sets, standing in for settings that
// ring longer.
struct ProcessorWithSetTail : brumo::PluginProcessor
{
    // Reads the stored value on every call, so a change shows at the next query.
    double getTailLengthSeconds() const override { return seconds.load(); }
    std::atomic<double> seconds { 3.0 };
};

struct BindingWithSetTail : brumo::ClapPlugin
{
    using brumo::ClapPlugin::ClapPlugin;
    // The binding builds its processor through this override, so the ClapPlugin under test runs
    // with the adjustable tail.
    juce::AudioProcessor* createProcessor() override { return new ProcessorWithSetTail; }
};
} // namespace

TEST (ClapBindingTail, ChangesAreReportedOnceFromTheNextBlock)
{
    RecordingHost host;
    auto* binding = new BindingWithSetTail (&host.host, &descriptor);
    const auto* plugin = binding->getClapPlugin();
    ASSERT_TRUE (plugin->init (plugin));
    // A reference cast throws instead of giving null, so a binding that skipped the override fails
    // here.
    auto& processor = dynamic_cast<ProcessorWithSetTail&> (*binding->getProcessor());
    const auto* tail = static_cast<const clap_plugin_tail_t*> (plugin->get_extension (plugin, CLAP_EXT_TAIL));
    const auto* params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
    ASSERT_NE (tail, nullptr);

    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 64));
    ASSERT_TRUE (plugin->start_processing (plugin));
    EventSink sink;
    StereoBlock stereo (sink);
    // An ASSERT inside the lambda returns only from the lambda, so a failed block does not end the
    // test by itself.
    auto block = [&] { ASSERT_EQ (plugin->process (plugin, &stereo.process), CLAP_PROCESS_CONTINUE); };

    block();
    EXPECT_EQ (host.tailChanges, 0) << "the tail at activation is the one the host can read";
    // 3.0 seconds at 48000 Hz is 144000 samples.
    EXPECT_EQ (tail->get (plugin), 144000u);

    struct Step
    {
        double seconds;
        uint32_t samples;
        int changes;
    };
    // 28.5 seconds gives 1368000 samples. Setting it a second time adds no change, since the value
    // is the same. 3.00001 seconds gives 144000.48, reported as 144000, so it counts as no change
    // either. Infinity saturates at UINT32_MAX and makes the third change.
    for (const auto& step : { Step { 28.5, 1368000u, 1 }, Step { 28.5, 1368000u, 1 }, Step { 3.0, 144000u, 2 },
                              Step { 3.00001, 144000u, 2 }, Step { INFINITY, UINT32_MAX, 3 } })
    {
        SCOPED_TRACE (step.seconds);
        processor.seconds = step.seconds;
        EXPECT_EQ (tail->get (plugin), step.samples);
        const int beforeFlush = host.tailChanges;
        params->flush (plugin, nullptr, &sink.list);
        // A flush alone never reports a tail change.
        EXPECT_EQ (host.tailChanges, beforeFlush) << "reported from the audio thread's block, not from a flush";
        block();
        // Counted from the first block after the change, and not again from the block after it.
        EXPECT_EQ (host.tailChanges, step.changes) << "from the next block, once";
        block();
        EXPECT_EQ (host.tailChanges, step.changes);
    }

    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
    // This test builds its own binding, so it ends it here rather than in a TearDown.
    plugin->destroy (plugin);
}
