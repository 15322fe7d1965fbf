# aurelo_core is the framework's "shared code" target for the plug-in: the
# framework modules are compiled into it exactly once, and every deliverable,
# test, benchmark and tool links it.

juce_add_plugin(aurelo_core
  PRODUCT_NAME "Aurelo"
  VERSION 1.1.3
  COMPANY_NAME "Brumo"
  DESCRIPTION "Aurelo"
  PLUGIN_MANUFACTURER_CODE Brmo
  PLUGIN_CODE Au01
  IS_SYNTH FALSE
  NEEDS_MIDI_INPUT TRUE
  NEEDS_MIDI_OUTPUT FALSE
  IS_MIDI_EFFECT FALSE
  EDITOR_WANTS_KEYBOARD_FOCUS FALSE
  COPY_PLUGIN_AFTER_BUILD FALSE
  FORMATS ${AURELO_PLUGIN_FORMATS})

target_sources(aurelo_core PRIVATE ${AURELO_CORE_SOURCES})

target_compile_definitions(aurelo_core
  PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

target_link_libraries(aurelo_core
  PRIVATE
    juce::juce_audio_utils
    juce::juce_audio_processors
    juce::juce_audio_formats
    juce::juce_dsp
    juce::juce_gui_extra
  PUBLIC
    aurelo_resources
    juce::juce_recommended_config_flags)

# Our own code sees the framework headers as system headers (their warnings are
# not ours), and so does everything that links aurelo_core.
target_include_directories(aurelo_core SYSTEM PUBLIC ${JUCE_MODULES_DIR})
target_include_directories(aurelo_core PUBLIC ${PROJECT_SOURCE_DIR})

# Consumers need the same module configuration the modules were compiled with
# (juce_add_plugin re-exports the module availability flags itself).
target_compile_definitions(aurelo_core INTERFACE
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  $<IF:$<CONFIG:DEBUG>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)

# Warnings are errors in our own sources only, never in the framework's. Our
# sources never contract a multiply and an add into one: the vector paths must give
# the bits of the scalar ones (and of the straightforward code the tests keep).
set_source_files_properties(${AURELO_CORE_SOURCES} PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra;-Werror;-ffp-contract=off")

# The wide FFT and IIR kernels: AVX2 for these files only, chosen at run time.
set_property(SOURCE ${PROJECT_SOURCE_DIR}/dsp/StockhamKernelsAvx2.cpp ${PROJECT_SOURCE_DIR}/engine/filters/IirKernelsAvx2.cpp
  APPEND PROPERTY COMPILE_OPTIONS -mavx2)
