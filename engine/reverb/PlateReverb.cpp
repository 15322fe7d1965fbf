#include "engine/reverb/PlateReverb.h"

#include "dsp/CompileTimeCount.h"
#include "dsp/FloatBits.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace brumo
{
namespace
{
// Whose ring arithmetic the rings below share.
using RingLine = rilk::DelayLine<float, rilk::DelayLineInterpolationTypes::None>;

constexpr float outputGain = 0.6f;
constexpr float slewCutoffHz = 126.4f;

// A line's ring seen directly for one chunk. A push stores at the position and
// moves it one place down; a read at delay d looks d places above the position.
struct Ring
{
    float* data;
    int size;
    int position; // the read and the write position, which move together
    int delay;    // whole samples, already clamped by the line

    // The index `offset` places above `index` (both within the ring).
    int above (int index, int offset) const noexcept { return RingLine::indexAbove (index, offset, size); }
};

// out[k] = ring[start - k] for k in [0, n), running down the ring in contiguous runs.
inline void readDown (const Ring& ring, int start, float* out, int n) noexcept
{
    for (int k = 0; k < n;)
    {
        auto index = start - k;
        if (index < 0)
            index += ring.size;
        const auto run = std::min (n - k, index + 1);
        const auto* source = ring.data + index;
        for (int j = 0; j < run; ++j)
            out[k + j] = source[-j];
        k += run;
    }
}

// ring[start - k] = in[k] for k in [0, n).
inline void writeDown (Ring& ring, int start, const float* in, int n) noexcept
{
    for (int k = 0; k < n;)
    {
        auto index = start - k;
        if (index < 0)
            index += ring.size;
        const auto run = std::min (n - k, index + 1);
        auto* target = ring.data + index;
        for (int j = 0; j < run; ++j)
            target[-j] = in[k + j];
        k += run;
    }
}

// The delayed values of a whole chunk: what the line's pops read, sample by sample,
// when no read reaches a value stored within the chunk (delay at least n).
inline void readDelayed (const Ring& ring, float* out, int n) noexcept
{
    readDown (ring, ring.above (ring.position, ring.delay), out, n);
}

// A chunk through an all-pass around `ring` (read first, then store), in place.
inline void allpassChunk (Ring& ring, float* values, float coefficient, int n) noexcept
{
    float delayed[PlateReverb::maxChunkSize], stored[PlateReverb::maxChunkSize];
    readDelayed (ring, delayed, n);
    for (int k = 0; k < n; ++k)
    {
        stored[k] = values[k] - coefficient * delayed[k];
        values[k] = delayed[k] + coefficient * stored[k];
    }
    writeDown (ring, ring.position, stored, n);
}
} // namespace

PlateReverb::PlateReverb()
{
    leftModulatedAllpass.smoother.setCutoffFrequency (slewCutoffHz);
    rightModulatedAllpass.smoother.setCutoffFrequency (slewCutoffHz);
}

void PlateReverb::store (std::atomic<float>& setting, float value) noexcept
{
    setting.store (value);
    settingsChanged.store (true);
}

void PlateReverb::setDamping (float value) noexcept { store (damping, value); }
void PlateReverb::setDecay (float value) noexcept { store (decay, value); }
void PlateReverb::setInputDiffusion1 (float value) noexcept { store (inputDiffusion1, value); }
void PlateReverb::setInputDiffusion2 (float value) noexcept { store (inputDiffusion2, value); }
void PlateReverb::setDecayDiffusion1 (float value) noexcept { store (decayDiffusion1, value); }
void PlateReverb::setDecayDiffusion2 (float value) noexcept { store (decayDiffusion2, value); }
void PlateReverb::setBandwidth (float value) noexcept { store (bandwidth, value); }
void PlateReverb::setModulationDepth (float value) noexcept { store (modulationDepth, value); }
void PlateReverb::setModulationRate (float value) noexcept { store (modulationRate, value); }

void PlateReverb::applySettings() noexcept
{
    lfo.setFrequency (modulationRate.load());

    working.bandwidth = bandwidth.load();
    working.inputDiffusion1 = inputDiffusion1.load();
    working.inputDiffusion2 = inputDiffusion2.load();
    working.decay = decay.load();
    working.decayDiffusion1 = decayDiffusion1.load();
    working.decayDiffusion2 = decayDiffusion2.load();
    working.damping = damping.load();
    working.excursion = static_cast<float> (sampleRate) * (modulationDepth.load() * 5.0f / 1000.0f);
}

void PlateReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    numChannels = static_cast<int> (spec.numChannels);

    applySettings();
    lfo.prepare (sampleRate);

    for (auto* line : std::initializer_list<PlainLine*> { &inputDiffuser1, &inputDiffuser2, &inputDiffuser3, &inputDiffuser4,
                                                          &leftDelay1, &leftAllpass, &leftDelay2,
                                                          &rightDelay1, &rightAllpass, &rightDelay2 })
        line->prepare (sampleRate, 512, 1);

    leftModulatedAllpass.prepare (sampleRate, 512, 1);
    rightModulatedAllpass.prepare (sampleRate, 512, 1);

    const auto ratio = static_cast<float> (sampleRate / referenceRate);

    for (size_t i = 0; i < referenceLengths.size(); ++i)
        delayLengths[i] = juce::roundToInt (ratio * static_cast<float> (referenceLengths[i]));

    inputDiffuser1.setDelay (static_cast<float> (delayLengths[input1]));
    inputDiffuser2.setDelay (static_cast<float> (delayLengths[input2]));
    inputDiffuser3.setDelay (static_cast<float> (delayLengths[input3]));
    inputDiffuser4.setDelay (static_cast<float> (delayLengths[input4]));

    for (size_t i = 0; i < referenceTaps.size(); ++i)
        tapOffsets[i] = juce::roundToInt (ratio * static_cast<float> (referenceTaps[i]));

    // Each plain line reads at its length, held at the longest delay it holds.
    const std::array<int, numPlainLines> plainLengths { delayLengths[input1],    delayLengths[input2],
                                                        delayLengths[input3],    delayLengths[input4],
                                                        delayLengths[leftTank1], delayLengths[leftTankAllpass],
                                                        delayLengths[leftTank2], delayLengths[rightTank1],
                                                        delayLengths[rightTankAllpass], delayLengths[rightTank2] };
    const auto lines = plainLines();
    for (size_t i = 0; i < lines.size(); ++i)
        plainDelays[i] = juce::jlimit (0, lines[i]->getTotalSize() - 1, plainLengths[i]);

    reset();
    prepared.store (true);
}

void PlateReverb::reset() noexcept
{
    lfo.reset();

    for (auto* line : std::initializer_list<PlainLine*> { &inputDiffuser1, &inputDiffuser2, &inputDiffuser3, &inputDiffuser4,
                                                          &leftDelay1, &leftAllpass, &leftDelay2,
                                                          &rightDelay1, &rightAllpass, &rightDelay2 })
        line->reset();

    leftModulatedAllpass.reset();
    rightModulatedAllpass.reset();

    bandwidthState = 0.0f;
    leftDampingState = 0.0f;
    rightDampingState = 0.0f;
}

// The values of one chunk as they pass the stages, and the lines' rings.
struct PlateReverb::Chunk
{
    int n;
    std::array<Ring, numPlainLines> rings;
    Ring leftModulated, rightModulated;
    float input[maxChunkSize];
    int leftWhole[maxChunkSize], rightWhole[maxChunkSize];
    float leftFraction[maxChunkSize], rightFraction[maxChunkSize];

    // Between the by-stage tank's stages.
    float diffused[maxChunkSize];
    float leftIn[maxChunkSize], rightIn[maxChunkSize];
    float leftDelayed[maxChunkSize], rightDelayed[maxChunkSize];
    float leftValues[maxChunkSize], rightValues[maxChunkSize];
};

std::array<PlateReverb::PlainLine*, PlateReverb::numPlainLines> PlateReverb::plainLines() noexcept
{
    return { &inputDiffuser1, &inputDiffuser2, &inputDiffuser3, &inputDiffuser4, &leftDelay1,
             &leftAllpass,    &leftDelay2,     &rightDelay1,    &rightAllpass,   &rightDelay2 };
}

void PlateReverb::process (juce::dsp::AudioBlock<float> block) noexcept
{
    PlateReverb* const self[] = { this };
    processGroup (self, &block, 1);
}

void PlateReverb::processGroup (PlateReverb* const* plates, const juce::dsp::AudioBlock<float>* blocks, size_t count) noexcept
{
    jassert (count <= maxGroupSize);
    count = std::min (count, maxGroupSize);

    PlateReverb* active[maxGroupSize];
    float* left[maxGroupSize];
    float* right[maxGroupSize];
    int length[maxGroupSize];
    size_t numActive = 0;
    auto longest = 0;
    for (size_t i = 0; i < count; ++i)
    {
        auto& plate = *plates[i];
        if (! plate.prepared.load())
            continue;

        if (plate.settingsChanged.exchange (false))
            plate.applySettings();

        const auto channels = std::min (static_cast<int> (blocks[i].getNumChannels()), std::min (plate.numChannels, 2));
        if (channels <= 0)
            continue;

        active[numActive] = &plate;
        left[numActive] = blocks[i].getChannelPointer (0);
        right[numActive] = channels == 2 ? blocks[i].getChannelPointer (1) : nullptr;
        length[numActive] = static_cast<int> (blocks[i].getNumSamples());
        longest = std::max (longest, length[numActive]);
        ++numActive;
    }

    // Chunk by chunk, the plates whose chunks have the same length together.
    for (int start = 0; start < longest; start += maxChunkSize)
    {
        bool done[maxGroupSize] {};
        for (size_t i = 0; i < numActive; ++i)
        {
            const auto n = std::min (maxChunkSize, length[i] - start);
            if (done[i] || n <= 0)
                continue;

            PlateReverb* together[maxGroupSize];
            float* l[maxGroupSize];
            float* r[maxGroupSize];
            size_t size = 0;
            for (size_t j = i; j < numActive; ++j)
                if (! done[j] && std::min (maxChunkSize, length[j] - start) == n)
                {
                    together[size] = active[j];
                    l[size] = left[j] + start;
                    r[size] = right[j] != nullptr ? right[j] + start : nullptr;
                    done[j] = true;
                    ++size;
                }
            processChunks (together, l, r, n, size);
        }
    }
}

void PlateReverb::processChunks (PlateReverb* const* plates, float* const* left, float* const* right, int numSamples,
                                 size_t count) noexcept
{
    Chunk chunks[maxGroupSize];
    for (size_t i = 0; i < count; ++i)
        plates[i]->beginChunk (chunks[i], left[i], right[i], numSamples);

    modulate (plates, chunks, count, numSamples);
    finishChunks (plates, chunks, left, right, count);
}

void PlateReverb::beginChunk (Chunk& chunk, const float* left, const float* right, int numSamples) noexcept
{
    chunk.n = numSamples;

    const auto lines = plainLines();
    for (size_t i = 0; i < lines.size(); ++i)
        chunk.rings[i] = { lines[i]->getRing (0), lines[i]->getTotalSize(), lines[i]->getReadPosition (0), plainDelays[i] };
    chunk.leftModulated = { leftModulatedAllpass.getRing (0), leftModulatedAllpass.getTotalSize(),
                            leftModulatedAllpass.getReadPosition (0), 0 };
    chunk.rightModulated = { rightModulatedAllpass.getRing (0), rightModulatedAllpass.getTotalSize(),
                             rightModulatedAllpass.getReadPosition (0), 0 };

    for (int k = 0; k < numSamples; ++k)
        chunk.input[k] = right != nullptr ? (left[k] + right[k]) / 2.0f : left[k];
}

namespace
{
using rilk::sameBits;

// Two LFOs in the same state give the same values from here on.
bool runsLike (const ModulationLfo& a, const ModulationLfo& b) noexcept
{
    return sameBits (a.getSampleRate(), b.getSampleRate()) && sameBits (a.getFrequency(), b.getFrequency())
        && sameBits (a.getPhaseIncrement(), b.getPhaseIncrement()) && sameBits (a.getPhase(), b.getPhase());
}
} // namespace

// Everything one chunk's modulated delays follow from: equal here, equal delays.
bool PlateReverb::modulatesLike (const PlateReverb& other) const noexcept
{
    return runsLike (lfo, other.lfo) && sameBits (working.excursion, other.working.excursion)
        && delayLengths[leftModulated] == other.delayLengths[leftModulated]
        && delayLengths[rightModulated] == other.delayLengths[rightModulated]
        && leftModulatedAllpass.glidesLike (other.leftModulatedAllpass, 0)
        && rightModulatedAllpass.glidesLike (other.rightModulatedAllpass, 0);
}

// One LFO value per sample drives both modulated delays through their smoothers.
void PlateReverb::modulate (PlateReverb* const* plates, Chunk* chunks, size_t count, int numSamples) noexcept
{
    // A plate that starts the chunk in the same modulation state as an earlier one
    // takes that plate's delays; one whose LFO alone is in the same state (the slots
    // run in step at different depths) takes its cosines.
    int source[maxGroupSize], lfoSource[maxGroupSize];
    for (size_t i = 0; i < count; ++i)
    {
        source[i] = -1;
        lfoSource[i] = -1;
        for (size_t j = 0; j < i && source[i] < 0; ++j)
            if (source[j] < 0 && plates[i]->modulatesLike (*plates[j]))
                source[i] = static_cast<int> (j);
        for (size_t j = 0; j < i && lfoSource[i] < 0 && source[i] < 0; ++j)
            if (lfoSource[j] < 0 && source[j] < 0 && runsLike (plates[i]->lfo, plates[j]->lfo))
                lfoSource[i] = static_cast<int> (j);
    }

    float lfoValues[maxGroupSize][maxChunkSize];
    for (size_t i = 0; i < count; ++i)
    {
        if (source[i] >= 0)
            continue;
        auto& lfo = plates[i]->lfo;
        if (lfoSource[i] >= 0)
        {
            const auto j = static_cast<size_t> (lfoSource[i]);
            std::memcpy (lfoValues[i], lfoValues[j], static_cast<size_t> (numSamples) * sizeof (float));
            lfo = plates[j]->lfo;
        }
        else
            for (int k = 0; k < numSamples; ++k)
                lfoValues[i][k] = lfo.next();
    }

    float delays[2 * maxGroupSize][maxChunkSize];
    SlewLine* lines[2 * maxGroupSize] {};
    const float* requested[2 * maxGroupSize] {};
    int* whole[2 * maxGroupSize] {};
    float* fraction[2 * maxGroupSize] {};
    int numLines = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (source[i] >= 0)
            continue;

        auto& plate = *plates[i];
        auto& chunk = chunks[i];
        auto* leftDelays = delays[numLines];
        auto* rightDelays = delays[numLines + 1];
        const auto leftLength = static_cast<float> (plate.delayLengths[leftModulated]);
        const auto rightLength = static_cast<float> (plate.delayLengths[rightModulated]);
        for (int k = 0; k < numSamples; ++k)
        {
            const auto modulation = lfoValues[i][k] * plate.working.excursion;
            leftDelays[k] = leftLength + modulation;
            rightDelays[k] = rightLength + modulation;
        }

        lines[numLines] = &plate.leftModulatedAllpass;
        requested[numLines] = leftDelays;
        whole[numLines] = chunk.leftWhole;
        fraction[numLines] = chunk.leftFraction;
        lines[numLines + 1] = &plate.rightModulatedAllpass;
        requested[numLines + 1] = rightDelays;
        whole[numLines + 1] = chunk.rightWhole;
        fraction[numLines + 1] = chunk.rightFraction;
        numLines += 2;
    }

    SlewLine::smoothDelayGroup (lines, requested, numLines, 0, numSamples, whole, fraction);

    for (size_t i = 0; i < count; ++i)
    {
        if (source[i] < 0)
            continue;

        auto& plate = *plates[i];
        const auto& from = *plates[static_cast<size_t> (source[i])];
        const auto& fromChunk = chunks[static_cast<size_t> (source[i])];
        auto& chunk = chunks[i];
        const auto bytes = static_cast<size_t> (numSamples) * sizeof (float);
        std::memcpy (chunk.leftWhole, fromChunk.leftWhole, bytes);
        std::memcpy (chunk.rightWhole, fromChunk.rightWhole, bytes);
        std::memcpy (chunk.leftFraction, fromChunk.leftFraction, bytes);
        std::memcpy (chunk.rightFraction, fromChunk.rightFraction, bytes);
        plate.lfo = from.lfo;
        plate.leftModulatedAllpass.followGlide (from.leftModulatedAllpass, 0);
        plate.rightModulatedAllpass.followGlide (from.rightModulatedAllpass, 0);
    }
}

// When every line delays by at least the chunk, no read within the chunk sees a
// value stored within it, and each stage can run over the whole chunk in turn.
// Otherwise (the shortest lines at the lowest rates, a modulated delay gliding up
// from 0 after the first prepare) the tank runs sample by sample.
bool PlateReverb::canRunByStage (const Chunk& chunk) noexcept
{
    auto shortest = std::numeric_limits<int>::max();
    for (int k = 0; k < chunk.n; ++k)
        shortest = std::min ({ shortest, chunk.leftWhole[k], chunk.rightWhole[k] });
    for (const auto& ring : chunk.rings)
        shortest = std::min (shortest, ring.delay);
    return shortest >= chunk.n;
}

// The tank runs over the whole chunk first and the taps read afterwards, so that
// tap reads never disturb the tank within a chunk.
void PlateReverb::finishChunks (PlateReverb* const* plates, Chunk* chunks, float* const* left, float* const* right,
                                size_t count) noexcept
{
    PlateReverb* byStage[maxGroupSize];
    Chunk* stageChunks[maxGroupSize];
    size_t numByStage = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (canRunByStage (chunks[i]))
        {
            byStage[numByStage] = plates[i];
            stageChunks[numByStage++] = &chunks[i];
        }
        else
            plates[i]->runTankBySample (chunks[i]);
    }
    runTanksByStage (byStage, stageChunks, numByStage);

    for (size_t i = 0; i < count; ++i)
    {
        auto& plate = *plates[i];
        const auto numSamples = chunks[i].n;
        for (auto* line : plate.plainLines())
            line->advance (0, numSamples);
        plate.leftModulatedAllpass.advance (0, numSamples);
        plate.rightModulatedAllpass.advance (0, numSamples);
        plate.writeOutputs (left[i], right[i], numSamples);
    }
}

namespace
{
// Independent one-poles, state = a * state + b * x, run side by side: one lane each,
// interleaved sample by sample so that their recursions overlap. Writes the state,
// or scale times the state.
struct OnePoleLanes
{
    static constexpr int maxLanes = 2 * static_cast<int> (PlateReverb::maxGroupSize);
    int count = 0;
    float a[maxLanes], b[maxLanes], scale[maxLanes];
    float* state[maxLanes] {};  // zeroed only because GCC cannot see that the count dispatch reads set lanes only
    const float* in[maxLanes];
    float* out[maxLanes];

    void add (float stateFactor, float inputFactor, float outputScale, float& s, const float* x, float* y) noexcept
    {
        a[count] = stateFactor;
        b[count] = inputFactor;
        scale[count] = outputScale;
        state[count] = &s;
        in[count] = x;
        out[count] = y;
        ++count;
    }

    template <int Lanes, bool Scaled>
    void runLanes (int n) noexcept
    {
        float s[Lanes];
        for (int i = 0; i < Lanes; ++i)
            s[i] = *state[i];
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < Lanes; ++i)
            {
                s[i] = a[i] * s[i] + b[i] * in[i][k];
                out[i][k] = Scaled ? scale[i] * s[i] : s[i];
            }
        for (int i = 0; i < Lanes; ++i)
            *state[i] = s[i];
    }

    template <bool Scaled>
    void run (int n) noexcept
    {
        rilk::withCompileTimeCount<1, maxLanes> (count, [&] (auto lanes) { runLanes<lanes, Scaled> (n); });
    }
};
static_assert (PlateReverb::maxGroupSize <= 4, "one-pole lanes are written for up to eight");
} // namespace

// The plates' tanks by stage, the stages in the tank's order per line; the one-pole
// recursions of all plates (and both halves) run side by side.
void PlateReverb::runTanksByStage (PlateReverb* const* plates, Chunk* const* chunks, size_t count) noexcept
{
    if (count == 0)
        return;
    const auto n = chunks[0]->n;

    OnePoleLanes bandwidths;
    for (size_t i = 0; i < count; ++i)
    {
        auto& plate = *plates[i];
        const auto& s = plate.working;
        bandwidths.add (1.0f - s.bandwidth, s.bandwidth, 1.0f, plate.bandwidthState, chunks[i]->input, chunks[i]->diffused);
    }
    bandwidths.run<false> (n);

    for (size_t i = 0; i < count; ++i)
        plates[i]->diffuseInput (*chunks[i]);

    OnePoleLanes dampings;
    for (size_t i = 0; i < count; ++i)
    {
        auto& plate = *plates[i];
        auto& chunk = *chunks[i];
        const auto& s = plate.working;
        plate.enterHalves (chunk);
        dampings.add (s.damping, 1.0f - s.damping, s.decay, plate.leftDampingState, chunk.leftDelayed, chunk.leftValues);
        dampings.add (s.damping, 1.0f - s.damping, s.decay, plate.rightDampingState, chunk.rightDelayed, chunk.rightValues);
    }
    dampings.run<true> (n);

    for (size_t i = 0; i < count; ++i)
        plates[i]->leaveHalves (*chunks[i]);
}

// The bandwidth's output through the four input diffusers, and the halves' inputs.
void PlateReverb::diffuseInput (Chunk& chunk) noexcept
{
    const auto& s = working;
    const auto n = chunk.n;
    auto& rings = chunk.rings;
    auto* diffused = chunk.diffused;

    allpassChunk (rings[diffuser1], diffused, s.inputDiffusion1, n);
    allpassChunk (rings[diffuser2], diffused, s.inputDiffusion1, n);
    allpassChunk (rings[diffuser3], diffused, s.inputDiffusion2, n);
    allpassChunk (rings[diffuser4], diffused, s.inputDiffusion2, n);

    float fromRight[maxChunkSize], fromLeft[maxChunkSize];
    readDelayed (rings[plainRightDelay2], fromRight, n);
    readDelayed (rings[plainLeftDelay2], fromLeft, n);

    for (int k = 0; k < n; ++k)
    {
        chunk.leftIn[k] = diffused[k] + s.decay * fromRight[k];
        chunk.rightIn[k] = diffused[k] + s.decay * fromLeft[k];
    }
}

// Each half of the tank up to its damping: the modulated all-pass, then the first
// delay (its output goes to the damping).
void PlateReverb::enterHalves (Chunk& chunk) noexcept
{
    const auto& s = working;
    const auto n = chunk.n;
    const auto half = [&] (const float* in, Ring& modulated, const int* whole, const float* fraction, Ring& delay1,
                           float* delayed)
    {
        // Every read lies at least the chunk above the sample's own position, so no
        // read sees a value stored within the chunk (the highest one may be the
        // sample's own slot, read before it is stored): the reads go first.
        float x1[maxChunkSize], x2[maxChunkSize];
        for (int k = 0; k < n; ++k)
        {
            const auto i1 = modulated.above (modulated.position, whole[k] - k);
            x1[k] = modulated.data[i1];
            x2[k] = modulated.data[modulated.above (i1, 1)];
        }

        float stored[maxChunkSize], values[maxChunkSize];
        for (int k = 0; k < n; ++k)
        {
            const auto d = SlewLine::interpolate (x1[k], x2[k], fraction[k]);
            const auto w = in[k] + s.decayDiffusion1 * d;
            stored[k] = w;
            values[k] = d - s.decayDiffusion1 * w;
        }
        writeDown (modulated, modulated.position, stored, n);

        readDelayed (delay1, delayed, n);
        writeDown (delay1, delay1.position, values, n);
    };

    half (chunk.leftIn, chunk.leftModulated, chunk.leftWhole, chunk.leftFraction, chunk.rings[plainLeftDelay1],
          chunk.leftDelayed);
    half (chunk.rightIn, chunk.rightModulated, chunk.rightWhole, chunk.rightFraction, chunk.rings[plainRightDelay1],
          chunk.rightDelayed);
}

// Each half after its damping (decay applied): the all-pass, then the second delay.
void PlateReverb::leaveHalves (Chunk& chunk) noexcept
{
    const auto& s = working;
    const auto n = chunk.n;
    auto& rings = chunk.rings;
    allpassChunk (rings[plainLeftAllpass], chunk.leftValues, s.decayDiffusion2, n);
    writeDown (rings[plainLeftDelay2], rings[plainLeftDelay2].position, chunk.leftValues, n);
    allpassChunk (rings[plainRightAllpass], chunk.rightValues, s.decayDiffusion2, n);
    writeDown (rings[plainRightDelay2], rings[plainRightDelay2].position, chunk.rightValues, n);
}

void PlateReverb::runTankBySample (Chunk& chunk) noexcept
{
    const auto& s = working;
    auto& rings = chunk.rings;

    const auto pop = [] (const Ring& ring) { return ring.data[ring.above (ring.position, ring.delay)]; };
    const auto push = [] (Ring& ring, float value) { ring.data[ring.position] = value; };
    const auto allpass = [&] (Ring& ring, float value, float coefficient)
    {
        const auto delayed = pop (ring);
        const auto stored = value - coefficient * delayed;
        push (ring, stored);
        return delayed + coefficient * stored;
    };
    const auto half = [&] (float in, Ring& modulated, int whole, float fraction, Ring& delay1, float& dampingState,
                           Ring& allpassRing, Ring& delay2)
    {
        const auto d = SlewLine::readLinear (modulated.data, modulated.size, modulated.position, whole, fraction);
        const auto w = in + s.decayDiffusion1 * d;
        push (modulated, w);
        push (delay1, d - s.decayDiffusion1 * w);
        dampingState = s.damping * dampingState + (1.0f - s.damping) * pop (delay1);
        push (delay2, allpass (allpassRing, s.decay * dampingState, s.decayDiffusion2));
    };

    for (int k = 0; k < chunk.n; ++k)
    {
        bandwidthState = (1.0f - s.bandwidth) * bandwidthState + s.bandwidth * chunk.input[k];

        auto diffused = bandwidthState;
        diffused = allpass (rings[diffuser1], diffused, s.inputDiffusion1);
        diffused = allpass (rings[diffuser2], diffused, s.inputDiffusion1);
        diffused = allpass (rings[diffuser3], diffused, s.inputDiffusion2);
        diffused = allpass (rings[diffuser4], diffused, s.inputDiffusion2);

        const auto fromRight = pop (rings[plainRightDelay2]);
        const auto fromLeft = pop (rings[plainLeftDelay2]);
        const auto leftIn = diffused + s.decay * fromRight;
        const auto rightIn = diffused + s.decay * fromLeft;

        half (leftIn, chunk.leftModulated, chunk.leftWhole[k], chunk.leftFraction[k], rings[plainLeftDelay1],
              leftDampingState, rings[plainLeftAllpass], rings[plainLeftDelay2]);
        half (rightIn, chunk.rightModulated, chunk.rightWhole[k], chunk.rightFraction[k], rings[plainRightDelay1],
              rightDampingState, rings[plainRightAllpass], rings[plainRightDelay2]);

        for (auto* ring : { &rings[0], &rings[1], &rings[2], &rings[3], &rings[4], &rings[5], &rings[6], &rings[7],
                            &rings[8], &rings[9], &chunk.leftModulated, &chunk.rightModulated })
            ring->position = ring->position == 0 ? ring->size - 1 : ring->position - 1;
    }
}

// Taps read after the chunk: for sample k of n, a tap at offset t reads the value
// stored t samples before sample k, that is t + (n - k) places above the line's
// position, held at the line's longest delay as the line's own read holds it.
void PlateReverb::writeOutputs (float* left, float* right, int numSamples) noexcept
{
    const auto n = numSamples;

    // Where tap values come from: tap[-k] is the value for sample k. A tap that does
    // not wrap within the chunk reads the ring in place; the others are gathered into
    // `scratch`, back to front.
    const auto tapsOf = [&] (PlainLine& line, int offset, float* scratch) -> const float*
    {
        const Ring ring { line.getRing (0), line.getTotalSize(), line.getReadPosition (0), 0 };
        const auto longest = ring.size - 1;
        float* const last = scratch + n - 1;
        if (offset + n <= longest)
        {
            const auto start = ring.above (ring.position, offset + n);
            if (start - (n - 1) >= 0)
                return ring.data + start;
            float values[maxChunkSize];
            readDown (ring, start, values, n);
            for (int k = 0; k < n; ++k)
                last[-k] = values[k];
            return last;
        }
        for (int k = 0; k < n; ++k)
            last[-k] = ring.data[ring.above (ring.position, std::min (offset + n - k, longest))];
        return last;
    };

    struct Tap
    {
        PlainLine* line;
        int index;
    };
    const auto sum = [&] (const std::array<Tap, 7>& taps, float* out)
    {
        float scratch[7][maxChunkSize];
        const float* t[7];
        for (size_t i = 0; i < taps.size(); ++i)
            t[i] = tapsOf (*taps[i].line, tapOffsets[static_cast<size_t> (taps[i].index)], scratch[i]);
        for (int k = 0; k < n; ++k)
            out[k] = outputGain * (t[0][-k] + t[1][-k] - t[2][-k] + t[3][-k] - t[4][-k] - t[5][-k] - t[6][-k]);
    };

    sum ({ Tap { &rightDelay1, 0 }, Tap { &rightDelay1, 1 }, Tap { &rightAllpass, 2 }, Tap { &rightDelay2, 3 },
           Tap { &leftDelay1, 4 }, Tap { &leftAllpass, 5 }, Tap { &leftDelay2, 6 } },
         left);

    if (right != nullptr)
        sum ({ Tap { &leftDelay1, 7 }, Tap { &leftDelay1, 8 }, Tap { &leftAllpass, 9 }, Tap { &leftDelay2, 10 },
               Tap { &rightDelay1, 11 }, Tap { &rightAllpass, 12 }, Tap { &rightDelay2, 13 } },
             right);
}
} // namespace brumo
