// aurelo-render: runs a WAV file through the processor and writes the result.
//
//   aurelo-render IN.wav OUT.wav [--block N] [--preset FILE] [--state FILE] [--tail SECONDS] [id=value ...]
//
// Parameter settings take plain values (a gain factor, 0..1 amounts, 0/1 switches,
// the delay note index) and are applied after any preset or state. --help lists them.

#include "engine/PluginProcessor.h"
#include "engine/parameters/StateTreeNames.h"
#include "engine/parameters/StateValues.h"
#include "engine/parameters/ValueTreeStream.h"
#include "presets/RegularFileReader.h"
#include "tools/support/AudioFileSource.h"
#include "tools/support/ParameterSetting.h"
#include "tools/support/SafeFileWriter.h"
#include "tools/support/StreamingWavWriter.h"
#include "tools/support/ToolArguments.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Prefixes every message from fail, and is passed to ToolArguments so its usage errors carry the
// same name.
const juce::String toolName ("aurelo-render");
// Built once at start-up, so the usage text lists whatever formats AudioFileSource describes.
const juce::String formatsRead (aurelo::AudioFileSource::describeFormats());

// A saved host state is a few kilobytes; presets have the same limit.
constexpr juce::int64 maximumStateBytes = 1 << 20;

// The [[noreturn]] lets callers such as the refuse lambda in applyState be followed by code that
// assumes the check passed; the exit code is 1.
[[noreturn]] void fail (const juce::String& message)
{
    juce::ConsoleApplication::fail (toolName + ": " + message, 1);
    std::abort();  // fail throws
}

// Takes a processor so the list of settings is built from its own parameters rather than a fixed
// table.
void printUsage (brumo::PluginProcessor& processor)
{
    std::cout << "usage: aurelo-render IN.wav OUT.wav [--block N] [--preset FILE] [--state FILE] [--tail SECONDS]"
                 " [id=value ...]\n\n"
                 "Runs IN.wav through Aurelo and writes OUT.wav (stereo, 32-bit float) at the input's rate;\n"
                 "an output larger than 4 GiB is written as RF64.\n"
                 "IN.wav is one of the " << formatsRead << ", mono or stereo, at "
              << brumo::PluginProcessor::lowestSampleRate << " to " << brumo::PluginProcessor::highestSampleRate
              << " Hz.\n\n"
                 "  --block N         block size, 1 to 65536 (default 512)\n"
                 "  --preset FILE     apply a preset file (.aurelo_preset)\n"
                 "  --state FILE      apply a saved host state\n"
                 "  --tail SECONDS    seconds of silence appended for delay and reverb tails, 0 to 60 (default 0)\n"
                 "  -h, --help        show this text\n\n"
                 "Settings, applied after --preset and --state, as id=value with plain values:\n";

    // Lists only parameters derived from RangedAudioParameter: each id is padded to 18 columns,
    // followed by ParameterSetting's description and the name cut to 100 characters.
    for (auto* parameter : processor.getParameters())
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter))
            std::cout << "  " << ranged->paramID.paddedRight (' ', 18) << aurelo::ParameterSetting::describe (*ranged)
                      << "  [" << ranged->getName (100) << "]\n";

    std::cout << "\nIN.wav, --preset and --state must be regular files (links are followed). A file whose header\n"
                 "declares more audio than it holds (a recording cut short) is rendered as far as it goes,\n"
                 "with a warning. OUT.wav is replaced only once it is written completely and never when it\n"
                 "is one of the files read; a device or pipe is written through, a symbolic link is\n"
                 "followed, a folder is refused.\n";
}

// An unknown id or a value ParameterSetting rejects ends the run as a usage error. render applies
// all settings before opening the input, so a typo fails before any audio is read.
void applySetting (brumo::PluginProcessor& processor, const aurelo::ToolArguments& arguments, const juce::String& setting)
{
    const auto id = aurelo::ParameterSetting::idOf (setting);
    auto* parameter = processor.valueTreeState.getParameter (id);
    if (parameter == nullptr)
        arguments.failUsage ("unknown parameter \"" + id + "\" in " + setting + "; --help lists the ids");

    if (const auto applied = aurelo::ParameterSetting::apply (*parameter, setting); applied.failed())
        arguments.failUsage (applied.getErrorMessage());
}

// Checks run in order before setStateInformation sees the bytes: a regular file of at most 1 MiB,
// not empty, a complete ValueTree stream, a tree of Aurelo's state type, and finite values only.
// Each refusal names the file.
void applyState (brumo::PluginProcessor& processor, const juce::File& file)
{
    const auto contents = brumo::RegularFileReader::read (file, maximumStateBytes);
    if (! contents.ok())
        fail ("cannot read state " + file.getFullPathName() + ": " + contents.failure);
    const auto& bytes = contents.data;

    const auto refuse = [&] (const juce::String& why) { fail ("refusing state " + file.getFullPathName() + ": " + why); };

    if (bytes.isEmpty())
        refuse ("the file is empty");

    // A leading '<' marks text such as an XML preset, which gets a hint towards --preset. bytes[0]
    // exists here because the empty case was refused above.
    if (! brumo::isReadableValueTreeStream (bytes.getData(), bytes.getSize()))
        refuse (bytes[0] == '<' ? "it is text, not a saved host state (a preset file goes to --preset)"
                                : "it is not a complete saved host state (damaged or of another kind)");

    auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    if (! tree.isValid())
        refuse ("it is not a complete saved host state (damaged or of another kind)");
    if (! tree.hasType (brumo::stateType))
        refuse ("it holds a " + tree.getType().toString() + " state, not Aurelo's");

    // The finiteness check runs on the tree after replaceTextTheFrameworkMisreads has adjusted it.
    brumo::replaceTextTheFrameworkMisreads (tree);
    if (! brumo::holdsOnlyFiniteValues (tree))
        refuse ("it holds a parameter value that is not a finite number");

    // The int cast stays in range because maximumStateBytes caps the size at 1 MiB.
    processor.setStateInformation (bytes.getData(), static_cast<int> (bytes.getSize()));
}

// PresetManager reports through reason why a file cannot be read; an invalid tree ends the run
// before loadPreset is called.
void applyPreset (brumo::PluginProcessor& processor, const juce::File& file)
{
    juce::String reason;
    const auto preset = brumo::PresetManager::readPresetFile (file, reason);
    if (! preset.isValid())
        fail ("cannot read preset " + file.getFullPathName() + ": " + reason);
    processor.presetManager.loadPreset (preset);
}

// The files the tool reads, so that the output never replaces one of them, whatever
// name (a link, a hard link, another path) it is given by.
class FilesRead
{
public:
    // Records a file together with the device and inode already taken from it, such as the fstat
    // of an open descriptor.
    void add (const juce::File& file, const struct stat& identity) { files.push_back ({ file, identity }); }

    // A file that cannot be stat'ed is left out and can never match the output.
    void add (const juce::File& file)
    {
        struct stat identity {};
        if (::stat (file.getFullPathName().toRawUTF8(), &identity) == 0)
            add (file, identity);
    }

    // An output that does not exist yet cannot be one of the inputs, so it passes. Otherwise the
    // device and inode pair catches hard links, symbolic links and other paths that lead to a file
    // that is read.
    void refuseAsOutput (const juce::File& output) const
    {
        struct stat identity {};
        if (::stat (output.getFullPathName().toRawUTF8(), &identity) != 0)
            return;
        for (const auto& [file, read] : files)
            if (read.st_dev == identity.st_dev && read.st_ino == identity.st_ino)
                fail ("refusing to write " + output.getFullPathName() + ": it is " + file.getFullPathName()
                      + ", which the render reads; give another output file");
    }

private:
    // The juce::File is kept only for the message; the stat carries the identity that is compared.
    std::vector<std::pair<juce::File, struct stat>> files;
};

// Whole rates print without a decimal point, so 44100.0 becomes "44100". Fractional, non-finite
// and very large rates go through juce::String (double); the 1e15 bound keeps the int64 cast in
// range.
juce::String hertz (double rate)
{
    return rate == std::floor (rate) && rate < 1.0e15 ? juce::String (static_cast<juce::int64> (rate)) : juce::String (rate);
}

// The input: a regular file, open for the whole render, read through its descriptor.
struct Input
{
    // The source is destroyed before its descriptor is closed, because it reads through that
    // descriptor.
    ~Input()
    {
        source.reset();
        if (descriptor >= 0)
            ::close (descriptor);
    }

    // Stays -1 until RegularFileReader::open succeeds, so the destructor closes only a descriptor
    // that was actually opened.
    int descriptor = -1;
    std::unique_ptr<aurelo::AudioFileSource> source;
};

// Opens the input as a regular file (never blocking on a pipe, never reading a
// device) and refuses what the processor cannot take.
void openInput (Input& input, const juce::File& file, FilesRead& filesRead)
{
    const auto name = file.getFullPathName();
    juce::String failure;
    input.descriptor = brumo::RegularFileReader::open (file, failure);
    if (input.descriptor < 0)
        fail ("cannot read " + name + ": " + failure);

    struct stat identity {};
    // fstat on the open descriptor records the identity of the file that is being read, not of
    // whatever the path names later.
    if (::fstat (input.descriptor, &identity) == 0)
        filesRead.add (file, identity);

    // The source reads through the descriptor opened above, not through the path.
    input.source = aurelo::AudioFileSource::open (input.descriptor, failure);
    if (input.source == nullptr)
        fail ("cannot read " + name + ": " + failure);

    const double rate = input.source->getSampleRate();
    // Written as a negated >= so that a NaN rate is refused as well.
    if (! (rate >= brumo::PluginProcessor::lowestSampleRate))
        fail (file.getFileName() + " is at " + hertz (rate) + " Hz; Aurelo processes "
              + juce::String (brumo::PluginProcessor::lowestSampleRate) + " Hz and above");
    if (rate > brumo::PluginProcessor::highestSampleRate)
        fail (file.getFileName() + " is at " + hertz (rate) + " Hz; Aurelo processes "
              + juce::String (brumo::PluginProcessor::highestSampleRate) + " Hz and below");

    // An empty render would pass for a silent one.
    if (input.source->getLengthInFrames() == 0)
        fail ("cannot read " + name + ": it holds no audio"
              + (input.source->getDeclaredFrames() > 0
                     ? " (its header declares " + juce::String (input.source->getDeclaredFrames())
                           + " sample frames, none of which the file holds)"
                     : juce::String (" (its sample data is empty)")));
}

// Example: 96000 frames at 48000 Hz give "96000 sample frames (2.0 s)".
juce::String framesAndSeconds (juce::int64 frames, double sampleRate)
{
    return juce::String (frames) + " sample frames (" + juce::String (static_cast<double> (frames) / sampleRate, 1) + " s)";
}

// Order matters here: the arguments are parsed, then state, preset and settings are applied, then
// the input is opened and checked against the output, then the layout is set and the processor
// prepared, and only then is anything written.
int render (const juce::ArgumentList& argumentList)
{
    // The four option names are the ones that take a value.
    const aurelo::ToolArguments arguments (toolName, argumentList, { "--block", "--preset", "--state", "--tail" });

    juce::StringArray files, settings;
    // Any argument containing "=" is taken as a setting and every other one as a file name, so
    // exactly two file names must remain.
    for (const auto& argument : arguments.getPositional())
        (argument.contains ("=") ? settings : files).add (argument);

    if (files.size() != 2)
        arguments.failUsage ("expects IN.wav and OUT.wav, got " + juce::String (files.size()) + " file name"
                             + (files.size() == 1 ? "" : "s"));

    // Defaults and ranges: the block size is 512 within 1 to 65536, and the tail is 0 within 0 to
    // 60 seconds.
    const int blockSize = arguments.integer ("--block", 512, 1, 65536);
    const double tailSeconds = arguments.number ("--tail", 0.0, 0.0, 60.0);

    const auto inputFile = aurelo::ToolArguments::resolve (files[0]);
    const auto outputFile = aurelo::ToolArguments::resolve (files[1]);
    FilesRead filesRead;

    // Settings are checked before any audio work, so a typo fails at once.
    brumo::PluginProcessor processor;
    // State comes before preset and settings come last, so each later step overrides what an
    // earlier one set. Each file is recorded for the output check after it has been applied.
    if (arguments.has ("--state"))
    {
        applyState (processor, arguments.file ("--state"));
        filesRead.add (arguments.file ("--state"));
    }

    if (arguments.has ("--preset"))
    {
        applyPreset (processor, arguments.file ("--preset"));
        filesRead.add (arguments.file ("--preset"));
    }

    for (const auto& setting : settings)
        applySetting (processor, arguments, setting);

    // Declared here so the input stays open until render returns, after the output has been
    // written.
    Input input;
    openInput (input, inputFile, filesRead);
    // Runs once the input's identity is known and before anything is written.
    filesRead.refuseAsOutput (outputFile);
    auto& source = *input.source;

    // A mono input gets a mono input bus, any other a stereo one, and the output is always stereo;
    // a layout the processor refuses ends the run.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (source.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    if (! processor.setBusesLayout (layout))
        fail ("the processor refused the channel layout");

    const double sampleRate = source.getSampleRate();
    // Truncated to whole frames: a 1.5 s tail at 44100 Hz gives 66150 frames.
    const auto tailLength = static_cast<juce::int64> (tailSeconds * sampleRate);
    // Both are called once, before the first processBlock.
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // Read, processed and written a block at a time. Every block is full until the
    // input ends; then the tail's silence follows, the last block taking what remains.
    juce::int64 inputLength = -1;  // known once the input ends
    // Receives the descriptor SafeFileWriter opened for the output, writes 2-channel 32-bit data
    // there, and returns a Result that SafeFileWriter passes on.
    const auto produce = [&] (int descriptor) {
        juce::String failure;
        const auto writer = aurelo::StreamingWavWriter::create (descriptor, sampleRate, 2, 32, failure);
        if (writer == nullptr)
            return juce::Result::fail (failure);

        // The storage is cleared before every block, so the unread part of a short read and all
        // the tail blocks feed silence into the processor.
        juce::AudioBuffer<float> storage (2, blockSize);
        juce::MidiBuffer midi;
        // Example with blocks of 512, a 1000-frame input and a 100-frame tail: the read at 512
        // returns 488, so inputLength becomes 1000; that block and the one at 1024 then take 512
        // and 76 frames, and the block at 1536 gets n < 0 and stops the loop, giving 1100 frames
        // in all.
        for (juce::int64 start = 0;; start += blockSize)
        {
            storage.clear();
            int n = blockSize;
            if (inputLength < 0)
            {
                const int got = source.read (storage.getWritePointer (0), storage.getWritePointer (1), blockSize);
                // Once a read comes up short the input counts as ended and is never read again; a
                // read that returns 0 at a block boundary sets inputLength to start.
                if (got < blockSize)
                    inputLength = start + got;
            }
            if (inputLength >= 0)
                n = static_cast<int> (std::min<juce::int64> (blockSize, inputLength + tailLength - start));
            if (n <= 0)
                break;

            // Refers to the storage's channels, without copying, with only the first n samples, so
            // the processor sees the shorter last block.
            juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, n);
            processor.processBlock (block, midi);
            if (const auto written = writer->write (block.getArrayOfReadPointers(), n); written.failed())
                return written;
        }
        // The result of finish becomes the result of the whole write.
        return writer->finish();
    };

    const auto written = aurelo::SafeFileWriter::write (outputFile, produce);
    // Runs whether or not the write succeeded.
    processor.releaseResources();

    const auto declared = source.getDeclaredFrames();
    // The cut-short warning is printed even when the write failed, before the failure message; it
    // shows because inputLength, set by the render, fell below the frames the header declares.
    if (inputLength >= 0 && inputLength < declared)
        std::cerr << toolName << ": " << inputFile.getFileName() << " is cut short: its header declares "
                  << framesAndSeconds (declared, sampleRate) << ", the file holds "
                  << framesAndSeconds (inputLength, sampleRate) << "; rendering what it holds, "
                  << framesAndSeconds (declared - inputLength, sampleRate) << " missing\n";

    if (written.failed())
        fail (written.getErrorMessage());

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Kept for the whole run so the framework is set up for every processor this program creates,
    // including the one for --help.
    juce::ScopedJuceInitialiser_GUI framework;

    const juce::ArgumentList arguments (argc, argv);
    return juce::ConsoleApplication::invokeCatchingFailures ([&arguments] {
        if (aurelo::ToolArguments::asksForHelp (arguments))
        {
            // The help text builds a processor only to list its parameters.
            brumo::PluginProcessor processor;
            printUsage (processor);
            return 0;
        }
        // An allocation failure during the render becomes an ordinary failure message with exit
        // code 1 instead of an uncaught exception.
        try
        {
            return render (arguments);
        }
        catch (const std::bad_alloc&)
        {
            fail ("out of memory");
        }
    });
}
