#pragma once

#include <juce_core/juce_core.h>

namespace aurelo
{
// A juce::InputStream over an open descriptor of a regular file (see
// brumo::RegularFileReader::open), which it owns and closes. Its length is the
// file's size when the stream was made, so a reader that trusts a header can never
// read past what the file held, and reads past the end simply return nothing.
// It counts the bytes its reads delivered, so a caller can tell how much of what a
// reader asked for the file really held.
class DescriptorInputStream : public juce::InputStream
{
public:
    explicit DescriptorInputStream (int descriptor);
    ~DescriptorInputStream() override;

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    int read (void* destination, int maximumBytes) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;

    // Bytes delivered by read() since the last call.
    juce::int64 takeBytesDelivered() { return std::exchange (delivered, 0); }

private:
    int descriptor;
    juce::int64 length = 0, position = 0, delivered = 0;

    JUCE_DECLARE_NON_COPYABLE (DescriptorInputStream)
};
} // namespace aurelo
