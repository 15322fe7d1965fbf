#include "plugin/vst2/Vst2TextGuard.h"

#include "engine/parameters/Utf8Text.h"

#include <atomic>
#include <cstring>

namespace brumo
{
namespace
{
// The client's dispatcher is one static function for every instance.
std::atomic<Vst2::AEffectDispatcherProc> clientDispatcher { nullptr };

bool takesText (int opcode) noexcept
{
    return opcode == Vst2::effString2Parameter || opcode == Vst2::effSetProgramName;
}
} // namespace

Vst2::AEffect* Vst2TextGuard::install (Vst2::AEffect* effect) noexcept
{
    if (effect != nullptr)
    {
        clientDispatcher.store (effect->dispatcher, std::memory_order_release);
        effect->dispatcher = dispatch;
    }
    return effect;
}

Vst2::t_fstPtrInt Vst2TextGuard::dispatch (Vst2::AEffect* effect, int opcode, int index, Vst2::t_fstPtrInt value,
                                          void* ptr, float opt)
{
    // A null pointer is no text; the client reads it as empty text.
    if (takesText (opcode) && ptr != nullptr)
    {
        const auto* text = static_cast<const char*> (ptr);
        if (! Utf8Text::isValid (text, std::strlen (text)))
            return 0;
    }
    return clientDispatcher.load (std::memory_order_acquire) (effect, opcode, index, value, ptr, opt);
}
} // namespace brumo

// The client's entry, renamed on its source (plugin/CMakeLists.txt) so that the
// host reaches it through the guard only.
extern "C" Vst2::AEffect* aureloVst2ClientEntry (Vst2::audioMasterCallback host);

extern "C" __attribute__ ((visibility ("default"))) Vst2::AEffect* VSTPluginMain (Vst2::audioMasterCallback host);
extern "C" __attribute__ ((visibility ("default"))) Vst2::AEffect* VSTPluginMain (Vst2::audioMasterCallback host)
{
    return brumo::Vst2TextGuard::install (aureloVst2ClientEntry (host));
}

// Some Linux hosts look the entry up as "main". The client's own "main" is made weak
// on its source, so this one is the plug-in's.
extern "C" __attribute__ ((visibility ("default"))) Vst2::AEffect* aureloVst2Main (Vst2::audioMasterCallback host) asm ("main");
extern "C" __attribute__ ((visibility ("default"))) Vst2::AEffect* aureloVst2Main (Vst2::audioMasterCallback host)
{
    return VSTPluginMain (host);
}
