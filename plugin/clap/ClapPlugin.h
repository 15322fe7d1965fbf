#pragma once

#include "plugin/clap/ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace brumo
{
// One CLAP plug-in instance: binds the host's calls to a juce::AudioProcessor made
// by the framework's plug-in creation function, and drives it only through the
// framework's audio-processor interface.
class ClapPlugin : private juce::AudioProcessorListener,
                   private juce::ComponentListener
{
public:
    ClapPlugin (const clap_host_t* host, const clap_plugin_descriptor_t* descriptor);
    ~ClapPlugin() override;

    const clap_plugin_t* getClapPlugin() const noexcept { return &plugin; }

    // The processor this instance drives; null until the host has called init.
    juce::AudioProcessor* getProcessor() const noexcept { return processor.get(); }

protected:
    // Makes the processor when the host calls init: the plug-in's own, from the
    // framework's plug-in creation function.
    virtual juce::AudioProcessor* createProcessor();

private:
    struct Parameter
    {
        clap_id id = CLAP_INVALID_ID;
        juce::AudioProcessorParameter* parameter = nullptr;
        juce::NormalisableRange<float> range;
        clap_param_info_flags flags = 0;
    };

    // A change made on the plug-in's side, waiting to be sent to the host as an output
    // event. `hostLoads` is the number of host state loads before it was queued: a
    // value queued before the host's latest load is stale and is not sent.
    struct OutgoingEvent
    {
        uint16_t type = CLAP_EVENT_PARAM_VALUE;
        clap_id id = CLAP_INVALID_ID;
        double value = 0.0;
        uint32_t hostLoads = 0;
    };

    class PlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override;
        const clap_event_transport_t* transport = nullptr;
    };

    static ClapPlugin& self (const clap_plugin_t* plugin);

    // clap_plugin
    bool init();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    clap_process_status process (const clap_process_t& process);
    const void* getExtension (const char* id) const;
    void onMainThread();

    // Parameters
    const Parameter* findParameter (clap_id id) const;
    static double toPlain (const Parameter& p, float normalised);
    void applyHostEvents (const clap_input_events_t* in);
    void sendOutgoingEvents (const clap_output_events_t* out);
    void pushOutgoing (int parameterIndex, uint16_t type, float normalised);
    bool queueOutgoing (const Parameter& p, uint16_t type, float normalised);
    void queueStartValues();
    void requestFlush();
    void markDirty();
    bool getParamInfo (uint32_t index, clap_param_info_t& info) const;
    bool paramValueToText (clap_id id, double value, char* buffer, uint32_t capacity) const;
    bool paramTextToValue (clap_id id, const char* text, double& value) const;

    // Audio
    uint32_t tailInSamples() const;
    void reportTailChange();
    bool canProcess (const clap_process_t& process) const;
    void processAudio (const clap_process_t& process);
    static void clearOutputs (const clap_process_t& process);
    bool selectLayout (int inputChannels, int outputChannels);

    // State
    bool saveState (const clap_ostream_t* stream);
    bool loadState (const clap_istream_t* stream);

    // Editor
    bool guiCreate (const char* api, bool isFloating);
    void guiDestroy();
    bool guiSetScale (double scale);
    bool guiGetSize (uint32_t& width, uint32_t& height) const;
    bool guiGetResizeHints (clap_gui_resize_hints_t& hints) const;
    bool guiSetSize (uint32_t width, uint32_t height);
    bool guiSetParent (const clap_window_t* window);
    bool guiShow (bool shouldBeVisible);
    void fitWindowToEditor (bool askHost);

    // juce::AudioProcessorListener
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;

    // juce::ComponentListener
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    static const clap_plugin_audio_ports_t audioPortsExtension;
    static const clap_plugin_audio_ports_config_t audioPortsConfigExtension;
    static const clap_plugin_note_ports_t notePortsExtension;
    static const clap_plugin_params_t paramsExtension;
    static const clap_plugin_state_t stateExtension;
    static const clap_plugin_latency_t latencyExtension;
    static const clap_plugin_tail_t tailExtension;
    static const clap_plugin_gui_t guiExtension;
    static const clap_plugin_posix_fd_support_t posixFdExtension;
    static const clap_plugin_timer_support_t timerExtension;

    clap_plugin_t plugin {};
    const clap_host_t* host = nullptr;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_gui_t* hostGui = nullptr;
    const clap_host_state_t* hostState = nullptr;
    const clap_host_tail_t* hostTail = nullptr;

    juce::SharedResourcePointer<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::vector<Parameter> parameters;        // in the processor's order
    std::vector<size_t> parameterIndexById;  // indices into parameters, sorted by id

    juce::AudioBuffer<float> hostBuffer;
    juce::MidiBuffer midi;
    PlayHead playHead;

    bool initialised = false;
    bool active = false;
    uint32_t maxFrames = 0;
    double sampleRate = 0.0;
    uint32_t reportedTail = 0;  // audio thread while active

    juce::AbstractFifo outgoingFifo { 1024 };
    std::vector<OutgoingEvent> outgoing;
    juce::SpinLock outgoingWriteLock;
    std::atomic<uint32_t> hostLoads { 0 };
    std::atomic<bool> dirtyPending { false };

    // The editor sits in a window of the host's size, scaled by the host's factor. The
    // window, not the editor, takes the size the window system reports back, so the
    // editor keeps the size it chose itself and the scale applies to that size.
    juce::Component editorWindow;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    double guiScale = 1.0;
};
} // namespace brumo
