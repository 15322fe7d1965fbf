#pragma once

#include "tests/plugin/Vst2Abi.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace aurelo::test::vst2
{
// What a plug-in tells its host of its parameters, recorded by a test's host callback
// from whichever thread calls it: "automate 15", "begin 15", "end 15" (with the
// parameter's index) and "update display".
class Vst2ParameterCallLog
{
public:
    // Records the call when it is one of those; returns whether it was.
    bool record (int32_t opcode, int32_t index)
    {
        if (opcode != audioMasterAutomate && opcode != audioMasterBeginEdit && opcode != audioMasterEndEdit
            && opcode != audioMasterUpdateDisplay)
            return false;

        const std::lock_guard<std::mutex> lock (mutex);
        calls.push_back (opcode == audioMasterAutomate    ? "automate " + std::to_string (index)
                         : opcode == audioMasterBeginEdit ? "begin " + std::to_string (index)
                         : opcode == audioMasterEndEdit   ? "end " + std::to_string (index)
                                                          : std::string ("update display"));
        return true;
    }

    // The calls recorded since the last take, leaving none.
    std::vector<std::string> take()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return std::exchange (calls, {});
    }

    // The latest call, or an empty text when there is none.
    std::string last() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return calls.empty() ? std::string() : calls.back();
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> calls;
};
} // namespace aurelo::test::vst2
