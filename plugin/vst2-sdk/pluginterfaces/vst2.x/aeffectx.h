#pragma once
// VST 2.4 declarations come from the fst-dev package.
#include <pluginterfaces/fst/aeffectx.h>

// fst-dev does not know the values of a few interface constants that the
// framework's VST2 client uses; it numbers them out of range (opcodes) or zero
// (pin flags), so hosts would never reach them: the tail size, the host's bypass
// and the MIDI channel queries went unanswered, and the plug-in's display and
// I/O change notifications were never recognised. The interface's values are
// supplied here under other names and the client's uses redirected to them.
constexpr t_fstPluginOpcode aureloVst2EffSetBypass = static_cast<t_fstPluginOpcode> (44);
constexpr t_fstPluginOpcode aureloVst2EffGetTailSize = static_cast<t_fstPluginOpcode> (52);
constexpr t_fstPluginOpcode aureloVst2EffKeysRequired = static_cast<t_fstPluginOpcode> (57);
constexpr t_fstPluginOpcode aureloVst2EffGetNumMidiInputChannels = static_cast<t_fstPluginOpcode> (78);
constexpr t_fstPluginOpcode aureloVst2EffGetNumMidiOutputChannels = static_cast<t_fstPluginOpcode> (79);

constexpr t_fstHostOpcode aureloVst2AudioMasterIOChanged = static_cast<t_fstHostOpcode> (13);
constexpr t_fstHostOpcode aureloVst2AudioMasterVendorSpecific = static_cast<t_fstHostOpcode> (35);
constexpr t_fstHostOpcode aureloVst2AudioMasterUpdateDisplay = static_cast<t_fstHostOpcode> (42);

constexpr int aureloVst2PinIsActive = 1 << 0;
constexpr int aureloVst2PinIsStereo = 1 << 1;
constexpr int aureloVst2PinUseSpeaker = 1 << 2;

#define effSetBypass aureloVst2EffSetBypass
#define effGetTailSize aureloVst2EffGetTailSize
#define effKeysRequired aureloVst2EffKeysRequired
#define effGetNumMidiInputChannels aureloVst2EffGetNumMidiInputChannels
#define effGetNumMidiOutputChannels aureloVst2EffGetNumMidiOutputChannels
#define audioMasterIOChanged aureloVst2AudioMasterIOChanged
#define audioMasterVendorSpecific aureloVst2AudioMasterVendorSpecific
#define audioMasterUpdateDisplay aureloVst2AudioMasterUpdateDisplay
#define kVstPinIsActive aureloVst2PinIsActive
#define kVstPinIsStereo aureloVst2PinIsStereo
#define kVstPinUseSpeaker aureloVst2PinUseSpeaker
