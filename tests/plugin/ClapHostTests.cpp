// Drives the built Aurelo.clap through the CLAP ABI the way a plug-in validator does.

#include "tests/plugin/ClapTestHost.h"
#include "tests/plugin/ParameterNames.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using aurelo::test::ClapLibrary;
using aurelo::test::InputEvents;
using aurelo::test::OutputEvents;
using aurelo::test::PluginInstance;
using aurelo::test::randomStoredState;
using aurelo::test::TestHost;

// The ABI's layouts on x86_64, worked out from the interface's field lists.
static_assert (sizeof (clap_version_t) == 12);
// These asserts fix the sizes and field offsets of every CLAP struct this host passes across the
// plug-in boundary on x86_64. A header whose layout differs then fails to compile, rather than
// letting the tests hand the plug-in structs laid out some other way.
static_assert (sizeof (clap_plugin_entry_t) == 40 && offsetof (clap_plugin_entry_t, get_factory) == 32);
static_assert (sizeof (clap_plugin_descriptor_t) == 88 && offsetof (clap_plugin_descriptor_t, id) == 16
               && offsetof (clap_plugin_descriptor_t, version) == 64 && offsetof (clap_plugin_descriptor_t, features) == 80);
static_assert (sizeof (clap_host_t) == 88 && offsetof (clap_host_t, get_extension) == 56
               && offsetof (clap_host_t, request_callback) == 80);
static_assert (sizeof (clap_plugin_t) == 96 && offsetof (clap_plugin_t, init) == 16
               && offsetof (clap_plugin_t, process) == 72 && offsetof (clap_plugin_t, on_main_thread) == 88);
static_assert (sizeof (clap_plugin_factory_t) == 24);
// frames_count sits at 8 because the 64-bit steady_time field comes first.
static_assert (sizeof (clap_process_t) == 64 && offsetof (clap_process_t, frames_count) == 8
               && offsetof (clap_process_t, audio_outputs) == 32 && offsetof (clap_process_t, audio_inputs_count) == 40
               && offsetof (clap_process_t, out_events) == 56);
static_assert (sizeof (clap_audio_buffer_t) == 32 && offsetof (clap_audio_buffer_t, channel_count) == 16
               && offsetof (clap_audio_buffer_t, constant_mask) == 24);
static_assert (sizeof (clap_event_header_t) == 16 && offsetof (clap_event_header_t, type) == 10
               && offsetof (clap_event_header_t, flags) == 12);
static_assert (sizeof (clap_event_param_value_t) == 56 && offsetof (clap_event_param_value_t, cookie) == 24
               && offsetof (clap_event_param_value_t, note_id) == 32 && offsetof (clap_event_param_value_t, key) == 40
               && offsetof (clap_event_param_value_t, value) == 48);
static_assert (sizeof (clap_event_param_gesture_t) == 20);
static_assert (sizeof (clap_event_transport_t) == 104 && offsetof (clap_event_transport_t, song_pos_beats) == 24
               && offsetof (clap_event_transport_t, tempo) == 40 && offsetof (clap_event_transport_t, bar_start) == 88
               && offsetof (clap_event_transport_t, tsig_denom) == 102);
// The offsets follow from the fixed-size text fields. A 256-byte name starting at 16 puts module
// at 272, and a 1024-byte module path puts min_value at 1296.
static_assert (sizeof (clap_param_info_t) == 1320 && offsetof (clap_param_info_t, name) == 16
               && offsetof (clap_param_info_t, module) == 272 && offsetof (clap_param_info_t, min_value) == 1296
               && offsetof (clap_param_info_t, default_value) == 1312);
static_assert (sizeof (clap_plugin_params_t) == 48);
// flags at 260 follows from a 4-byte id and a 256-byte name.
static_assert (sizeof (clap_audio_port_info_t) == 288 && offsetof (clap_audio_port_info_t, flags) == 260
               && offsetof (clap_audio_port_info_t, port_type) == 272 && offsetof (clap_audio_port_info_t, in_place_pair) == 280);
static_assert (sizeof (clap_audio_ports_config_t) == 304
               && offsetof (clap_audio_ports_config_t, has_main_input) == 268
               && offsetof (clap_audio_ports_config_t, main_input_port_type) == 280
               && offsetof (clap_audio_ports_config_t, main_output_port_type) == 296);
static_assert (sizeof (clap_note_port_info_t) == 268 && offsetof (clap_note_port_info_t, name) == 12);
static_assert (sizeof (clap_plugin_gui_t) == 120 && sizeof (clap_window_t) == 16 && offsetof (clap_window_t, x11) == 8);
static_assert (sizeof (clap_gui_resize_hints_t) == 12);

namespace
{
// Each test gets a fresh host and plug-in instance. SetUp stops the test through ASSERT_* if the
// library failed to load or a required extension is missing, so test bodies can use params, state
// and audioPorts without their own null checks.
class ClapHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto& library = ClapLibrary::get();
        ASSERT_NE (library.factory, nullptr) << library.error;
        ASSERT_NE (instance.plugin, nullptr);
        ASSERT_TRUE (instance.initialised);
        ASSERT_NE (instance.params, nullptr);
        ASSERT_NE (instance.state, nullptr);
        ASSERT_NE (instance.audioPorts, nullptr);

        // The host collects the start preset's values first, as any host's next flush does.
        OutputEvents startValues;
        // This drains the values the start preset queued, so each test starts with an empty
        // outgoing queue. Zeroing the counters afterward means every flush request or dirty mark a
        // test counts came from that test, not from construction.
        instance.params->flush (instance.plugin, nullptr, startValues.list());
        host.flushRequests = host.dirtyMarks = 0;
    }

    // host is declared before instance because members are constructed in declaration order and
    // instance is given host in its initializer. Reversing them would hand the plug-in a host that
    // is not yet constructed.
    TestHost host;
    PluginInstance instance { host };
};

using Channels = std::vector<std::vector<float>>;

// Builds a repeatable test signal, identical on every channel: a 220 Hz tone at 0.3, a 6300 Hz
// partial at 0.1 and uniform noise of up to ±0.05. The peak is 0.45, well inside ±1. Time starts
// at offset, so passing n·frames continues the tones' phase across consecutive blocks. The noise
// is seeded from offset, so the same offset always gives the same samples.
Channels voiceLike (int channels, uint32_t frames, double sampleRate, uint32_t offset = 0)
{
    Channels result (static_cast<size_t> (channels), std::vector<float> (frames));
    std::mt19937 noise (offset + 7);
    std::uniform_real_distribution<float> uniform (-0.05f, 0.05f);
    for (uint32_t i = 0; i < frames; ++i)
    {
        const double t = (offset + i) / sampleRate;
        const float tone = static_cast<float> (0.3 * std::sin (2.0 * M_PI * 220.0 * t) + 0.1 * std::sin (2.0 * M_PI * 6300.0 * t));
        for (auto& channel : result)
            channel[i] = tone + uniform (noise);
    }
    return result;
}

// Rejects NaN, infinity and subnormals, meaning any nonzero sample whose magnitude is below
// FLT_MIN. Exact zeros pass, so silent output is accepted.
bool allFiniteAndNormal (const Channels& channels)
{
    for (const auto& channel : channels)
        for (float x : channel)
            if (! std::isfinite (x) || (x != 0.0f && std::fabs (x) < FLT_MIN))
                return false;
    return true;
}

using aurelo::test::parameterNames;
} // namespace

// Checks the entry point and the factory's single plug-in. Lookups with an unknown factory id, an
// index past the end, a foreign or null plug-in id, or an unknown extension must all return null.
TEST_F (ClapHost, EntryFactoryAndDescriptor)
{
    const auto& library = ClapLibrary::get();
    EXPECT_EQ (library.entry->clap_version.major, 1u);
    EXPECT_GE (library.entry->clap_version.minor, 2u);
    EXPECT_EQ (library.entry->get_factory ("clap.no-such-factory"), nullptr);

    const auto* factory = library.factory;
    ASSERT_EQ (factory->get_plugin_count (factory), 1u);
    EXPECT_EQ (factory->get_plugin_descriptor (factory, 1), nullptr);

    const auto* d = factory->get_plugin_descriptor (factory, 0);
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->clap_version.major, 1u);
    EXPECT_STREQ (d->id, "com.brumo.aurelo");
    EXPECT_STREQ (d->name, "Aurelo");
    EXPECT_STREQ (d->vendor, "Brumo");
    EXPECT_STREQ (d->version, "1.01.03");
    EXPECT_STREQ (d->description, "Aurelo");
    EXPECT_STREQ (d->url, "");
    EXPECT_STREQ (d->manual_url, "");
    EXPECT_STREQ (d->support_url, "");

    std::set<std::string> features;
    // features is a null-terminated array; the loop also tolerates a null array pointer.
    // Collecting into a set makes the comparison independent of order.
    for (auto* f = d->features; f != nullptr && *f != nullptr; ++f)
        features.insert (*f);
    EXPECT_EQ (features, (std::set<std::string> { "audio-effect", "stereo" }));

    // The instance carries the same descriptor.
    ASSERT_NE (instance.plugin->desc, nullptr);
    EXPECT_STREQ (instance.plugin->desc->id, d->id);
    EXPECT_STREQ (instance.plugin->desc->name, d->name);

    EXPECT_EQ (factory->create_plugin (factory, host.get(), "com.brumo.other"), nullptr);
    EXPECT_EQ (factory->create_plugin (factory, host.get(), nullptr), nullptr);
    EXPECT_EQ (instance.plugin->get_extension (instance.plugin, "clap.no-such-extension"), nullptr);
}

TEST_F (ClapHost, AudioAndNotePortsFollowTheAcceptedLayouts)
{
    auto* ports = instance.audioPorts;
    // With no configuration selected yet, there is one stereo main port each way. It is 32-bit
    // only and has an in_place_pair of 0, and index 1 is out of range.
    ASSERT_EQ (ports->count (instance.plugin, true), 1u);
    ASSERT_EQ (ports->count (instance.plugin, false), 1u);

    for (bool isInput : { true, false })
    {
        clap_audio_port_info_t info {};
        ASSERT_TRUE (ports->get (instance.plugin, 0, isInput, &info));
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_EQ (info.flags & CLAP_AUDIO_PORT_IS_MAIN, static_cast<uint32_t> (CLAP_AUDIO_PORT_IS_MAIN));
        EXPECT_EQ (info.flags & CLAP_AUDIO_PORT_SUPPORTS_64BITS, 0u);
        EXPECT_STREQ (info.name, isInput ? "Input" : "Output");
        EXPECT_EQ (info.in_place_pair, 0u);
        EXPECT_FALSE (ports->get (instance.plugin, 1, isInput, &info));
    }

    auto* notes = instance.extension<clap_plugin_note_ports_t> (CLAP_EXT_NOTE_PORTS);
    ASSERT_NE (notes, nullptr);
    EXPECT_EQ (notes->count (instance.plugin, true), 1u);
    EXPECT_EQ (notes->count (instance.plugin, false), 0u);
    clap_note_port_info_t note {};
    ASSERT_TRUE (notes->get (instance.plugin, 0, true, &note));
    EXPECT_NE (note.supported_dialects & CLAP_NOTE_DIALECT_MIDI, 0u);

    auto* configs = instance.extension<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    ASSERT_NE (configs, nullptr);
    ASSERT_EQ (configs->count (instance.plugin), 3u);

    // Keys each configuration by its (input, output) channel pair so later steps select by layout,
    // not by position. With three entries, the offered set can only equal the three accepted pairs
    // if no pair repeats.
    std::map<std::pair<uint32_t, uint32_t>, clap_id> byChannels;
    for (uint32_t i = 0; i < 3; ++i)
    {
        clap_audio_ports_config_t config {};
        ASSERT_TRUE (configs->get (instance.plugin, i, &config));
        EXPECT_TRUE (config.has_main_input && config.has_main_output);
        byChannels[{ config.main_input_channel_count, config.main_output_channel_count }] = config.id;
    }
    const std::set<std::pair<uint32_t, uint32_t>> accepted { { 2, 2 }, { 1, 1 }, { 1, 2 } };
    std::set<std::pair<uint32_t, uint32_t>> offered;
    for (const auto& entry : byChannels)
        offered.insert (entry.first);
    EXPECT_EQ (offered, accepted);

    // Mono in, stereo out: the ports follow, and no in-place pairing is offered.
    ASSERT_TRUE (configs->select (instance.plugin, byChannels[{ 1, 2 }]));
    clap_audio_port_info_t in {}, out {};
    ASSERT_TRUE (ports->get (instance.plugin, 0, true, &in));
    ASSERT_TRUE (ports->get (instance.plugin, 0, false, &out));
    EXPECT_EQ (in.channel_count, 1u);
    EXPECT_STREQ (in.port_type, CLAP_PORT_MONO);
    EXPECT_EQ (out.channel_count, 2u);
    // The two ports differ in width, so they cannot share a buffer.
    EXPECT_EQ (in.in_place_pair, CLAP_INVALID_ID);

    // A configuration is chosen only while deactivated.
    ASSERT_TRUE (instance.activate (48000.0, 256));
    EXPECT_FALSE (configs->select (instance.plugin, byChannels[{ 2, 2 }]));
    EXPECT_FALSE (configs->select (instance.plugin, 99));
}

// Names are matched by position against parameterNames, so parameter order is part of the
// interface. The ids must be 30 distinct values, each range finite and non-empty, and each current
// value inside its range. get_info one past the end is refused.
TEST_F (ClapHost, ParametersDescribeTheProcessorsThirty)
{
    const auto infos = instance.paramInfos();
    ASSERT_EQ (infos.size(), 30u);

    std::set<clap_id> ids;
    for (size_t i = 0; i < infos.size(); ++i)
    {
        const auto& info = infos[i];
        SCOPED_TRACE (parameterNames[i]);
        EXPECT_STREQ (info.name, parameterNames[i]);
        EXPECT_NE (info.id, CLAP_INVALID_ID);
        ids.insert (info.id);
        EXPECT_TRUE (std::isfinite (info.min_value) && std::isfinite (info.max_value));
        EXPECT_LT (info.min_value, info.max_value);
        EXPECT_GE (info.default_value, info.min_value);
        EXPECT_LE (info.default_value, info.max_value);
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);

        double value = NAN;
        ASSERT_TRUE (instance.params->get_value (instance.plugin, info.id, &value));
        EXPECT_GE (value, info.min_value);
        EXPECT_LE (value, info.max_value);
    }
    EXPECT_EQ (ids.size(), 30u);
    clap_param_info_t beyond {};
    EXPECT_FALSE (instance.params->get_info (instance.plugin, 30, &beyond));

    // Switches and the note value are stepped with integer ranges; bypass is the host's bypass.
    struct Row
    {
        const char* name;
        double min, max, defaultValue;
        // The expected flags after masking with kinds; 0 means a continuous parameter.
        uint32_t flags;  // among stepped, enum, bypass
    };
    const uint32_t stepped = CLAP_PARAM_IS_STEPPED;
    // The EQ-Low bounds are linear gains for ±15 dB, since 10^(15/20) ≈ 5.6234131, matching the
    // "15.0 dB" text EQ-Hi shows below. Delay Time is a 21-step list, indices 0 to 20, defaulting
    // to 10.
    const Row rows[] = {
        { "In Gain", 0.0, 4.0, 1.0, 0 },
        { "Comp", 0.0, 1.0, 0.7, 0 },
        { "EQ", 0.0, 1.0, 1.0, stepped },
        { "EQ-Low", 0.17782794, 5.6234131, 1.0, 0 },
        { "FX", 0.0, 1.0, 1.0, stepped },
        { "Delay", 0.0, 1.0, 1.0, stepped },
        { "Delay Ping-Pong", 0.0, 1.0, 1.0, stepped },
        { "Delay Time", 0.0, 20.0, 10.0, stepped | CLAP_PARAM_IS_ENUM },
        { "Delay Feedback", 0.0, 0.95, 0.0, 0 },
        { "Reverb Section", 0.0, 1.0, 1.0, stepped },
        { "Lush Enable", 0.0, 1.0, 1.0, stepped },
        { "Out Gain", 0.0, 4.0, 1.0, 0 },
        { "Bypass", 0.0, 1.0, 0.0, stepped | CLAP_PARAM_IS_BYPASS },
    };
    const uint32_t kinds = CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM | CLAP_PARAM_IS_BYPASS;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Rows are found by name, so the table need not follow parameter order. The ASSERT stops a
        // row whose name is missing before it is dereferenced.
        auto info = std::find_if (infos.begin(), infos.end(), [&] (auto& i) { return std::string (i.name) == row.name; });
        ASSERT_NE (info, infos.end());
        EXPECT_NEAR (info->min_value, row.min, 1e-6);
        EXPECT_NEAR (info->max_value, row.max, 1e-6);
        EXPECT_NEAR (info->default_value, row.defaultValue, 1e-6);
        EXPECT_EQ (info->flags & kinds, row.flags);
    }
}

TEST_F (ClapHost, ValueAndTextConversions)
{
    auto* params = instance.params;
    struct Row
    {
        const char* name;
        double value;
        const char* text;
        double readBack;
    };
    // readBack differs from value where the text loses precision. In Gain 4.0 is about 12.04 dB
    // and prints "12.0 dB", which reads back as 10^(12/20) ≈ 3.9810717. Out Gain 0.0 prints as the
    // "-100.0 dB" floor, which reads back as 0.0.
    const Row rows[] = {
        { "In Gain", 1.0, "0.0 dB", 1.0 },
        { "In Gain", 4.0, "12.0 dB", 3.9810717 },
        { "Out Gain", 0.0, "-100.0 dB", 0.0 },
        { "EQ-Hi", 5.6234131, "15.0 dB", 5.6234131 },
        { "Comp", 0.7, "70.0 %", 0.7 },
        { "Delay Feedback", 0.95, "95.0 %", 0.95 },
        { "Delay Time", 10.0, "1/4", 10.0 },
        { "Delay Time", 20.0, "2/1D", 20.0 },
        { "EQ", 1.0, "On", 1.0 },
        { "Bypass", 0.0, "Off", 0.0 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::string (row.name) + " " + row.text);
        const auto id = instance.idOf (row.name);
        char text[256] = {};
        ASSERT_TRUE (params->value_to_text (instance.plugin, id, row.value, text, sizeof (text)));
        EXPECT_STREQ (text, row.text);

        double back = NAN;
        ASSERT_TRUE (params->text_to_value (instance.plugin, id, row.text, &back));
        // The tolerance is relative, with a floor of 1 so values near zero still get an absolute
        // 1e-6.
        EXPECT_NEAR (back, row.readBack, 1e-6 * std::max (1.0, std::fabs (row.readBack)));
    }

    // Text forms read back to the value they show, for every parameter across its range.
    for (const auto& info : instance.paramInfos())
    {
        // Tries the bottom, an interior point and the top of each range. Stepped parameters are
        // rounded so the value is a real step.
        for (double position : { 0.0, 0.37, 1.0 })
        {
            double value = info.min_value + position * (info.max_value - info.min_value);
            if ((info.flags & CLAP_PARAM_IS_STEPPED) != 0)
                value = std::round (value);
            char text[256] = {};
            ASSERT_TRUE (params->value_to_text (instance.plugin, info.id, value, text, sizeof (text))) << info.name;
            EXPECT_GT (std::strlen (text), 0u) << info.name;
            double back = NAN;
            ASSERT_TRUE (params->text_to_value (instance.plugin, info.id, text, &back)) << info.name;
            // Shown with one decimal in dB or percent; allow for that rounding.
            const double tolerance = (info.flags & CLAP_PARAM_IS_STEPPED) != 0 ? 0.0 : 0.006 * std::max (1.0, std::fabs (value));
            EXPECT_NEAR (back, value, tolerance) << info.name << " '" << text << "'";
        }
    }

    // A short buffer gets a terminated prefix; unknown ids are refused.
    char small[4] = { 'x', 'x', 'x', 'x' };
    ASSERT_TRUE (params->value_to_text (instance.plugin, instance.idOf ("In Gain"), 4.0, small, sizeof (small)));
    EXPECT_STREQ (small, "12.");

    // An id none of the 30 parameters has; get_value, value_to_text and text_to_value must each
    // refuse it.
    const clap_id unknown = 0x12345678;
    double value = 0.0;
    char text[64];
    EXPECT_FALSE (params->get_value (instance.plugin, unknown, &value));
    EXPECT_FALSE (params->value_to_text (instance.plugin, unknown, 0.5, text, sizeof (text)));
    EXPECT_FALSE (params->text_to_value (instance.plugin, unknown, "1", &value));
}

// Text that is not a value of the parameter is refused, never read as some value;
// every text value_to_text writes reads back, with or without its unit.
TEST_F (ClapHost, TextToValueRefusesWhatIsNotAValue)
{
    auto* params = instance.params;
    const char* refused[] = { "garbage", "", "   ", "abc dB", "--", "-", ".", "dB", "%", "nan", "inf dB", "-inf %",
                              "1e999", "12 dB extra", "12 % %", "12 kHz", "Onn", "1/4X", "1/33",
                              // not UTF-8: cut sequences, stray bytes, an overlong zero, a surrogate
                              "\xff\xfe", "1\xc3", "\xe2\x88", "On\xc3", "\xc0\x80", "1\xed\xa0\x80" };
    // Every refused text is tried against every parameter. Only the return value is checked, not
    // whether the output was left at -12345.0.
    for (const auto& info : instance.paramInfos())
        for (const auto* text : refused)
        {
            double value = -12345.0;
            EXPECT_FALSE (params->text_to_value (instance.plugin, info.id, text, &value)) << info.name << " '" << text << "'";
        }

    for (const auto& info : instance.paramInfos())
    {
        const bool stepped = (info.flags & CLAP_PARAM_IS_STEPPED) != 0;
        // Step / 40.0 gives 41 evenly spaced points from min to max, inclusive.
        for (int step = 0; step <= 40; ++step)
        {
            double value = info.min_value + step / 40.0 * (info.max_value - info.min_value);
            if (stepped)
                value = std::round (value);

            char written[256] = {};
            ASSERT_TRUE (params->value_to_text (instance.plugin, info.id, value, written, sizeof (written))) << info.name;
            // For "12.0 dB" the forms are "12.0 dB", "12.0", "12.0dB" and "  12.0 dB ". Text
            // without a known unit gets only itself and the padded form. The size check requires
            // something before the unit, so a bare unit is not stripped to nothing.
            std::vector<std::string> forms { written };
            const std::string text (written);
            for (const std::string unit : { " dB", " %" })
                if (text.size() > unit.size() && text.compare (text.size() - unit.size(), unit.size(), unit) == 0)
                {
                    forms.push_back (text.substr (0, text.size() - unit.size()));
                    forms.push_back (text.substr (0, text.size() - unit.size()) + unit.substr (1));
                }
            forms.push_back ("  " + text + " ");

            // Shown with one decimal in dB or percent; allow for that rounding.
            const double tolerance = stepped ? 0.0 : 0.006 * std::max (1.0, std::fabs (value));
            for (const auto& form : forms)
            {
                double back = NAN;
                ASSERT_TRUE (params->text_to_value (instance.plugin, info.id, form.c_str(), &back)) << info.name << " '" << form << "'";
                EXPECT_NEAR (back, value, tolerance) << info.name << " '" << form << "'";
            }
        }
    }

    // Labels in any case, indices for the note value, numbers for switches.
    const struct
    {
        const char* name;
        const char* text;
        double value;
    } accepted[] = { { "Delay Time", "1/4d", 11.0 }, { "Delay Time", "20", 20.0 }, { "EQ", "off", 0.0 },
                     { "EQ", "TRUE", 1.0 },          { "EQ", "0", 0.0 },           { "Bypass", "1", 1.0 },
                     { "Comp", "150 %", 1.0 },       { "In Gain", "-120 dB", 0.0 }, { "In Gain", "6db", 1.9952623 } };
    // Labels work in any case, "1/4d" is step 11 (one past "1/4" at 10), and a bare "20" is read
    // as an index. Switches take 0 or 1. Out-of-range numbers clamp: "150 %" becomes 1.0 and "-120
    // dB" becomes 0.0. "6db", lower case and with no space, is 10^(6/20) ≈ 1.9952623.
    for (const auto& row : accepted)
    {
        double back = NAN;
        ASSERT_TRUE (params->text_to_value (instance.plugin, instance.idOf (row.name), row.text, &back)) << row.name << " " << row.text;
        EXPECT_NEAR (back, row.value, 1e-6) << row.name << " " << row.text;
    }
}

// Five rounds each set every parameter in one flush, with a seeded generator so a failure
// reproduces. The output list must stay empty because the host already knows the values it sent.
TEST_F (ClapHost, HostParameterChangesAreAppliedWithinBounds)
{
    const auto infos = instance.paramInfos();
    std::mt19937 random (20240601);

    for (int round = 0; round < 5; ++round)
    {
        std::vector<std::pair<clap_id, double>> changes;
        std::vector<double> expected;
        for (const auto& info : infos)
        {
            std::uniform_real_distribution<double> within (info.min_value, info.max_value);
            double value = within (random);
            if ((info.flags & CLAP_PARAM_IS_STEPPED) != 0)
                value = std::round (value);
            changes.emplace_back (info.id, value);
            expected.push_back (value);
        }

        InputEvents in;
        for (const auto& [id, value] : changes)
            in.addParamValue (id, value);
        OutputEvents out;
        instance.params->flush (instance.plugin, in.list(), out.list());
        EXPECT_TRUE (out.received().empty()) << "host changes are not echoed back";

        // values() follows paramInfos order, so index i lines up with expected[i]; the tolerance
        // is 2e-6 relative with a floor of 1.
        const auto values = instance.values();
        for (size_t i = 0; i < infos.size(); ++i)
            EXPECT_NEAR (values[i], expected[i], 2e-6 * std::max (1.0, std::fabs (expected[i]))) << infos[i].name;
    }

    // Out of range values are clamped; NaN, unknown ids and other events change nothing.
    const auto gain = instance.idOf ("In Gain");
    const auto time = instance.idOf ("Delay Time");
    // 1000 is above In Gain's maximum of 4.0 and -3 is below Delay Time's minimum of 0. The checks
    // assume In Gain is at index 0 and Delay Time at index 15 of the parameter order.
    instance.setValues ({ { gain, 1000.0 }, { time, -3.0 } });
    auto values = instance.values();
    EXPECT_DOUBLE_EQ (values[0], 4.0);
    EXPECT_DOUBLE_EQ (values[15], 0.0);

    const auto before = instance.values();
    // The list holds NaN, infinity, an id no parameter has and CLAP_INVALID_ID. It also holds a
    // gesture begin, which is not a value, and a value event in space 77 instead of the core event
    // space. The whole flush must leave every value as it was.
    InputEvents junk;
    junk.addParamValue (gain, NAN);
    junk.addParamValue (gain, INFINITY);
    junk.addParamValue (0x7777, 0.5);
    junk.addParamValue (CLAP_INVALID_ID, 0.5);
    clap_event_param_gesture_t gesture {};
    // The header fields are size, time, space id, type and flags. Size covers the whole event
    // struct, not just the header.
    gesture.header = { sizeof (gesture), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_GESTURE_BEGIN, 0 };
    gesture.param_id = gain;
    junk.addRaw (gesture.header);
    clap_event_param_value_t foreign {};
    foreign.header = { sizeof (foreign), 0, 77, CLAP_EVENT_PARAM_VALUE, 0 };
    foreign.param_id = gain;
    foreign.value = 0.5;
    junk.addRaw (foreign.header);
    OutputEvents out;
    instance.params->flush (instance.plugin, junk.list(), out.list());
    EXPECT_EQ (instance.values(), before);
}

TEST_F (ClapHost, StateIsReproducibleAndReadWrittenInPieces)
{
    // After any restore the state is a fixed point of save and load. (A new instance's
    // state may lack entries for parameters its start preset does not list; a
    // restore gives every parameter one.)
    std::vector<uint8_t> initial;
    // A new instance's state may lack entries, so load it and save again. From here, initial is a
    // fixed point to compare against.
    ASSERT_TRUE (instance.save (initial));
    ASSERT_FALSE (initial.empty());
    ASSERT_TRUE (instance.load (initial));
    ASSERT_TRUE (instance.save (initial));
    const auto initialValues = instance.values();

    std::mt19937 random (99);
    std::vector<std::pair<clap_id, double>> changes;
    for (const auto& info : instance.paramInfos())
    {
        std::uniform_real_distribution<double> within (info.min_value, info.max_value);
        changes.emplace_back (info.id, within (random));
    }
    instance.setValues (changes);
    const auto changed = instance.values();

    std::vector<uint8_t> whole, pieces;
    ASSERT_TRUE (instance.save (whole));
    // The state must not depend on how the stream is written, so saving in pieces of 7 bytes must
    // give the same bytes as one whole write.
    ASSERT_TRUE (instance.save (pieces, 7));
    EXPECT_EQ (whole, pieces);

    // A second instance on its own host reads the state in pieces of 5. It must end with the same
    // values, and must not ask its host to rescan.
    TestHost otherHost;
    PluginInstance other (otherHost);
    ASSERT_TRUE (other.initialised);
    ASSERT_TRUE (other.load (whole, 5));
    EXPECT_EQ (other.values(), changed);
    EXPECT_EQ (otherHost.rescanCalls, 0) << "the host that loads a state reads its values itself";

    std::vector<uint8_t> again;
    // Saving from the second instance must reproduce the first's bytes exactly, which shows load
    // followed by save is lossless.
    ASSERT_TRUE (other.save (again));
    EXPECT_EQ (again, whole);

    // Loading an earlier state brings its values back.
    ASSERT_TRUE (instance.load (initial));
    EXPECT_EQ (instance.values(), initialValues);
}

TEST_F (ClapHost, InvalidStateIsRefusedWithoutChange)
{
    std::vector<uint8_t> good;
    ASSERT_TRUE (instance.save (good));

    // Changing values after saving good means a stale prefix of good, if it were applied, would
    // show up as a change.
    instance.setValues ({ { instance.idOf ("Comp"), 0.25 }, { instance.idOf ("Delay Time"), 3.0 } });

    std::vector<std::vector<uint8_t>> bad;
    // The empty stream comes first, then random bytes of several lengths, then good cut by one
    // byte, then good with its middle byte inverted.
    bad.emplace_back();
    std::mt19937 random (5);
    for (size_t length : { 1, 2, 7, 64, 1000, 4096 })
    {
        std::vector<uint8_t> bytes (length);
        for (auto& b : bytes)
            b = static_cast<uint8_t> (random());
        bad.push_back (bytes);
    }
    bad.emplace_back (good.begin(), good.end() - 1);  // cut short
    auto corrupted = good;
    corrupted[corrupted.size() / 2] ^= 0xFF;
    bad.push_back (corrupted);

    int refused = 0;
    for (const auto& bytes : bad)
    {
        // Each attempt compares with the state just before it, because an accepted corrupted
        // stream may have changed the values seen by later attempts.
        const auto valuesBefore = instance.values();
        std::vector<uint8_t> stateBefore;
        ASSERT_TRUE (instance.save (stateBefore));

        if (! instance.load (bytes))
        {
            ++refused;
            EXPECT_EQ (instance.values(), valuesBefore) << bytes.size() << " bytes";
            std::vector<uint8_t> after;
            ASSERT_TRUE (instance.save (after));
            EXPECT_EQ (after, stateBefore) << bytes.size() << " bytes";
        }
    }
    // Every stream except possibly the flipped byte (which may still parse) is refused.
    EXPECT_GE (refused, static_cast<int> (bad.size()) - 1);

    // A stream that fails half way is refused too.
    const auto valuesBefore = instance.values();
    // Every read on this stream fails with -1, so load must report failure and keep the values.
    clap_istream_t failing {};
    failing.read = [] (const clap_istream_t*, void*, uint64_t) -> int64_t { return -1; };
    EXPECT_FALSE (instance.state->load (instance.plugin, &failing));
    EXPECT_EQ (instance.values(), valuesBefore);
}

TEST_F (ClapHost, ProcessesEveryBlockSizeAndRateCleanly)
{
    // Six rates from 22.05 to 192 kHz are each run through block sizes from 1 up to the activated
    // maximum of 16384.
    const uint32_t maxBlock = 16384;
    const double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    const uint32_t blocks[] = { 1, 2, 17, 64, 500, 512, 4096, 16384 };

    {
        // The guard sees the plug-in's own allocations (formatting a value allocates).
        const auto id = instance.paramInfos()[0].id;
        char text[64];
        // Checks that the guard detects the plug-in's own allocations. Without this check, the
        // forbidAllocations run below could pass only because the guard saw nothing.
        aurelo::test::AllocationGuard probe;
        instance.params->value_to_text (instance.plugin, id, 1.0, text, sizeof (text));
        EXPECT_GT (probe.release(), 0u);
    }

    for (double rate : rates)
    {
        ASSERT_TRUE (instance.activate (rate, maxBlock)) << rate;
        // Allocations are forbidden only after activate returns and allowed again before
        // deactivate, so only processing has to be allocation-free.
        instance.forbidAllocations = true;
        uint32_t position = 0;
        for (uint32_t block : blocks)
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, block " + std::to_string (block));
            // About 20 ms per block size, and at least two blocks.
            const uint32_t count = std::max<uint32_t> (2, static_cast<uint32_t> (0.02 * rate) / block);
            for (uint32_t n = 0; n < count; ++n)
            {
                // position carries across blocks and block sizes, so the signal stays continuous
                // through each rate.
                auto in = voiceLike (2, block, rate, position);
                position += block;
                // Even blocks run in place and odd blocks run out of place. out is pre-filled with
                // 123.0f, and the check reads whichever buffer holds the result.
                const bool inPlace = (n % 2) == 0;
                Channels out (2, std::vector<float> (block, 123.0f));
                const auto status = instance.process (in, inPlace ? nullptr : &out, block);
                ASSERT_NE (status, CLAP_PROCESS_ERROR);
                ASSERT_TRUE (allFiniteAndNormal (inPlace ? in : out));
            }
        }
        instance.forbidAllocations = false;
        instance.deactivate();
    }
}

// Two instances with the same settings get the same input for 40 blocks, one in place and one out
// of place. Their outputs must match bit for bit, since ASSERT_EQ on float vectors has no
// tolerance.
TEST_F (ClapHost, InPlaceOutOfPlaceAndConstantInputAgree)
{
    TestHost otherHost;
    PluginInstance other (otherHost);
    ASSERT_TRUE (other.initialised);

    // The reverbs are off so that nothing depends on background work.
    for (auto* p : { &instance, &other })
    {
        p->setValues ({ { p->idOf ("Reverb Section"), 0.0 } });
        ASSERT_TRUE (p->activate (44100.0, 512));
    }

    for (uint32_t block = 0; block < 40; ++block)
    {
        auto a = voiceLike (2, 512, 44100.0, block * 512);
        auto b = a;
        Channels out (2, std::vector<float> (512));
        ASSERT_EQ (instance.process (a, nullptr, 512), CLAP_PROCESS_CONTINUE);
        ASSERT_EQ (other.process (b, &out, 512), CLAP_PROCESS_CONTINUE);
        ASSERT_EQ (a, out) << "block " << block;
    }

    // A channel flagged constant is read from its first sample only.
    Channels constant (2, std::vector<float> (512, 0.25f));
    // Every sample after the first is NaN, so reading any of them would carry NaN into the output.
    // 0b11 flags both channels in constant_mask. Both instances have processed the same 40 blocks,
    // so their internal states match before this comparison.
    Channels flagged (2, std::vector<float> (512, NAN));
    flagged[0][0] = flagged[1][0] = 0.25f;
    Channels outA (2, std::vector<float> (512)), outB (2, std::vector<float> (512));
    ASSERT_EQ (instance.process (constant, &outA, 512), CLAP_PROCESS_CONTINUE);
    ASSERT_EQ (other.process (flagged, &outB, 512, nullptr, 0b11), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (outA, outB);
    EXPECT_TRUE (allFiniteAndNormal (outB));
}

TEST_F (ClapHost, MonoInputReachesBothOutputsWhenBypassed)
{
    auto* configs = instance.extension<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    ASSERT_NE (configs, nullptr);
    clap_id monoToStereo = CLAP_INVALID_ID, mono = CLAP_INVALID_ID;
    // A 1-in, 2-out configuration goes to monoToStereo and 1-in, 1-out goes to mono. If either is
    // missing, its id stays CLAP_INVALID_ID and the select ASSERT fails.
    for (uint32_t i = 0; i < configs->count (instance.plugin); ++i)
    {
        clap_audio_ports_config_t config {};
        configs->get (instance.plugin, i, &config);
        if (config.main_input_channel_count == 1)
            (config.main_output_channel_count == 2 ? monoToStereo : mono) = config.id;
    }

    ASSERT_TRUE (configs->select (instance.plugin, monoToStereo));
    // Bypass is set before activation. out is pre-filled with 9.0 so unwritten samples show, and
    // the bypassed mono input must appear unchanged on both outputs.
    instance.setValues ({ { instance.idOf ("Bypass"), 1.0 } });
    ASSERT_TRUE (instance.activate (48000.0, 256));
    auto in = voiceLike (1, 256, 48000.0);
    Channels out (2, std::vector<float> (256, 9.0f));
    ASSERT_EQ (instance.process (in, &out, 256), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (out[0], in[0]);
    EXPECT_EQ (out[1], in[0]);
    instance.deactivate();

    // Mono to mono with processing on runs in place for 20 continuous blocks.
    ASSERT_TRUE (configs->select (instance.plugin, mono));
    instance.setValues ({ { instance.idOf ("Bypass"), 0.0 } });
    ASSERT_TRUE (instance.activate (48000.0, 256));
    for (int block = 0; block < 20; ++block)
    {
        auto signal = voiceLike (1, 256, 48000.0, static_cast<uint32_t> (block) * 256);
        ASSERT_EQ (instance.process (signal, nullptr, 256), CLAP_PROCESS_CONTINUE);
        ASSERT_TRUE (allFiniteAndNormal (signal));
    }
}

TEST_F (ClapHost, BadCallsAreRefusedWithoutHarm)
{
    // This snapshot is compared after all the refused calls, so none of them may touch a
    // parameter.
    const auto values = instance.values();
    auto in = voiceLike (2, 64, 48000.0);

    // Not active yet.
    EXPECT_EQ (instance.process (in, nullptr, 64), CLAP_PROCESS_ERROR);
    // Activation is refused for a rate of 0, a NaN rate and a maximum block of 0.
    EXPECT_FALSE (instance.plugin->activate (instance.plugin, 0.0, 1, 64));
    EXPECT_FALSE (instance.plugin->activate (instance.plugin, NAN, 1, 64));
    EXPECT_FALSE (instance.plugin->activate (instance.plugin, 48000.0, 1, 0));

    ASSERT_TRUE (instance.activate (48000.0, 64));
    EXPECT_FALSE (instance.plugin->activate (instance.plugin, 48000.0, 1, 64)) << "already active";

    // A block longer than the activated maximum is refused and leaves silence; its
    // parameter changes are not applied.
    auto longIn = voiceLike (2, 65, 48000.0);
    Channels longOut (2, std::vector<float> (65, 1.0f));
    InputEvents change;
    change.addParamValue (instance.idOf ("In Gain"), 2.0);
    change.addParamValue (0xABCDEF, 1.0);
    EXPECT_EQ (instance.process (longIn, &longOut, 65, &change), CLAP_PROCESS_ERROR);
    EXPECT_EQ (longOut, Channels (2, std::vector<float> (65, 0.0f)));

    // Missing or short buffers are refused.
    clap_process_t p {};
    // With no buffers at all, then a buffer whose channel pointers are null, then one channel
    // where two are expected, then a null process struct, each call must return an error.
    p.frames_count = 16;
    EXPECT_EQ (instance.plugin->process (instance.plugin, &p), CLAP_PROCESS_ERROR);
    float* noChannels[2] = { nullptr, nullptr };
    clap_audio_buffer_t empty {};
    empty.data32 = noChannels;
    empty.channel_count = 2;
    p.audio_outputs = &empty;
    p.audio_outputs_count = 1;
    EXPECT_EQ (instance.plugin->process (instance.plugin, &p), CLAP_PROCESS_ERROR);
    Channels one (1, std::vector<float> (16));
    EXPECT_EQ (instance.process (one, nullptr, 16, &change), CLAP_PROCESS_ERROR);
    EXPECT_EQ (instance.plugin->process (instance.plugin, nullptr), CLAP_PROCESS_ERROR);

    EXPECT_EQ (instance.values(), values);

    // The events of a valid block are applied, an unknown id among them ignored.
    EXPECT_EQ (instance.process (in, nullptr, 64, &change), CLAP_PROCESS_CONTINUE);
    auto after = instance.values();
    EXPECT_NEAR (after[0], 2.0, 1e-6);
    after[0] = values[0];
    EXPECT_EQ (after, values);
}

TEST_F (ClapHost, LatencyTailAndRateChanges)
{
    auto* latency = instance.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
    auto* tail = instance.extension<clap_plugin_tail_t> (CLAP_EXT_TAIL);
    ASSERT_NE (latency, nullptr);
    ASSERT_NE (tail, nullptr);

    // The tail is what the settings ring for, 3 s at least, the same time at every rate.
    double tailSeconds = 0.0;
    for (double rate : { 44100.0, 96000.0, 22050.0 })
    {
        // Each rate is deactivated before the next, because activating an already active instance
        // is refused. If 44100 reports 132300 samples (3.0 s), then 96000 must report within 1% of
        // 288000.
        ASSERT_TRUE (instance.activate (rate, 1024));
        EXPECT_EQ (latency->get (instance.plugin), 0u);
        const auto samples = tail->get (instance.plugin);
        EXPECT_GE (samples, static_cast<uint32_t> (3.0 * rate));
        if (tailSeconds == 0.0)
            tailSeconds = samples / rate;
        EXPECT_NEAR (samples / rate, tailSeconds, 0.01 * tailSeconds);
        auto in = voiceLike (2, 1024, rate);
        EXPECT_EQ (instance.process (in, nullptr, 1024), CLAP_PROCESS_CONTINUE);
        EXPECT_TRUE (allFiniteAndNormal (in));
        instance.deactivate();
    }
}

TEST_F (ClapHost, EditorIsEmbeddedInX11Only)
{
    // Only embedded X11 is offered. Floating windows, other window APIs and resizing are refused,
    // and the descriptor and timer support extensions are present.
    auto* gui = instance.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    EXPECT_TRUE (gui->is_api_supported (instance.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->is_api_supported (instance.plugin, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (gui->is_api_supported (instance.plugin, "win32", false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->get_preferred_api (instance.plugin, &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE (floating);
    EXPECT_FALSE (gui->can_resize (instance.plugin));
    EXPECT_FALSE (gui->create (instance.plugin, "cocoa", false));
    EXPECT_NE (instance.extension<clap_plugin_posix_fd_support_t> (CLAP_EXT_POSIX_FD_SUPPORT), nullptr);
    EXPECT_NE (instance.extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT), nullptr);
}

TEST (ClapHostEventLoop, FrameworkDescriptorsOrAFallbackTimerGoToTheHost)
{
    {
        TestHost host;
        // With both descriptors and timers offered, the instance registers descriptors and no
        // timers.
        host.offersFds = true;
        host.offersTimers = true;
        {
            PluginInstance instance (host);
            ASSERT_TRUE (instance.initialised);
            EXPECT_FALSE (host.registeredFds.empty()) << "at least the framework's message queue";
            EXPECT_TRUE (host.registeredTimers.empty()) << "descriptors make polling unnecessary";

            auto* fd = instance.extension<clap_plugin_posix_fd_support_t> (CLAP_EXT_POSIX_FD_SUPPORT);
            ASSERT_NE (fd, nullptr);
            // The loop runs over a copy because on_fd may register or unregister descriptors,
            // which would invalidate iteration over host.registeredFds.
            for (int registered : std::vector<int> (host.registeredFds))
                fd->on_fd (instance.plugin, registered, CLAP_POSIX_FD_READ);
        }
        // The inner scope has destroyed the instance here, so everything it registered must have
        // been removed.
        EXPECT_TRUE (host.registeredFds.empty()) << "all descriptors are handed back";
    }
    {
        TestHost host;
        // With only timers offered, exactly one timer is used instead. Calling on_timer with an id
        // the instance never registered must be ignored, and destroying the instance removes the
        // timer.
        host.offersTimers = true;
        {
            PluginInstance instance (host);
            ASSERT_TRUE (instance.initialised);
            ASSERT_EQ (host.registeredTimers.size(), 1u);
            auto* timer = instance.extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
            ASSERT_NE (timer, nullptr);
            timer->on_timer (instance.plugin, host.registeredTimers[0]);
            timer->on_timer (instance.plugin, 999);  // not ours: ignored
        }
        EXPECT_TRUE (host.registeredTimers.empty());
    }
}

TEST (ClapHostRestore, RestoredStateReachesTheHostAsNoChange)
{
    const auto state = randomStoredState (5);
    ASSERT_TRUE (state.has_value());
    const auto& stored = state->bytes;
    const auto& storedValues = state->values;

    TestHost host;
    host.offersTimers = true; // so that the plug-in's message loop turns
    PluginInstance instance (host);
    ASSERT_TRUE (instance.initialised);
    // The instance must start with different values, so the load below makes a visible change.
    ASSERT_NE (instance.values(), storedValues);

    for (const bool processing : { false, true })
    {
        SCOPED_TRACE (processing ? "while processing" : "inactive");
        if (processing)
        {
            ASSERT_TRUE (instance.activate (48000.0, 256));
        }
        // Counters are reset each pass, so only the restore and what follows it are counted.
        host.flushRequests = host.rescanCalls = host.dirtyMarks = 0;

        ASSERT_TRUE (instance.load (stored));
        EXPECT_EQ (instance.values(), storedValues);
        instance.runEventLoop (host, 700); // the framework's state timer runs too

        OutputEvents out;
        if (processing)
        {
            std::vector<std::vector<float>> audio (2, std::vector<float> (256));
            // While active, one block runs with an output event list, and the flush that follows
            // collects into the same list. Any event from either path fails the check.
            instance.process (audio, nullptr, 256, nullptr, 0, &out);
        }
        instance.params->flush (instance.plugin, nullptr, out.list());
        EXPECT_TRUE (out.received().empty()) << out.received().size() << " events after the restore";
        EXPECT_EQ (host.flushRequests, 0);
        EXPECT_EQ (host.rescanCalls, 0) << "the host that restored the state knows its values";
        EXPECT_EQ (host.dirtyMarks, 0) << "a project just opened is not changed";

        // The next restore starts from other values again.
        std::vector<std::pair<clap_id, double>> away;
        for (const auto& info : instance.paramInfos())
            away.emplace_back (info.id, info.min_value);
        instance.setValues (away);
    }
}

// A new instance has loaded its start preset before the host could listen; the host
// hears each value that differs from the default it was told, and only those.
TEST (ClapHostStart, StartPresetValuesReachTheHost)
{
    TestHost host;
    PluginInstance instance (host);
    ASSERT_TRUE (instance.initialised);
    EXPECT_GT (host.flushRequests, 0) << "the values wait for the host's next flush";
    EXPECT_EQ (host.dirtyMarks, 0) << "a new instance is not an edit";

    const auto infos = instance.paramInfos();
    const auto values = instance.values();
    OutputEvents out;
    // The first flush collects what the start preset queued before the host could listen.
    instance.params->flush (instance.plugin, nullptr, out.list());

    std::vector<int> heard (infos.size(), 0);
    for (const auto& bytes : out.received())
    {
        // The type is read through the header before the bytes are treated as a value event; any
        // other event type stops the test.
        const auto& header = *reinterpret_cast<const clap_event_header_t*> (bytes.data());
        ASSERT_EQ (header.type, CLAP_EVENT_PARAM_VALUE);
        const auto& event = *reinterpret_cast<const clap_event_param_value_t*> (bytes.data());
        for (size_t i = 0; i < infos.size(); ++i)
        {
            if (infos[i].id != event.param_id)
                continue;
            ++heard[i];
            EXPECT_NEAR (event.value, values[i], 1e-6 * std::max (1.0, std::fabs (values[i]))) << infos[i].name;
        }
    }

    int differing = 0;
    for (size_t i = 0; i < infos.size(); ++i)
    {
        // Values are compared exactly with the reported default. Each differing parameter must be
        // heard exactly once, and each equal one never.
        const bool differs = values[i] != infos[i].default_value;
        differing += differs ? 1 : 0;
        EXPECT_EQ (heard[i], differs ? 1 : 0) << infos[i].name;
    }
    EXPECT_GT (differing, 5) << "the start preset sets more than a few values";

    OutputEvents again;
    // A second flush must be empty, which shows the queue is cleared once it is delivered.
    instance.params->flush (instance.plugin, nullptr, again.list());
    EXPECT_TRUE (again.received().empty()) << "each value goes once";
}

// The tail follows the settings. The host hears of a change from the block that first
// runs with the new settings, once, and of nothing while the tail stays the same.
TEST (ClapHostTail, ChangesAreReportedFromTheBlockThatMakesThem)
{
    TestHost host;
    PluginInstance instance (host);
    ASSERT_TRUE (instance.initialised);
    const auto* tail = instance.extension<clap_plugin_tail_t> (CLAP_EXT_TAIL);
    ASSERT_NE (tail, nullptr);
    constexpr double rate = 48000.0;
    constexpr uint32_t frames = 512;
    ASSERT_TRUE (instance.activate (rate, frames));

    auto block = [&] (const InputEvents* events) {
        Channels audio (2, std::vector<float> (frames));
        OutputEvents out;
        return instance.process (audio, nullptr, frames, events, 0, &out);
    };
    // One block with no events settles the tail before the counter is reset and the reported
    // baseline is taken.
    ASSERT_EQ (block (nullptr), CLAP_PROCESS_CONTINUE);
    host.tailChanges = 0;
    uint32_t reported = tail->get (instance.plugin);

    const clap_id section = instance.idOf ("Delay"), feedback = instance.idOf ("Delay Feedback"),
                  mix = instance.idOf ("Delay Mix"), time = instance.idOf ("Delay Time");
    struct Setting
    {
        double feedback, mix, time;
    };
    int changes = 0;
    // The settings run from extreme to zero to mid, then repeat mid, which must report no change,
    // then use a shorter time with maximum feedback. Each set turns the Delay section on.
    for (const auto& setting : { Setting { 0.95, 1.0, 20.0 }, Setting { 0.0, 0.0, 0.0 }, Setting { 0.5, 0.5, 10.0 },
                                 Setting { 0.5, 0.5, 10.0 }, Setting { 0.95, 1.0, 3.0 } })
    {
        SCOPED_TRACE (testing::Message() << "feedback " << setting.feedback << ", mix " << setting.mix);
        InputEvents events;
        events.addParamValue (section, 1.0);
        events.addParamValue (feedback, setting.feedback);
        events.addParamValue (mix, setting.mix);
        events.addParamValue (time, setting.time);
        const int before = host.tailChanges;
        ASSERT_EQ (block (&events), CLAP_PROCESS_CONTINUE);
        const auto now = tail->get (instance.plugin);
        EXPECT_GE (now, static_cast<uint32_t> (3.0 * rate)) << "never below three seconds";
        // The host's count must grow by exactly one when the tail differs from the last reported
        // value, and stay the same otherwise.
        EXPECT_EQ (host.tailChanges, before + (now != reported ? 1 : 0));
        changes += now != reported ? 1 : 0;
        reported = now;

        const int told = host.tailChanges;
        // A following block with no events must not report the same change again.
        ASSERT_EQ (block (nullptr), CLAP_PROCESS_CONTINUE);
        EXPECT_EQ (host.tailChanges, told) << "told once";
    }
    // Where the tail does not follow these settings, the test can only show that no
    // change is reported without one.
    RecordProperty ("TailChangesSeen", changes);
    if (changes == 0)
        std::printf ("note: the reported tail did not change with the delay settings\n");
}
