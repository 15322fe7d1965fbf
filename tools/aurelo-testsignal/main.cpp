// aurelo-testsignal: writes a voice-like test signal (sung vowels with vibrato,
// breaths and sibilant bursts) as a stereo WAV, for demos and listening tests.
//
//   aurelo-testsignal OUT.wav [--rate HZ] [--seconds S]

#include "tools/aurelo-testsignal/VoiceLikeSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;

    juce::String outputPath;
    double sampleRate = 48000.0, seconds = 4.0;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--rate" && i + 1 < argc)
            sampleRate = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--seconds" && i + 1 < argc)
            seconds = juce::String (argv[++i]).getDoubleValue();
        else
            outputPath = arg;
    }

    if (outputPath.isEmpty() || sampleRate < 8000.0 || sampleRate > 384000.0 || seconds <= 0.0 || seconds > 600.0)
    {
        std::cerr << "usage: aurelo-testsignal OUT.wav [--rate HZ] [--seconds S]\n";
        return 2;
    }

    const auto signal = aurelo::makeVoiceLikeSignal (sampleRate, static_cast<int> (seconds * sampleRate), 2);

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (outputPath);
    file.deleteFile();
    auto stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        stream != nullptr ? wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0) : nullptr);
    if (writer == nullptr)
    {
        std::cerr << "aurelo-testsignal: cannot write " << file.getFullPathName() << "\n";
        return 1;
    }
    stream.release();
    return writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()) ? 0 : 1;
}
