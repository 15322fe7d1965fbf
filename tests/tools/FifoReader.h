#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace aurelo::test
{
// Collects everything written into a named pipe while it lives. It holds a write end
// of its own until finish(), so the reader never waits for ever, even when the
// writer under test never opens the pipe (or removed it).
class FifoReader
{
public:
    explicit FifoReader (const juce::File& fifo)
    {
        readEnd = ::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK);
        writeEnd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (readEnd >= 0)
            ::fcntl (readEnd, F_SETFL, 0);
        reader = std::thread ([this] {
            char chunk[65536];
            for (;;)
            {
                const auto n = readEnd >= 0 ? ::read (readEnd, chunk, sizeof (chunk)) : 0;
                if (n <= 0)
                    break;
                received.append (chunk, static_cast<size_t> (n));
            }
        });
    }

    ~FifoReader() { finish(); }

    // Everything the pipe carried, once every writer has closed it.
    const std::string& finish()
    {
        if (writeEnd >= 0)
            ::close (std::exchange (writeEnd, -1));
        if (reader.joinable())
            reader.join();
        if (readEnd >= 0)
            ::close (std::exchange (readEnd, -1));
        return received;
    }

private:
    int readEnd = -1, writeEnd = -1;
    std::string received;
    std::thread reader;
};
} // namespace aurelo::test
