// aurelo-impulse-response: writes the embedded room response of the "Short" reverb.
//
//   aurelo-impulse-response OUT.wav
//
// The committed resources/impulse/ShortReverb.wav is this tool's output.

#include "tools/aurelo-impulse-response/ShortReverbResponse.h"

#include <fstream>
#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: aurelo-impulse-response OUT.wav\n";
        return 2;
    }

    const auto bytes = aurelo::makeShortReverbWav();
    std::ofstream file (argv[1], std::ios::binary | std::ios::trunc);
    file.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
    file.close();
    if (! file)
    {
        std::cerr << "aurelo-impulse-response: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
