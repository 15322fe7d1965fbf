#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace aurelo
{
// The command line of one of the tools, split into positional arguments and options
// that take a value ("--name value" or "--name=value"). Anything else that starts
// with a dash is refused, so a mistyped option never becomes a file name. Failures
// go through juce::ConsoleApplication::fail with exit code 2, the usage error code.
class ToolArguments
{
public:
    static constexpr int usageError = 2;

    // toolName prefixes every message.
    ToolArguments (const juce::String& toolName, const juce::ArgumentList& arguments,
                   const juce::StringArray& optionsWithValue);

    const juce::StringArray& getPositional() const { return positional; }
    bool has (const juce::String& option) const { return values.count (option) != 0; }
    juce::String text (const juce::String& option) const;

    // The option's value resolved against the working directory.
    juce::File file (const juce::String& option) const;

    // The option's value as a finite number within [minimum, maximum] (an integer when
    // asked), the fallback when the option is absent.
    double number (const juce::String& option, double fallback, double minimum, double maximum) const;
    int integer (const juce::String& option, int fallback, int minimum, int maximum) const;

    // Ends the tool with the usage error code and the message.
    [[noreturn]] void failUsage (const juce::String& message) const;

    static juce::File resolve (const juce::String& path);

    // True when an argument is exactly --help or -h. The framework's own option match
    // is not used for this: it takes any short option holding a "1" for -h (it
    // compares against the character's number, "104"), so "--tail -1" would ask
    // for help.
    static bool asksForHelp (const juce::ArgumentList& arguments);

private:
    juce::String toolName;
    juce::StringArray positional;
    std::map<juce::String, juce::String> values;
};
} // namespace aurelo
