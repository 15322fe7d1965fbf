/*
 * Provides test assertions that compare floating-point values by their bit patterns instead of
 * with ==, so +0 and -0 differ and NaNs with the same bits match. The array, vector and buffer
 * forms check sizes first, then pass down to a per-channel loop that reports the first sample that
 * differs. A value is printed with max_digits10 decimal digits, which tells neighbouring values
 * apart, followed by its bits in zero-padded hex.
 */
#include "tests/support/BitIdentical.h"

#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <sstream>

namespace aurelo::test
{
std::uint32_t bitsOf (float value) noexcept
{
    std::uint32_t bits;
    // memcpy reads the representation without the aliasing problems of a pointer cast.
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

std::uint64_t bitsOf (double value) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

namespace
{
// "0.5 (0x3f000000)": enough digits to tell neighbouring values apart.
template <typename Value>
std::string describe (Value value)
{
    std::ostringstream text;
    // The width of 2 * sizeof gives 8 hex digits for a float and 16 for a double.
    text << std::setprecision (std::numeric_limits<Value>::max_digits10) << value << " (0x" << std::hex
         << std::setw (2 * sizeof (Value)) << std::setfill ('0') << bitsOf (value) << ")";
    return text.str();
}
} // namespace

::testing::AssertionResult bitIdentical (const float* actual, const float* expected, int numSamples, int channel)
{
    // Stops at the first differing sample. The caller must make sure both arrays hold numSamples
    // values.
    for (int i = 0; i < numSamples; ++i)
        if (bitsOf (actual[i]) != bitsOf (expected[i]))
            return ::testing::AssertionFailure() << "channel " << channel << ", sample " << i << ": "
                                                 << describe (actual[i]) << " instead of "
                                                 << describe (expected[i]);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult bitIdentical (const std::vector<float>& actual, const std::vector<float>& expected)
{
    // Sizes are checked first, so the loop never reads past the shorter vector.
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " samples instead of " << expected.size();
    return bitIdentical (actual.data(), expected.data(), static_cast<int> (actual.size()));
}

::testing::AssertionResult bitIdentical (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    // Channel and sample counts are checked first, so the per-channel loop stays inside both
    // buffers.
    if (actual.getNumChannels() != expected.getNumChannels() || actual.getNumSamples() != expected.getNumSamples())
        return ::testing::AssertionFailure() << actual.getNumChannels() << " channels of " << actual.getNumSamples()
                                             << " samples instead of " << expected.getNumChannels() << " of "
                                             << expected.getNumSamples();
    return bitIdentical (actual, expected, actual.getNumChannels(), actual.getNumSamples());
}

::testing::AssertionResult bitIdentical (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected,
                                         int numChannels, int numSamples)
{
    // Channels and samples beyond the given counts are not compared, and the counts must not
    // exceed either buffer.
    for (int c = 0; c < numChannels; ++c)
        if (auto result = bitIdentical (actual.getReadPointer (c), expected.getReadPointer (c), numSamples, c); ! result)
            return result;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult bitIdentical (float actual, float expected)
{
    // Equal bits pass even for NaN, where == would fail.
    if (bitsOf (actual) == bitsOf (expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describe (actual) << " instead of " << describe (expected);
}

::testing::AssertionResult bitIdentical (double actual, double expected)
{
    if (bitsOf (actual) == bitsOf (expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describe (actual) << " instead of " << describe (expected);
}
} // namespace aurelo::test
