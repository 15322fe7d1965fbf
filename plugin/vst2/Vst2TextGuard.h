#pragma once

// fst-dev's declarations, in the namespace the framework's VST2 client gives them.
namespace Vst2
{
#include <pluginterfaces/vst2.x/aeffect.h>
}

namespace brumo
{
// The framework's VST2 client turns a host's text into a juce::String without a
// length (effString2Parameter, effSetProgramName) before our code sees it. Text that
// is not UTF-8 makes that conversion read or write past the text's end: an overlong
// zero ("\xc0\x80") ends the byte count before the copy, which runs on to the real
// terminator. The plug-in's entry points therefore wrap the client's and put this
// dispatcher in front of its one: text that is not UTF-8 is refused (0, nothing
// changes); every other call goes straight through.
class Vst2TextGuard
{
public:
    // Puts the guard in front of the effect's dispatcher; a null effect stays null.
    static Vst2::AEffect* install (Vst2::AEffect* effect) noexcept;

private:
    static Vst2::t_fstPtrInt dispatch (Vst2::AEffect* effect, int opcode, int index, Vst2::t_fstPtrInt value,
                                       void* ptr, float opt);
};
} // namespace brumo
