/*
 * Wraps the framework's audio processor as a CLAP plug-in. The constructor fills the C plugin
 * table, and every function pointer there or in the static extension tables recovers the instance
 * from plugin_data and calls a member. init builds the processor and a parameter table with hashed
 * ids sorted for lookup. activate prepares the processor, and process runs it in place on the
 * host's output buffers. Host parameter events are applied in process or flush; the processor's
 * own changes queue in a FIFO that the next process or flush drains.
 */
#include "plugin/clap/ClapPlugin.h"

#include "engine/parameters/ParameterTextReader.h"
#include "engine/parameters/StateTreeLimits.h"
#include "engine/parameters/Utf8Text.h"
#include "engine/parameters/ValueTreeStream.h"
#include "plugin/clap/ClapEventLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// The framework's plug-in factory function that builds the processor; createProcessor calls it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace brumo
{
namespace
{
// Set while host parameter changes are applied on this thread, so that the
// processor's change notifications for them are not sent back to the host.
thread_local const void* applyingHostChangesFor = nullptr;

// Set while the host is inside process or flush on this thread: whatever is queued
// then goes out at the end of that same call, and a host must not be asked for a
// flush from there.
thread_local const void* collectingEventsFor = nullptr;

class ScopedEventCollection
{
public:
    // Saves the outer marker and restores it on exit, so nested scopes on one thread, even for
    // different instances, unwind correctly.
    explicit ScopedEventCollection (const void* plugin) : previous (collectingEventsFor)
    {
        collectingEventsFor = plugin;
    }
    ~ScopedEventCollection() { collectingEventsFor = previous; }

private:
    const void* previous;
};

class ScopedHostChanges
{
public:
    // Same save-and-restore as ScopedEventCollection, for the marker pushOutgoing checks to drop
    // echoes.
    explicit ScopedHostChanges (const void* plugin) : previous (applyingHostChangesFor)
    {
        applyingHostChangesFor = plugin;
    }
    ~ScopedHostChanges() { applyingHostChangesFor = previous; }

private:
    const void* previous;
};

// Stable CLAP id of a parameter: FNV-1a of its id text.
clap_id hashParameterId (const juce::String& text)
{
    // Each byte is XORed in and then multiplied by the FNV prime, wrapping modulo 2^32 in the
    // uint32_t; the text "a" hashes to 0xE40C292C.
    uint32_t hash = 2166136261u;
    for (auto* c = text.toRawUTF8(); *c != 0; ++c)
        hash = (hash ^ static_cast<uint8_t> (*c)) * 16777619u;
    // The single hash equal to CLAP_INVALID_ID moves to UINT32_MAX - 1, which can collide with a
    // real hash; init refuses duplicate ids.
    return hash == CLAP_INVALID_ID ? hash - 1 : hash;
}

// Copies UTF-8 text into a host buffer, never splitting a multi-byte character.
void copyText (const juce::String& text, char* buffer, size_t capacity)
{
    // A null buffer or zero capacity leaves the buffer untouched, not even terminated.
    if (buffer == nullptr || capacity == 0)
        return;

    const char* utf8 = text.toRawUTF8();
    size_t length = std::strlen (utf8);
    if (length >= capacity)
    {
        length = capacity - 1;
        // Steps back over continuation bytes (10xxxxxx) so the cut lands on a character start.
        // With "abcé" (5 bytes) and capacity 5, length becomes 4, where byte 4 continues é, so it
        // drops to 3 and "abc" is copied.
        while (length > 0 && (static_cast<uint8_t> (utf8[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy (buffer, utf8, length);
    buffer[length] = 0;
}

template <typename Extension>
const Extension* hostExtension (const clap_host_t* host, const char* id)
{
    if (host == nullptr || host->get_extension == nullptr)
        return nullptr;
    return static_cast<const Extension*> (host->get_extension (host, id));
}

bool isChannelConstant (const clap_audio_buffer_t& buffer, int channel)
{
    // The mask has 64 bits; channel 64 and above always count as varying.
    return channel < 64 && (buffer.constant_mask & (uint64_t { 1 } << channel)) != 0;
}

struct PortConfig
{
    clap_id id;
    const char* name;
    int inputs, outputs;
};

// The ids are what the host passes to select. count and get list only the entries the processor
// accepts, in this order.
const PortConfig portConfigs[] = {
    { 0, "Stereo", 2, 2 },
    { 1, "Mono", 1, 1 },
    { 2, "Mono to Stereo", 1, 2 },
};

const char* portTypeFor (int channels)
{
    // Any count other than 1 or 2 gets nullptr, meaning no named type.
    return channels == 1 ? CLAP_PORT_MONO : channels == 2 ? CLAP_PORT_STEREO : nullptr;
}

juce::AudioChannelSet channelSetFor (int channels)
{
    // canonicalChannelSet gives mono for 1 and stereo for 2.
    return juce::AudioChannelSet::canonicalChannelSet (channels);
}

// 1048576 frames. activate refuses more, which also keeps the int conversions of block sizes in
// range.
constexpr uint32_t largestBlockAccepted = 1u << 20;
// A larger state is refused as the processor would ignore it; reading stops there.
constexpr auto largestStateAccepted = static_cast<int64_t> (StateTreeLimits::maximumStateSize);
} // namespace

ClapPlugin::ClapPlugin (const clap_host_t* hostToUse, const clap_plugin_descriptor_t* descriptor)
    : host (hostToUse)
{
    // Only the table is filled here; the processor and host extensions wait for init, as the host
    // calls that next.
    plugin.desc = descriptor;
    plugin.plugin_data = this;
    plugin.init = [] (const clap_plugin_t* p) { return self (p).init(); };
    // destroy deletes the instance, so the table and every pointer into it are invalid afterwards.
    plugin.destroy = [] (const clap_plugin_t* p) { delete &self (p); };
    plugin.activate = [] (const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFramesCount) {
        return self (p).activate (rate, minFrames, maxFramesCount);
    };
    plugin.deactivate = [] (const clap_plugin_t* p) { self (p).deactivate(); };
    plugin.start_processing = [] (const clap_plugin_t* p) { return self (p).startProcessing(); };
    plugin.stop_processing = [] (const clap_plugin_t* p) { self (p).stopProcessing(); };
    plugin.reset = [] (const clap_plugin_t* p) { self (p).reset(); };
    plugin.process = [] (const clap_plugin_t* p, const clap_process_t* process) -> clap_process_status {
        // A null process struct is refused before reaching the instance, which takes a reference.
        if (process == nullptr)
            return CLAP_PROCESS_ERROR;
        return self (p).process (*process);
    };
    plugin.get_extension = [] (const clap_plugin_t* p, const char* id) { return self (p).getExtension (id); };
    plugin.on_main_thread = [] (const clap_plugin_t* p) { self (p).onMainThread(); };
}

ClapPlugin::~ClapPlugin()
{
    // Teardown order: the editor goes first, then processing resources. The listener and play head
    // are detached before the processor is destroyed, so no callback or position query reaches a
    // dying object.
    guiDestroy();
    deactivate();

    if (processor != nullptr)
    {
        processor->removeListener (this);
        processor->setPlayHead (nullptr);
        processor.reset();
    }

    // Only an instance whose init reached ClapEventLoop::attach detaches, keeping the loop's
    // per-host count balanced.
    if (initialised)
        ClapEventLoop::detach (host);
}

ClapPlugin& ClapPlugin::self (const clap_plugin_t* p)
{
    // Relies on plugin_data having been set to this in the constructor.
    return *static_cast<ClapPlugin*> (p->plugin_data);
}

juce::AudioProcessor* ClapPlugin::createProcessor()
{
    return createPluginFilter();
}

//==============================================================================
bool ClapPlugin::init()
{
    // A second init is refused, so the event loop is never attached twice for one instance.
    if (initialised)
        return false;

    // Looked up once; any may be null, and every later use checks for that.
    hostParams = hostExtension<clap_host_params_t> (host, CLAP_EXT_PARAMS);
    hostGui = hostExtension<clap_host_gui_t> (host, CLAP_EXT_GUI);
    hostState = hostExtension<clap_host_state_t> (host, CLAP_EXT_STATE);
    hostTail = hostExtension<clap_host_tail_t> (host, CLAP_EXT_TAIL);

    ClapEventLoop::attach (host);
    // Set right after attach, so the destructor detaches even if a later step of init fails.
    initialised = true;

    processor.reset (createProcessor());
    // Returning false here still leaves initialised true, and the host is expected to destroy the
    // instance.
    if (processor == nullptr)
        return false;

    processor->setPlayHead (&playHead);
    processor->setProcessingPrecision (juce::AudioProcessor::singlePrecision);

    const auto& all = processor->getParameters();
    parameters.reserve (static_cast<size_t> (all.size()));
    for (auto* parameter : all)
    {
        Parameter p;
        p.parameter = parameter;

        // A parameter without a normalisable range gets 0 to 1, so its plain and normalised values
        // are the same.
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            p.range = ranged->getNormalisableRange();
        else
            p.range = juce::NormalisableRange<float> (0.0f, 1.0f);

        // A parameter without a text id is hashed from its index, so its id shifts if the
        // parameter order changes.
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            p.id = hashParameterId (withId->paramID);
        else
            p.id = hashParameterId (juce::String (parameter->getParameterIndex()));

        p.flags = CLAP_PARAM_IS_AUTOMATABLE;
        if (parameter->isDiscrete() || parameter->isBoolean())
            p.flags |= CLAP_PARAM_IS_STEPPED;
        if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr)
            p.flags |= CLAP_PARAM_IS_ENUM;
        // The bypass parameter is always stepped, whatever the processor says of it.
        if (parameter == processor->getBypassParameter())
            p.flags |= CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED;
        // Cleared last, so no earlier step can put the bit back.
        if (! parameter->isAutomatable())
            p.flags &= ~static_cast<clap_param_info_flags> (CLAP_PARAM_IS_AUTOMATABLE);

        parameters.push_back (p);
    }

    parameterIndexById.resize (parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i)
        parameterIndexById[i] = i;
    // parameterIndexById is a permutation of positions sorted by id. For ids 900, 12 and 400 at
    // positions 0, 1 and 2 it becomes 1, 2, 0, which findParameter binary-searches.
    std::sort (parameterIndexById.begin(), parameterIndexById.end(),
               [this] (size_t a, size_t b) { return parameters[a].id < parameters[b].id; });

    // Two parameters sharing an id could not be told apart by the host.
    for (size_t i = 1; i < parameterIndexById.size(); ++i)
        if (parameters[parameterIndexById[i - 1]].id == parameters[parameterIndexById[i]].id)
            return false;

    // One event slot per FIFO position; the FIFO's start indexes come straight into this vector.
    outgoing.resize (static_cast<size_t> (outgoingFifo.getTotalSize()));
    // The listener is added before queueStartValues, and pushOutgoing drops indexes outside the
    // table just built.
    processor->addListener (this);
    queueStartValues();
    return true;
}

bool ClapPlugin::activate (double newSampleRate, uint32_t /*minFrames*/, uint32_t maxFramesCount)
{
    // Refuses a second activate, a rate that is not finite or not positive, and a block limit of 0
    // or above 1048576; minFrames is not used.
    if (processor == nullptr || active || ! std::isfinite (newSampleRate) || newSampleRate <= 0.0
        || maxFramesCount == 0 || maxFramesCount > largestBlockAccepted)
        return false;

    sampleRate = newSampleRate;
    maxFrames = maxFramesCount;
    // The rate and size are recorded on the processor before prepareToPlay runs.
    processor->setRateAndBufferSizeDetails (sampleRate, static_cast<int> (maxFrames));
    processor->prepareToPlay (sampleRate, static_cast<int> (maxFrames));

    // A processor that cannot run at this rate suspends itself in prepareToPlay.
    if (processor->isSuspended())
    {
        // Returns what prepareToPlay took, and the instance stays inactive.
        processor->releaseResources();
        return false;
    }

    active = true;
    // Baseline for reportTailChange, so the first block reports only changes made after
    // activation.
    reportedTail = tailInSamples();
    return true;
}

void ClapPlugin::deactivate()
{
    // A second call, or one without activate, does nothing; the destructor relies on this.
    if (! active)
        return;

    processor->releaseResources();
    active = false;
}

bool ClapPlugin::startProcessing()
{
    // Succeeds only after activate; stopProcessing has nothing to undo.
    return active;
}

void ClapPlugin::stopProcessing() {}

void ClapPlugin::reset()
{
    // No processor means init failed, and the call does nothing.
    if (processor != nullptr)
        processor->reset();
}

void ClapPlugin::onMainThread()
{
    // exchange clears the flag even when the host has no state extension, so a later markDirty can
    // request a callback again.
    if (dirtyPending.exchange (false) && hostState != nullptr && hostState->mark_dirty != nullptr)
        hostState->mark_dirty (host);
}

clap_process_status ClapPlugin::process (const clap_process_t& p)
{
    // A block the processor cannot take is refused whole: no audio, no parameter change.
    if (! active || ! canProcess (p))
    {
        // The outputs are still zeroed, so the host never plays stale buffer contents.
        clearOutputs (p);
        return CLAP_PROCESS_ERROR;
    }

    // The scope covers events and audio, so changes the processor raises during processBlock are
    // queued without a flush request and sent below.
    const ScopedEventCollection collecting (this);
    applyHostEvents (p.in_events);
    // A zero-frame call still carries parameter events in and out.
    if (p.frames_count > 0)
        processAudio (p);
    sendOutgoingEvents (p.out_events);
    // Runs after the block's parameter changes, so a new tail is reported in that same block.
    reportTailChange();
    return CLAP_PROCESS_CONTINUE;
}

uint32_t ClapPlugin::tailInSamples() const
{
    if (processor == nullptr)
        return 0;
    const double seconds = processor->getTailLengthSeconds();
    // An endless tail is reported as UINT32_MAX; a negative length becomes 0.
    if (std::isinf (seconds))
        return UINT32_MAX;
    // Rounds to whole samples: 2.5 s at 48000 Hz gives 120000, and anything at or above UINT32_MAX
    // is held there.
    const double samples = std::round (juce::jmax (0.0, seconds) * sampleRate);
    return samples >= static_cast<double> (UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t> (samples);
}

void ClapPlugin::reportTailChange()
{
    // The tail follows the settings; the host hears of a change from the audio thread,
    // where the format places the call, in the block that first runs with it.
    const auto tail = tailInSamples();
    if (tail == reportedTail)
        return;
    reportedTail = tail;
    if (hostTail != nullptr && hostTail->changed != nullptr)
        hostTail->changed (host);
}

//==============================================================================
bool ClapPlugin::canProcess (const clap_process_t& p) const
{
    // The processor needs its own output channel count, each with a buffer; the host may give more
    // channels, which processAudio zeroes.
    if (p.frames_count > maxFrames || p.audio_outputs == nullptr || p.audio_outputs_count < 1)
        return false;

    const auto& out = p.audio_outputs[0];
    const int outputChannels = processor->getMainBusNumOutputChannels();
    if (out.data32 == nullptr || out.channel_count < static_cast<uint32_t> (outputChannels))
        return false;

    for (int ch = 0; ch < outputChannels; ++ch)
        if (out.data32[ch] == nullptr)
            return false;
    return true;
}

void ClapPlugin::processAudio (const clap_process_t& p)
{
    const uint32_t frames = p.frames_count;
    const int inputChannels = processor->getMainBusNumInputChannels();
    const int outputChannels = processor->getMainBusNumOutputChannels();
    auto& out = p.audio_outputs[0];

    // A missing or short input reads as silence.
    const clap_audio_buffer_t* in = nullptr;
    // The input is used only if port 0 has a non-null data32, enough channels and a pointer for
    // each channel the processor reads; otherwise it counts as absent.
    if (p.audio_inputs != nullptr && p.audio_inputs_count >= 1 && p.audio_inputs[0].data32 != nullptr
        && p.audio_inputs[0].channel_count >= static_cast<uint32_t> (inputChannels))
    {
        in = &p.audio_inputs[0];
        for (int ch = 0; ch < inputChannels; ++ch)
            if (in->data32[ch] == nullptr)
                in = nullptr;
    }

    // The processor works in place on the host's output buffers.
    for (int ch = 0; ch < outputChannels; ++ch)
    {
        float* destination = out.data32[ch];
        if (in != nullptr && ch < inputChannels)
        {
            const float* source = in->data32[ch];
            // A constant channel is filled with its first sample, as the host marks that its whole
            // block holds that value.
            if (isChannelConstant (*in, ch))
                std::fill (destination, destination + frames, source[0]);
            else if (source != destination)
                std::memmove (destination, source, frames * sizeof (float));
        }
        else
        {
            // Output channels with no input start silent; in the mono-to-stereo layout channel 1
            // starts at zero before processing.
            std::fill (destination, destination + frames, 0.0f);
        }
    }

    // hostBuffer refers to the host's memory, so the processor writes straight into the output
    // without a copy.
    hostBuffer.setDataToReferTo (out.data32, outputChannels, static_cast<int> (frames));
    midi.clear();
    // The transport pointer is valid only during this call; clearing it after keeps getPosition
    // from reading it later.
    playHead.transport = p.transport;
    processor->processBlock (hostBuffer, midi);
    playHead.transport = nullptr;

    // Host channels beyond the processor's count are zeroed rather than left with old data.
    for (uint32_t ch = static_cast<uint32_t> (outputChannels); ch < out.channel_count; ++ch)
        if (out.data32[ch] != nullptr)
            std::fill (out.data32[ch], out.data32[ch] + frames, 0.0f);

    // The processor may write anything, so no output channel is reported as constant.
    out.constant_mask = 0;
}

void ClapPlugin::clearOutputs (const clap_process_t& p)
{
    // Zeroes every channel of every output port, not just the main one, and marks each port
    // all-constant.
    if (p.audio_outputs == nullptr)
        return;

    for (uint32_t port = 0; port < p.audio_outputs_count; ++port)
    {
        auto& out = p.audio_outputs[port];
        if (out.data32 == nullptr)
            continue;
        for (uint32_t ch = 0; ch < out.channel_count; ++ch)
            if (out.data32[ch] != nullptr)
                std::fill (out.data32[ch], out.data32[ch] + p.frames_count, 0.0f);
        out.constant_mask = ~uint64_t { 0 };
    }
}

juce::Optional<juce::AudioPlayHead::PositionInfo> ClapPlugin::PlayHead::getPosition() const
{
    // No transport gives an empty optional, which the processor reads as no position.
    if (transport == nullptr)
        return {};

    PositionInfo info;
    const auto flags = transport->flags;
    if ((flags & CLAP_TRANSPORT_HAS_TEMPO) != 0 && std::isfinite (transport->tempo) && transport->tempo > 0.0)
        info.setBpm (transport->tempo);
    if ((flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) != 0 && transport->tsig_num > 0 && transport->tsig_denom > 0)
        info.setTimeSignature (TimeSignature { transport->tsig_num, transport->tsig_denom });
    if ((flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0)
    {
        // For example, song_pos_beats of 3 * 2^31 gives a PPQ position of 3.0.
        info.setPpqPosition (static_cast<double> (transport->song_pos_beats) / static_cast<double> (CLAP_BEATTIME_FACTOR));
        info.setPpqPositionOfLastBarStart (static_cast<double> (transport->bar_start)
                                           / static_cast<double> (CLAP_BEATTIME_FACTOR));
        info.setBarCount (transport->bar_number);
    }
    if ((flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) != 0)
        info.setTimeInSeconds (static_cast<double> (transport->song_pos_seconds)
                               / static_cast<double> (CLAP_SECTIME_FACTOR));
    // Playing, recording and looping are always set, defaulting to false when the bits are clear.
    info.setIsPlaying ((flags & CLAP_TRANSPORT_IS_PLAYING) != 0);
    info.setIsRecording ((flags & CLAP_TRANSPORT_IS_RECORDING) != 0);
    info.setIsLooping ((flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0);
    return info;
}

bool ClapPlugin::selectLayout (int inputChannels, int outputChannels)
{
    // Layout changes are refused while active, and before init built a processor.
    if (processor == nullptr || active)
        return false;

    auto layout = processor->getBusesLayout();
    if (layout.inputBuses.size() < 1 || layout.outputBuses.size() < 1)
        return false;

    layout.inputBuses.getReference (0) = channelSetFor (inputChannels);
    layout.outputBuses.getReference (0) = channelSetFor (outputChannels);
    // Only bus 0 changes on each side; the processor's answer is the result.
    return processor->setBusesLayout (layout);
}

//==============================================================================
const ClapPlugin::Parameter* ClapPlugin::findParameter (clap_id id) const
{
    // Needs parameterIndexById sorted by id, as init leaves it; an unknown id returns nullptr.
    auto found = std::lower_bound (parameterIndexById.begin(), parameterIndexById.end(), id,
                                   [this] (size_t index, clap_id wanted) { return parameters[index].id < wanted; });
    if (found == parameterIndexById.end() || parameters[*found].id != id)
        return nullptr;
    return &parameters[*found];
}

double ClapPlugin::toPlain (const Parameter& p, float normalised)
{
    // Clamps to 0..1 first, then converts through the range; for a linear range of 0 to 10, 0.25
    // gives 2.5.
    return static_cast<double> (p.range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
}

void ClapPlugin::applyHostEvents (const clap_input_events_t* in)
{
    // A list missing either function is ignored whole.
    if (in == nullptr || in->size == nullptr || in->get == nullptr)
        return;

    // Listener callbacks raised by setValue below are dropped by pushOutgoing, so the host never
    // hears its own change back.
    const ScopedHostChanges scope (this);
    const uint32_t count = in->size (in);

    for (uint32_t i = 0; i < count; ++i)
    {
        const auto* header = in->get (in, i);
        // Skips foreign spaces, other types, and records too short for a value event before any
        // cast.
        if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID || header->type != CLAP_EVENT_PARAM_VALUE
            || header->size < sizeof (clap_event_param_value_t))
            continue;

        const auto& event = *reinterpret_cast<const clap_event_param_value_t*> (header);
        const auto* p = findParameter (event.param_id);
        // Unknown ids and NaN or infinite values are ignored.
        if (p == nullptr || ! std::isfinite (event.value))
            continue;

        auto plain = juce::jlimit (static_cast<double> (p->range.start), static_cast<double> (p->range.end), event.value);
        // Plain values are clamped to the range, and stepped ones cut toward zero: 2.7 becomes 2.
        if ((p->flags & CLAP_PARAM_IS_STEPPED) != 0)
            plain = std::trunc (plain);

        const float normalised = p->range.convertTo0to1 (static_cast<float> (plain));
        p->parameter->setValue (normalised);
        // Notifies the processor's listeners as well, since setValue alone does not.
        p->parameter->sendValueChangedMessageToListeners (normalised);
    }
}

void ClapPlugin::pushOutgoing (int parameterIndex, uint16_t type, float normalised)
{
    // Drops changes that come from this instance's own host events, and indexes outside the
    // parameter table.
    if (applyingHostChangesFor == this || parameterIndex < 0
        || static_cast<size_t> (parameterIndex) >= parameters.size())
        return;

    // A full FIFO drops the event, with no flush or dirty mark.
    if (! queueOutgoing (parameters[static_cast<size_t> (parameterIndex)], type, normalised))
        return;

    // Inside process or flush the event leaves at the end of that call. Anywhere else the
    // host is asked for a flush, processing or not: a host may stop calling process for a
    // track with nothing to play, and collect parameter changes nowhere else.
    if (collectingEventsFor == this)
        return;
    requestFlush();
    if (type == CLAP_EVENT_PARAM_VALUE)
        markDirty();
}

// The spin lock serialises writers from any thread. The FIFO has one reader, in process or flush,
// which takes no lock.
bool ClapPlugin::queueOutgoing (const Parameter& p, uint16_t type, float normalised)
{
    const juce::SpinLock::ScopedLockType lock (outgoingWriteLock);
    int start1, size1, start2, size2;
    outgoingFifo.prepareToWrite (1, start1, size1, start2, size2);
    if (size1 + size2 < 1)
        return false;  // The host has not collected for a long time; the value is still readable.

    // Uses whichever of the two free ranges has room; with one slot asked for, only one is
    // non-empty.
    auto& event = outgoing[static_cast<size_t> (size1 > 0 ? start1 : start2)];
    event.type = type;
    event.id = p.id;
    event.value = type == CLAP_EVENT_PARAM_VALUE ? toPlain (p, normalised) : 0.0;
    // The stamp lets sendOutgoingEvents drop values queued before a later state load.
    event.hostLoads = hostLoads.load();
    outgoingFifo.finishedWrite (1);
    return true;
}

// Values are compared in plain units, so only real differences from the default are queued. A full
// FIFO drops the rest, and one flush request covers them all.
void ClapPlugin::queueStartValues()
{
    // The processor set its start preset while it was built, before anyone listened. A
    // host shows what it last heard, so each value away from its default is sent once,
    // unless the host loads a state of its own first.
    bool queued = false;
    for (const auto& p : parameters)
    {
        const float value = p.parameter->getValue();
        if (toPlain (p, value) != toPlain (p, p.parameter->getDefaultValue()))
            queued = queueOutgoing (p, CLAP_EVENT_PARAM_VALUE, value) || queued;
    }
    if (queued)
        requestFlush();
}

void ClapPlugin::requestFlush()
{
    // Does nothing when the host lacks the params extension or request_flush.
    if (hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (host);
}

void ClapPlugin::markDirty()
{
    // A host hears of an edit from its value event, but one that neither runs a block
    // for an idle track nor flushes it would not hear of it at all; told that its
    // project changed, it saves the state, which holds the value. Main thread only.
    if (hostState == nullptr || hostState->mark_dirty == nullptr)
        return;

    // On the message thread the host is told at once.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        hostState->mark_dirty (host);
        return;
    }
    // Elsewhere only the first call sets the flag and asks for a callback; later calls wait until
    // onMainThread clears it.
    if (! dirtyPending.exchange (true) && host->request_callback != nullptr)
        host->request_callback (host);
}

void ClapPlugin::sendOutgoingEvents (const clap_output_events_t* out)
{
    int start1, size1, start2, size2;
    // Takes every ready event; the two ranges come from the ring wrapping around.
    outgoingFifo.prepareToRead (outgoingFifo.getNumReady(), start1, size1, start2, size2);

    // Values queued before the host's latest state load are older than the values the
    // host chose; gestures still go, so that each one the host saw open is closed.
    const auto loads = hostLoads.load();
    auto send = [this, out, loads] (int start, int size) {
        for (int i = start; i < start + size; ++i)
        {
            // Without a usable output list every event is still consumed below, so nothing piles
            // up.
            if (out == nullptr || out->try_push == nullptr)
                continue;

            const auto& e = outgoing[static_cast<size_t> (i)];
            if (e.type == CLAP_EVENT_PARAM_VALUE)
            {
                // A value stamped with an older load count is skipped and consumed.
                if (e.hostLoads != loads)
                    continue;

                clap_event_param_value_t event {};
                // Time 0 places the event at the start of the block; -1 in note_id, port_index,
                // channel and key applies it to all.
                event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
                event.param_id = e.id;
                event.note_id = -1;
                event.port_index = -1;
                event.channel = -1;
                event.key = -1;
                event.value = e.value;
                out->try_push (out, &event.header);
            }
            else
            {
                clap_event_param_gesture_t event {};
                event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, e.type, 0 };
                event.param_id = e.id;
                out->try_push (out, &event.header);
            }
        }
    };

    send (start1, size1);
    send (start2, size2);
    // Everything read is released, whether sent, skipped or refused by try_push.
    outgoingFifo.finishedRead (size1 + size2);
}

void ClapPlugin::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue)
{
    // Normalised values arrive here; queueOutgoing converts them to plain units.
    pushOutgoing (parameterIndex, CLAP_EVENT_PARAM_VALUE, newValue);
}

void ClapPlugin::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    // Gestures carry no value.
    pushOutgoing (parameterIndex, CLAP_EVENT_PARAM_GESTURE_BEGIN, 0.0f);
}

void ClapPlugin::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    pushOutgoing (parameterIndex, CLAP_EVENT_PARAM_GESTURE_END, 0.0f);
}

bool ClapPlugin::getParamInfo (uint32_t index, clap_param_info_t& info) const
{
    // index is a position in the processor's order, not in id order.
    if (index >= parameters.size())
        return false;

    const auto& p = parameters[index];
    info = clap_param_info_t {};
    info.id = p.id;
    info.flags = p.flags;
    info.cookie = nullptr;
    // The name is requested at most 255 characters long and cut again on the byte limit by
    // copyText.
    copyText (p.parameter->getName (CLAP_NAME_SIZE - 1), info.name, sizeof (info.name));
    info.min_value = p.range.start;
    info.max_value = p.range.end;
    // The default goes out in plain units like every value.
    info.default_value = toPlain (p, p.parameter->getDefaultValue());
    return true;
}

bool ClapPlugin::paramValueToText (clap_id id, double value, char* buffer, uint32_t capacity) const
{
    const auto* p = findParameter (id);
    if (p == nullptr || buffer == nullptr || capacity == 0 || ! std::isfinite (value))
        return false;

    // The value is clamped to the range before the processor formats it, with text length limited
    // to capacity - 1.
    const auto plain = juce::jlimit (static_cast<double> (p->range.start), static_cast<double> (p->range.end), value);
    auto text = p->parameter->getText (p->range.convertTo0to1 (static_cast<float> (plain)), static_cast<int> (capacity) - 1);
    const auto label = p->parameter->getLabel();
    // A non-empty label is appended after a space; copyText may cut it when the buffer is short.
    if (label.isNotEmpty())
        text << " " << label;

    copyText (text, buffer, capacity);
    return true;
}

bool ClapPlugin::paramTextToValue (clap_id id, const char* text, double& value) const
{
    const auto* p = findParameter (id);
    if (p == nullptr || text == nullptr)
        return false;

    // The bytes are checked before they become a string: the framework's strings
    // step past the end of text that is not valid UTF-8.
    const auto numBytes = std::strlen (text);
    const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (p->parameter);
    // Only ranged parameters can read text; a length past int's limit or invalid UTF-8 is refused
    // first.
    if (ranged == nullptr || numBytes > static_cast<size_t> (std::numeric_limits<int>::max())
        || ! brumo::Utf8Text::isValid (text, numBytes))
        return false;

    // Text that is not a value of the parameter is refused, never read as some value.
    const auto normalised = brumo::ParameterTextReader::readExact (*ranged, juce::String::fromUTF8 (text, static_cast<int> (numBytes)));
    if (! normalised.has_value())
        return false;

    value = toPlain (*p, *normalised);
    // Stepped values are rounded to whole numbers, unlike host events, which are cut toward zero.
    if ((p->flags & CLAP_PARAM_IS_STEPPED) != 0)
        value = std::round (value);
    return true;
}

//==============================================================================
bool ClapPlugin::saveState (const clap_ostream_t* stream)
{
    if (processor == nullptr || stream == nullptr || stream->write == nullptr)
        return false;

    juce::MemoryBlock state;
    // The whole state is built in memory before writing starts.
    processor->getStateInformation (state);

    // Hosts may accept fewer bytes per call than offered.
    const auto* bytes = static_cast<const char*> (state.getData());
    uint64_t written = 0;
    while (written < state.getSize())
    {
        const auto result = stream->write (stream, bytes + written, state.getSize() - written);
        // A result of 0 or less fails the save.
        if (result <= 0)
            return false;
        written += static_cast<uint64_t> (result);
    }
    return true;
}

bool ClapPlugin::loadState (const clap_istream_t* stream)
{
    if (processor == nullptr || stream == nullptr || stream->read == nullptr)
        return false;

    juce::MemoryOutputStream state;
    char chunk[4096];
    for (;;)
    {
        const auto result = stream->read (stream, chunk, sizeof (chunk));
        // A negative count or one larger than the chunk fails the load.
        if (result < 0 || result > static_cast<int64_t> (sizeof (chunk)))
            return false;
        // 0 means the stream has ended.
        if (result == 0)
            break;
        // Stops before buffering more than largestStateAccepted bytes.
        if (static_cast<int64_t> (state.getDataSize()) + result > largestStateAccepted)
            return false;
        state.write (chunk, static_cast<size_t> (result));
    }

    // Refuse what the processor would ignore, so that the host hears of it.
    const auto size = state.getDataSize();
    // An empty, oversized or unparsable state is refused before the processor sees it.
    if (size == 0 || size > static_cast<size_t> (std::numeric_limits<int>::max())
        || ! isReadableValueTreeStream (state.getData(), size)
        || ! juce::ValueTree::readFromData (state.getData(), size).isValid())
        return false;

    // The host asked for this state and reads its values itself. Neither value events
    // nor a rescan go back: a host takes either for a change of its project. Values
    // still queued from before are older than this state and stay unsent.
    hostLoads.fetch_add (1);
    // Change callbacks raised while the state is set are dropped by pushOutgoing instead of
    // queued.
    const ScopedHostChanges scope (this);
    processor->setStateInformation (state.getData(), static_cast<int> (size));
    return true;
}

//==============================================================================
bool ClapPlugin::guiCreate (const char* api, bool isFloating)
{
    // Only an embedded X11 editor is offered, one at a time, and only if the processor has one.
    if (processor == nullptr || editor != nullptr || isFloating || api == nullptr
        || std::strcmp (api, CLAP_WINDOW_API_X11) != 0 || ! processor->hasEditor())
        return false;

    editor.reset (processor->createEditorIfNeeded());
    if (editor == nullptr)
        return false;

    editorWindow.addAndMakeVisible (*editor);
    // A scale set before the editor existed is applied now.
    if (! juce::approximatelyEqual (guiScale, 1.0))
        editor->setScaleFactor (static_cast<float> (guiScale));
    editor->addComponentListener (this);
    // No resize request here, as the host asks for the size next.
    fitWindowToEditor (false);
    return true;
}

void ClapPlugin::guiDestroy()
{
    if (editor == nullptr)
        return;

    // The listener is removed before the editor is deleted, so no resize callback reaches a dead
    // component.
    editor->removeComponentListener (this);
    editorWindow.removeFromDesktop();
    editorWindow.removeAllChildren();
    editor.reset();
}

bool ClapPlugin::guiSetScale (double scale)
{
    // Non-finite or non-positive scales are refused.
    if (! std::isfinite (scale) || scale <= 0.0)
        return false;

    // Kept even without an editor, for guiCreate to apply.
    guiScale = scale;
    if (editor != nullptr)
    {
        editor->setScaleFactor (static_cast<float> (scale));
        fitWindowToEditor (true);
    }
    return true;
}

bool ClapPlugin::guiGetSize (uint32_t& width, uint32_t& height) const
{
    if (editor == nullptr)
        return false;

    // Logical size times scale, rounded: 600 by 400 at 1.5 reports 900 by 600.
    width = static_cast<uint32_t> (juce::roundToInt (editor->getWidth() * guiScale));
    height = static_cast<uint32_t> (juce::roundToInt (editor->getHeight() * guiScale));
    return true;
}

bool ClapPlugin::guiGetResizeHints (clap_gui_resize_hints_t& hints) const
{
    // The host cannot resize the editor: its size follows the interface scale chosen in
    // the editor itself, and every size keeps the shape of the design.
    hints = clap_gui_resize_hints_t {};
    hints.can_resize_horizontally = false;
    hints.can_resize_vertically = false;
    hints.preserve_aspect_ratio = false;
    if (editor != nullptr)
    {
        // The ratio is filled from the editor's logical size, but preserve_aspect_ratio stays
        // false.
        hints.aspect_ratio_width = static_cast<uint32_t> (editor->getWidth());
        hints.aspect_ratio_height = static_cast<uint32_t> (editor->getHeight());
    }
    return true;
}

bool ClapPlugin::guiSetSize (uint32_t width, uint32_t height)
{
    uint32_t currentWidth = 0, currentHeight = 0;
    // Accepts only the current size, as the host cannot resize the editor.
    return guiGetSize (currentWidth, currentHeight) && width == currentWidth && height == currentHeight;
}

bool ClapPlugin::guiSetParent (const clap_window_t* window)
{
    // Needs an existing editor and a non-zero X11 window id.
    if (editor == nullptr || window == nullptr || window->api == nullptr
        || std::strcmp (window->api, CLAP_WINDOW_API_X11) != 0 || window->x11 == 0)
        return false;

    // Hidden while it is re-parented into the host's window, then shown.
    editorWindow.setVisible (false);
    editorWindow.addToDesktop (0, reinterpret_cast<void*> (static_cast<uintptr_t> (window->x11)));
    editorWindow.setVisible (true);
    return true;
}

bool ClapPlugin::guiShow (bool shouldBeVisible)
{
    // Without an editor both show and hide fail.
    if (editor == nullptr)
        return false;
    editorWindow.setVisible (shouldBeVisible);
    return true;
}

void ClapPlugin::fitWindowToEditor (bool askHost)
{
    uint32_t width = 0, height = 0;
    // No editor means there is nothing to fit.
    if (! guiGetSize (width, height))
        return;

    const bool changed = editorWindow.getWidth() != static_cast<int> (width)
                         || editorWindow.getHeight() != static_cast<int> (height);
    // The editor sits at the origin and the window takes the scaled size, so the scaled editor
    // fills it.
    editor->setTopLeftPosition (0, 0);
    editorWindow.setSize (static_cast<int> (width), static_cast<int> (height));
    // The host is asked only when askHost is set and the size really changed.
    if (askHost && changed && hostGui != nullptr && hostGui->request_resize != nullptr)
        hostGui->request_resize (host, width, height);
}

void ClapPlugin::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // Moves alone change nothing.
    if (wasResized)
        fitWindowToEditor (true);
}

//==============================================================================
const void* ClapPlugin::getExtension (const char* id) const
{
    if (id == nullptr)
        return nullptr;

    struct Entry
    {
        const char* id;
        const void* extension;
    };
    // The tables are static and shared by every instance; each function finds its instance through
    // self.
    const Entry extensions[] = {
        { CLAP_EXT_AUDIO_PORTS, &audioPortsExtension },
        { CLAP_EXT_AUDIO_PORTS_CONFIG, &audioPortsConfigExtension },
        { CLAP_EXT_NOTE_PORTS, &notePortsExtension },
        { CLAP_EXT_PARAMS, &paramsExtension },
        { CLAP_EXT_STATE, &stateExtension },
        { CLAP_EXT_LATENCY, &latencyExtension },
        { CLAP_EXT_TAIL, &tailExtension },
        { CLAP_EXT_GUI, &guiExtension },
        { CLAP_EXT_POSIX_FD_SUPPORT, &posixFdExtension },
        { CLAP_EXT_TIMER_SUPPORT, &timerExtension },
    };

    for (const auto& e : extensions)
        if (std::strcmp (e.id, id) == 0)
            return e.extension;
    return nullptr;
}

const clap_plugin_audio_ports_t ClapPlugin::audioPortsExtension {
    [] (const clap_plugin_t* p, bool isInput) -> uint32_t {
        auto& s = self (p);
        // One main port per direction at most, and none if the processor has no bus there.
        return s.processor != nullptr && s.processor->getBusCount (isInput) > 0 ? 1u : 0u;
    },
    [] (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info) {
        auto& s = self (p);
        if (s.processor == nullptr || info == nullptr || index != 0)
            return false;
        auto* bus = s.processor->getBus (isInput, 0);
        if (bus == nullptr)
            return false;

        const int channels = bus->getNumberOfChannels();
        const int inputs = s.processor->getMainBusNumInputChannels();
        const int outputs = s.processor->getMainBusNumOutputChannels();

        *info = clap_audio_port_info_t {};
        info->id = 0;
        copyText (bus->getName(), info->name, sizeof (info->name));
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = static_cast<uint32_t> (channels);
        info->port_type = portTypeFor (channels);
        // Port 0 pairs with port 0 for in-place use only when both sides have the same channel
        // count.
        info->in_place_pair = inputs == outputs ? 0 : CLAP_INVALID_ID;
        return true;
    },
};

const clap_plugin_audio_ports_config_t ClapPlugin::audioPortsConfigExtension {
    [] (const clap_plugin_t* p) -> uint32_t {
        auto& s = self (p);
        uint32_t count = 0;
        for (const auto& config : portConfigs)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (channelSetFor (config.inputs));
            layout.outputBuses.add (channelSetFor (config.outputs));
            // Counts the same supported entries, in the same order, that get indexes.
            if (s.processor != nullptr && s.processor->checkBusesLayoutSupported (layout))
                ++count;
        }
        return count;
    },
    [] (const clap_plugin_t* p, uint32_t index, clap_audio_ports_config_t* out) {
        auto& s = self (p);
        if (s.processor == nullptr || out == nullptr)
            return false;

        uint32_t supported = 0;
        for (const auto& config : portConfigs)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (channelSetFor (config.inputs));
            layout.outputBuses.add (channelSetFor (config.outputs));
            // supported grows for each accepted layout, so index n picks the n-th supported entry
            // and unsupported ones are skipped.
            if (! s.processor->checkBusesLayoutSupported (layout) || supported++ != index)
                continue;

            *out = clap_audio_ports_config_t {};
            out->id = config.id;
            copyText (config.name, out->name, sizeof (out->name));
            out->input_port_count = 1;
            out->output_port_count = 1;
            out->has_main_input = true;
            out->main_input_channel_count = static_cast<uint32_t> (config.inputs);
            out->main_input_port_type = portTypeFor (config.inputs);
            out->has_main_output = true;
            out->main_output_channel_count = static_cast<uint32_t> (config.outputs);
            out->main_output_port_type = portTypeFor (config.outputs);
            return true;
        }
        return false;
    },
    [] (const clap_plugin_t* p, clap_id id) {
        for (const auto& config : portConfigs)
            if (config.id == id)
                return self (p).selectLayout (config.inputs, config.outputs);
        return false;
    },
};

const clap_plugin_note_ports_t ClapPlugin::notePortsExtension {
    [] (const clap_plugin_t* p, bool isInput) -> uint32_t {
        auto& s = self (p);
        // Only an input note port, and only when the processor takes MIDI.
        return isInput && s.processor != nullptr && s.processor->acceptsMidi() ? 1u : 0u;
    },
    [] (const clap_plugin_t* p, uint32_t index, bool isInput, clap_note_port_info_t* info) {
        auto& s = self (p);
        if (! isInput || index != 0 || info == nullptr || s.processor == nullptr || ! s.processor->acceptsMidi())
            return false;
        *info = clap_note_port_info_t {};
        info->id = 0;
        info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
        info->preferred_dialect = CLAP_NOTE_DIALECT_MIDI;
        copyText ("MIDI Input", info->name, sizeof (info->name));
        return true;
    },
};

const clap_plugin_params_t ClapPlugin::paramsExtension {
    [] (const clap_plugin_t* p) { return static_cast<uint32_t> (self (p).parameters.size()); },
    [] (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info) {
        return info != nullptr && self (p).getParamInfo (index, *info);
    },
    [] (const clap_plugin_t* p, clap_id id, double* value) {
        const auto* parameter = self (p).findParameter (id);
        if (parameter == nullptr || value == nullptr)
            return false;
        *value = toPlain (*parameter, parameter->parameter->getValue());
        return true;
    },
    [] (const clap_plugin_t* p, clap_id id, double value, char* buffer, uint32_t capacity) {
        return self (p).paramValueToText (id, value, buffer, capacity);
    },
    [] (const clap_plugin_t* p, clap_id id, const char* text, double* value) {
        return value != nullptr && self (p).paramTextToValue (id, text, *value);
    },
    [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) {
        auto& s = self (p);
        if (s.processor == nullptr)
            return;
        // Inside the scope, changes raised while events are applied are queued without asking for
        // another flush.
        const ScopedEventCollection collecting (&s);
        s.applyHostEvents (in);
        s.sendOutgoingEvents (out);
    },
};

const clap_plugin_state_t ClapPlugin::stateExtension {
    [] (const clap_plugin_t* p, const clap_ostream_t* stream) { return self (p).saveState (stream); },
    [] (const clap_plugin_t* p, const clap_istream_t* stream) { return self (p).loadState (stream); },
};

const clap_plugin_latency_t ClapPlugin::latencyExtension {
    [] (const clap_plugin_t* p) -> uint32_t {
        auto& s = self (p);
        // A negative processor latency is reported as 0.
        return s.processor != nullptr ? static_cast<uint32_t> (juce::jmax (0, s.processor->getLatencySamples())) : 0u;
    },
};

const clap_plugin_tail_t ClapPlugin::tailExtension {
    [] (const clap_plugin_t* p) -> uint32_t { return self (p).tailInSamples(); },
};

const clap_plugin_gui_t ClapPlugin::guiExtension {
    [] (const clap_plugin_t* p, const char* api, bool isFloating) {
        auto& s = self (p);
        // The same test guiCreate applies, so a supported api can be created.
        return ! isFloating && api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && s.processor != nullptr
               && s.processor->hasEditor();
    },
    [] (const clap_plugin_t*, const char** api, bool* isFloating) {
        if (api == nullptr || isFloating == nullptr)
            return false;
        *api = CLAP_WINDOW_API_X11;
        *isFloating = false;
        return true;
    },
    [] (const clap_plugin_t* p, const char* api, bool isFloating) { return self (p).guiCreate (api, isFloating); },
    [] (const clap_plugin_t* p) { self (p).guiDestroy(); },
    [] (const clap_plugin_t* p, double scale) { return self (p).guiSetScale (scale); },
    [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height) {
        // Fails without an editor or either pointer.
        return width != nullptr && height != nullptr && self (p).guiGetSize (*width, *height);
    },
    [] (const clap_plugin_t*) { return false; },
    [] (const clap_plugin_t* p, clap_gui_resize_hints_t* hints) {
        // Fails only on a null hints pointer.
        return hints != nullptr && self (p).guiGetResizeHints (*hints);
    },
    [] (const clap_plugin_t*, uint32_t*, uint32_t*) { return false; },
    [] (const clap_plugin_t* p, uint32_t width, uint32_t height) { return self (p).guiSetSize (width, height); },
    [] (const clap_plugin_t* p, const clap_window_t* window) { return self (p).guiSetParent (window); },
    [] (const clap_plugin_t*, const clap_window_t*) { return false; },
    [] (const clap_plugin_t*, const char*) {},
    [] (const clap_plugin_t* p) { return self (p).guiShow (true); },
    [] (const clap_plugin_t* p) { return self (p).guiShow (false); },
};

const clap_plugin_posix_fd_support_t ClapPlugin::posixFdExtension {
    [] (const clap_plugin_t*, int fd, clap_posix_fd_flags_t) { ClapEventLoop::onFd (fd); },
};

const clap_plugin_timer_support_t ClapPlugin::timerExtension {
    [] (const clap_plugin_t* p, clap_id timerId) { ClapEventLoop::onTimer (self (p).host, timerId); },
};
} // namespace brumo
