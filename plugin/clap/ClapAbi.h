/*
 * Declares, with C linkage, the plain structs, function-pointer tables, event records and flag
 * bits that host and plug-in pass to each other. The module exports clap_entry, whose factory
 * creates clap_plugin tables. The host hands over a clap_host table, and each side fetches further
 * tables from the other by id string through get_extension. Every struct crosses the binary
 * boundary as raw memory, so field order, types and sizes must match the other side exactly.
 */
#pragma once

// The part of the CLAP 1.2 plug-in ABI that the Aurelo binding and its test host
// use, declared from the published interface. Names, layouts, ids and constants
// are those of the interface; nothing here is ours to change.

#include <cstddef>
#include <cstdint>

extern "C" {

// ---------------------------------------------------------------------------
// Core

typedef struct clap_version
{
    // The factory in ClapEntry accepts a host only when its major number is 1 or more; minor and
    // revision are not checked there.
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
} clap_version_t;

#define CLAP_VERSION_MAJOR 1u
#define CLAP_VERSION_MINOR 2u
#define CLAP_VERSION_REVISION 0u
// Brace initializer for a clap_version_t; the descriptor and clap_entry both start with it.
#define CLAP_VERSION_INIT { CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION }

typedef uint32_t clap_id;
// All bits set. ClapEventLoop uses it to mean that no timer is registered, audio port info uses it
// for no in-place pair, and hashParameterId steps away from it.
static const clap_id CLAP_INVALID_ID = UINT32_MAX;

enum
{
    // Lengths of the fixed name and module arrays in the info structs, terminator included;
    // copyText writes at most size - 1 bytes plus the zero.
    CLAP_NAME_SIZE = 256,
    CLAP_PATH_SIZE = 1024,
};

typedef int64_t clap_beattime;
typedef int64_t clap_sectime;
static const int64_t CLAP_BEATTIME_FACTOR = 1LL << 31;
static const int64_t CLAP_SECTIME_FACTOR = 1LL << 31;

struct clap_host;
struct clap_plugin;

// Passed to create_plugin and kept by the instance. Every host table it yields through
// get_extension may be null, and so may any of its function pointers, so callers here check both.
typedef struct clap_host
{
    clap_version_t clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void* (*get_extension) (const struct clap_host* host, const char* extension_id);
    void (*request_restart) (const struct clap_host* host);
    void (*request_process) (const struct clap_host* host);
    // ClapPlugin::markDirty uses this from other threads to get a later on_main_thread call from
    // the host.
    void (*request_callback) (const struct clap_host* host);
} clap_host_t;

typedef struct clap_plugin_descriptor
{
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    // Array of strings ending in nullptr.
    const char* const* features;
} clap_plugin_descriptor_t;

// ---------------------------------------------------------------------------
// Events

typedef struct clap_event_header
{
    // size is the byte length of the whole event, header included. applyHostEvents compares it to
    // the full struct size before casting, so a shorter record is never read as a longer type.
    uint32_t size;
    // Sample offset inside the current block; the events this plug-in writes all use 0.
    uint32_t time;
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
} clap_event_header_t;

// Only events in this space are read; events with any other space_id are skipped.
static const uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

enum
{
    // Bit flags for the header's flags field; the plug-in writes 0 there.
    CLAP_EVENT_IS_LIVE = 1 << 0,
    CLAP_EVENT_DONT_RECORD = 1 << 1,
};

enum
{
    // Type codes within the core space. The plug-in reads only PARAM_VALUE and writes PARAM_VALUE
    // and the two gesture types.
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

// value is in the parameter's plain range, not 0 to 1. The plug-in sets note_id, port_index,
// channel and key to -1 on every value it sends.
typedef struct clap_event_param_value
{
    clap_event_header_t header;
    clap_id param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value;
} clap_event_param_value_t;

// Opens or closes an edit of one parameter; the header type tells which.
typedef struct clap_event_param_gesture
{
    clap_event_header_t header;
    clap_id param_id;
} clap_event_param_gesture_t;

enum
{
    // Each HAS_ bit says whether the matching fields of clap_event_transport hold data;
    // getPosition reads a field only when its bit is set.
    CLAP_TRANSPORT_HAS_TEMPO = 1 << 0,
    CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 1 << 1,
    CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 1 << 2,
    CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 1 << 3,
    CLAP_TRANSPORT_IS_PLAYING = 1 << 4,
    CLAP_TRANSPORT_IS_RECORDING = 1 << 5,
    CLAP_TRANSPORT_IS_LOOP_ACTIVE = 1 << 6,
    CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 1 << 7,
};

typedef struct clap_event_transport
{
    clap_event_header_t header;
    uint32_t flags;
    // Fixed point, see CLAP_BEATTIME_FACTOR.
    clap_beattime song_pos_beats;
    clap_sectime song_pos_seconds;
    double tempo;
    double tempo_inc;
    clap_beattime loop_start_beats;
    clap_beattime loop_end_beats;
    clap_sectime loop_start_seconds;
    clap_sectime loop_end_seconds;
    // Beat position of the current bar's start, in the same fixed point.
    clap_beattime bar_start;
    int32_t bar_number;
    // getPosition uses the signature only when both parts are above zero.
    uint16_t tsig_num;
    uint16_t tsig_denom;
} clap_event_transport_t;

// Host-owned list read by index from 0 to size() - 1; ctx belongs to the host and is never touched
// by the plug-in.
typedef struct clap_input_events
{
    void* ctx;
    uint32_t (*size) (const struct clap_input_events* list);
    const clap_event_header_t* (*get) (const struct clap_input_events* list, uint32_t index);
} clap_input_events_t;

typedef struct clap_output_events
{
    void* ctx;
    // Returns false when the host does not take the event; the plug-in does not retry.
    bool (*try_push) (const struct clap_output_events* list, const clap_event_header_t* event);
} clap_output_events_t;

// ---------------------------------------------------------------------------
// Processing

typedef struct clap_audio_buffer
{
    // One pointer per channel, channel_count of them; any pointer may be null, so ClapPlugin
    // checks each one it touches.
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    // Bit n set means channel n holds one value over the whole block. Only 64 channels fit, and
    // higher channels are never marked.
    uint64_t constant_mask;
} clap_audio_buffer_t;

// The plug-in returns only CLAP_PROCESS_ERROR, for a refused block, and CLAP_PROCESS_CONTINUE.
typedef int32_t clap_process_status;
enum
{
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};

typedef struct clap_process
{
    int64_t steady_time;
    // Number of frames in this call; canProcess refuses anything above the maxFrames given to
    // activate.
    uint32_t frames_count;
    // May be null, for example when the host has no transport; getPosition then returns an empty
    // position.
    const clap_event_transport_t* transport;
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
} clap_process_t;

// ---------------------------------------------------------------------------
// Plug-in, factory, entry

typedef struct clap_plugin
{
    // plugin_data carries the ClapPlugin instance, and each function pointer casts it back through
    // ClapPlugin::self.
    const clap_plugin_descriptor_t* desc;
    void* plugin_data;
    // Called once after creation; the plug-in refuses a second call.
    bool (*init) (const struct clap_plugin* plugin);
    void (*destroy) (const struct clap_plugin* plugin);
    // Must succeed before start_processing or process do anything; ClapPlugin refuses a repeat
    // call while active.
    bool (*activate) (const struct clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                      uint32_t max_frames_count);
    void (*deactivate) (const struct clap_plugin* plugin);
    bool (*start_processing) (const struct clap_plugin* plugin);
    void (*stop_processing) (const struct clap_plugin* plugin);
    void (*reset) (const struct clap_plugin* plugin);
    clap_process_status (*process) (const struct clap_plugin* plugin, const clap_process_t* process);
    const void* (*get_extension) (const struct clap_plugin* plugin, const char* id);
    void (*on_main_thread) (const struct clap_plugin* plugin);
} clap_plugin_t;

// The only id the module's get_factory answers.
#define CLAP_PLUGIN_FACTORY_ID "clap.plugin-factory"

typedef struct clap_plugin_factory
{
    uint32_t (*get_plugin_count) (const struct clap_plugin_factory* factory);
    const clap_plugin_descriptor_t* (*get_plugin_descriptor) (const struct clap_plugin_factory* factory,
                                                              uint32_t index);
    // Returns nullptr when the id or the host version is refused.
    const clap_plugin_t* (*create_plugin) (const struct clap_plugin_factory* factory, const clap_host_t* host,
                                           const char* plugin_id);
} clap_plugin_factory_t;

// The one symbol a host looks up in the module binary; its get_factory leads to every other table.
typedef struct clap_plugin_entry
{
    clap_version_t clap_version;
    bool (*init) (const char* plugin_path);
    void (*deinit) (void);
    const void* (*get_factory) (const char* factory_id);
} clap_plugin_entry_t;

// ---------------------------------------------------------------------------
// Extensions

#define CLAP_PORT_MONO "mono"
// Port type strings; portTypeFor returns null for any channel count other than 1 or 2.
#define CLAP_PORT_STEREO "stereo"

// Extension id strings, matched exactly with strcmp in the plug-in's getExtension.
#define CLAP_EXT_AUDIO_PORTS "clap.audio-ports"

enum
{
    // Bit flags for clap_audio_port_info_t flags; the plug-in sets only IS_MAIN.
    CLAP_AUDIO_PORT_IS_MAIN = 1 << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3,
};

typedef struct clap_audio_port_info
{
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    // Id of the port on the other side that may share buffers with this one, or CLAP_INVALID_ID
    // for none.
    clap_id in_place_pair;
} clap_audio_port_info_t;

typedef struct clap_plugin_audio_ports
{
    uint32_t (*count) (const clap_plugin_t* plugin, bool is_input);
    bool (*get) (const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info);
} clap_plugin_audio_ports_t;

#define CLAP_EXT_AUDIO_PORTS_CONFIG "clap.audio-ports-config"

typedef struct clap_audio_ports_config
{
    // The id a host later passes to select; the plug-in's ids come from its own portConfigs table.
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t input_port_count;
    uint32_t output_port_count;
    bool has_main_input;
    uint32_t main_input_channel_count;
    const char* main_input_port_type;
    bool has_main_output;
    uint32_t main_output_channel_count;
    const char* main_output_port_type;
} clap_audio_ports_config_t;

typedef struct clap_plugin_audio_ports_config
{
    uint32_t (*count) (const clap_plugin_t* plugin);
    bool (*get) (const clap_plugin_t* plugin, uint32_t index, clap_audio_ports_config_t* config);
    // The plug-in accepts this only while inactive.
    bool (*select) (const clap_plugin_t* plugin, clap_id config_id);
} clap_plugin_audio_ports_config_t;

#define CLAP_EXT_NOTE_PORTS "clap.note-ports"

enum
{
    // Bits for supported_dialects; the plug-in's note port lists CLAP and MIDI and prefers MIDI.
    CLAP_NOTE_DIALECT_CLAP = 1 << 0,
    CLAP_NOTE_DIALECT_MIDI = 1 << 1,
    CLAP_NOTE_DIALECT_MIDI_MPE = 1 << 2,
    CLAP_NOTE_DIALECT_MIDI2 = 1 << 3,
};

typedef struct clap_note_port_info
{
    clap_id id;
    uint32_t supported_dialects;
    uint32_t preferred_dialect;
    char name[CLAP_NAME_SIZE];
} clap_note_port_info_t;

typedef struct clap_plugin_note_ports
{
    uint32_t (*count) (const clap_plugin_t* plugin, bool is_input);
    bool (*get) (const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_note_port_info_t* info);
} clap_plugin_note_ports_t;

#define CLAP_EXT_PARAMS "clap.params"

enum
{
    // Parameter flag bits. The plug-in sets AUTOMATABLE, STEPPED, ENUM and BYPASS, and the STEPPED
    // bit also makes it cut or round incoming values to whole numbers.
    CLAP_PARAM_IS_STEPPED = 1 << 0,
    CLAP_PARAM_IS_PERIODIC = 1 << 1,
    CLAP_PARAM_IS_HIDDEN = 1 << 2,
    CLAP_PARAM_IS_READONLY = 1 << 3,
    CLAP_PARAM_IS_BYPASS = 1 << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1 << 5,
    CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1 << 6,
    CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1 << 7,
    CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1 << 8,
    CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1 << 9,
    CLAP_PARAM_IS_MODULATABLE = 1 << 10,
    CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1 << 11,
    CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1 << 12,
    CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1 << 13,
    CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1 << 14,
    CLAP_PARAM_REQUIRES_PROCESS = 1 << 15,
    CLAP_PARAM_IS_ENUM = 1 << 16,
};
typedef uint32_t clap_param_info_flags;

typedef struct clap_param_info
{
    clap_id id;
    clap_param_info_flags flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE];
    // Plain-unit bounds and default; the plug-in fills them from the parameter's normalisable
    // range.
    double min_value;
    double max_value;
    double default_value;
} clap_param_info_t;

typedef struct clap_plugin_params
{
    uint32_t (*count) (const clap_plugin_t* plugin);
    bool (*get_info) (const clap_plugin_t* plugin, uint32_t param_index, clap_param_info_t* param_info);
    bool (*get_value) (const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    bool (*value_to_text) (const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer,
                           uint32_t out_buffer_capacity);
    bool (*text_to_value) (const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text,
                           double* out_value);
    // Exchanges parameter events outside process; the plug-in applies the input list first and
    // then sends its queued output.
    void (*flush) (const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out);
} clap_plugin_params_t;

enum
{
    // Bits for what the host should reread after a rescan call.
    CLAP_PARAM_RESCAN_VALUES = 1 << 0,
    CLAP_PARAM_RESCAN_TEXT = 1 << 1,
    CLAP_PARAM_RESCAN_INFO = 1 << 2,
    CLAP_PARAM_RESCAN_ALL = 1 << 3,
};
typedef uint32_t clap_param_rescan_flags;
typedef uint32_t clap_param_clear_flags;

typedef struct clap_host_params
{
    void (*rescan) (const clap_host_t* host, clap_param_rescan_flags flags);                     // [main-thread]
    void (*clear) (const clap_host_t* host, clap_id param_id, clap_param_clear_flags flags);     // [main-thread]
    void (*request_flush) (const clap_host_t* host);                                             // [thread-safe,!audio-thread]
} clap_host_params_t;

#define CLAP_EXT_STATE "clap.state"

typedef struct clap_istream
{
    void* ctx;
    // The plug-in takes a negative result as failure and 0 as end of stream.
    int64_t (*read) (const struct clap_istream* stream, void* buffer, uint64_t size);
} clap_istream_t;

typedef struct clap_ostream
{
    void* ctx;
    // Returns how many bytes were taken, which may be fewer than offered; saveState calls it again
    // for the rest and fails on 0 or less.
    int64_t (*write) (const struct clap_ostream* stream, const void* buffer, uint64_t size);
} clap_ostream_t;

typedef struct clap_plugin_state
{
    bool (*save) (const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool (*load) (const clap_plugin_t* plugin, const clap_istream_t* stream);
} clap_plugin_state_t;

typedef struct clap_host_state
{
    void (*mark_dirty) (const clap_host_t* host);  // [main-thread]
} clap_host_state_t;

#define CLAP_EXT_LATENCY "clap.latency"

typedef struct clap_plugin_latency
{
    // Latency in samples; the plug-in reports 0 for a negative processor value.
    uint32_t (*get) (const clap_plugin_t* plugin);
} clap_plugin_latency_t;

#define CLAP_EXT_TAIL "clap.tail"

typedef struct clap_plugin_tail
{
    // Tail length in samples; UINT32_MAX stands for an endless tail.
    uint32_t (*get) (const clap_plugin_t* plugin);  // [main-thread,audio-thread]
} clap_plugin_tail_t;

typedef struct clap_host_tail
{
    void (*changed) (const clap_host_t* host);  // [audio-thread]
} clap_host_tail_t;

#define CLAP_EXT_GUI "clap.gui"
#define CLAP_WINDOW_API_X11 "x11"

// X11 window id, an integer rather than a pointer.
typedef unsigned long clap_xwnd;

// Only the union member that matches api is meaningful; the plug-in reads x11 after checking that
// api is the X11 string.
typedef struct clap_window
{
    const char* api;
    union
    {
        void* cocoa;
        clap_xwnd x11;
        void* win32;
        void* ptr;
    };
} clap_window_t;

typedef struct clap_gui_resize_hints
{
    bool can_resize_horizontally;
    bool can_resize_vertically;
    // Only if the plug-in can resize both horizontally and vertically.
    bool preserve_aspect_ratio;
    // Width to height ratio, read only when preserve_aspect_ratio is set.
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
} clap_gui_resize_hints_t;

typedef struct clap_plugin_gui
{
    bool (*is_api_supported) (const clap_plugin_t* plugin, const char* api, bool is_floating);
    bool (*get_preferred_api) (const clap_plugin_t* plugin, const char** api, bool* is_floating);
    bool (*create) (const clap_plugin_t* plugin, const char* api, bool is_floating);
    void (*destroy) (const clap_plugin_t* plugin);
    bool (*set_scale) (const clap_plugin_t* plugin, double scale);
    bool (*get_size) (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*can_resize) (const clap_plugin_t* plugin);
    bool (*get_resize_hints) (const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
    bool (*adjust_size) (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*set_size) (const clap_plugin_t* plugin, uint32_t width, uint32_t height);
    bool (*set_parent) (const clap_plugin_t* plugin, const clap_window_t* window);
    bool (*set_transient) (const clap_plugin_t* plugin, const clap_window_t* window);
    void (*suggest_title) (const clap_plugin_t* plugin, const char* title);
    bool (*show) (const clap_plugin_t* plugin);
    bool (*hide) (const clap_plugin_t* plugin);
} clap_plugin_gui_t;

typedef struct clap_host_gui
{
    void (*resize_hints_changed) (const clap_host_t* host);
    // Asks the host for a new editor size; the plug-in calls it only when its own window size
    // actually changed.
    bool (*request_resize) (const clap_host_t* host, uint32_t width, uint32_t height);  // [thread-safe & !floating]
    bool (*request_show) (const clap_host_t* host);
    bool (*request_hide) (const clap_host_t* host);
    void (*closed) (const clap_host_t* host, bool was_destroyed);
} clap_host_gui_t;

#define CLAP_EXT_POSIX_FD_SUPPORT "clap.posix-fd-support"

enum
{
    // Readiness bits; the plug-in registers its descriptors for reading only.
    CLAP_POSIX_FD_READ = 1 << 0,
    CLAP_POSIX_FD_WRITE = 1 << 1,
    CLAP_POSIX_FD_ERROR = 1 << 2,
};
typedef uint32_t clap_posix_fd_flags_t;

typedef struct clap_plugin_posix_fd_support
{
    // Host call for a registered descriptor that became ready.
    void (*on_fd) (const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
} clap_plugin_posix_fd_support_t;

typedef struct clap_host_posix_fd_support
{
    // Returns false when the host will not watch the descriptor.
    bool (*register_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (*modify_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (*unregister_fd) (const clap_host_t* host, int fd);
} clap_host_posix_fd_support_t;

#define CLAP_EXT_TIMER_SUPPORT "clap.timer-support"

typedef struct clap_plugin_timer_support
{
    // Called on the main thread for a timer the host gave this plug-in.
    void (*on_timer) (const clap_plugin_t* plugin, clap_id timer_id);
} clap_plugin_timer_support_t;

typedef struct clap_host_timer_support
{
    // On success the host writes the new timer's id through timer_id; period_ms sets the interval.
    bool (*register_timer) (const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
    bool (*unregister_timer) (const clap_host_t* host, clap_id timer_id);
} clap_host_timer_support_t;

} // extern "C"
