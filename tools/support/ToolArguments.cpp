/*
 * Splits the command line once, in the constructor, into positional arguments and a map from
 * option name to value. The accessors only read that map. Every problem, in parsing or in a
 * value's conversion, ends the tool through failUsage.
 */
#include "tools/support/ToolArguments.h"

#include "engine/parameters/NumberReader.h"

#include <cmath>

namespace aurelo
{
ToolArguments::ToolArguments (const juce::String& name, const juce::ArgumentList& arguments,
                              const juce::StringArray& optionsWithValue)
    : toolName (name)
{
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto argument = arguments[i];

        if (! argument.isOption())
        {
            positional.add (argument.text);
            continue;
        }

        // "--rate=48000" gives the name "--rate", which differs from the text, so its value
        // follows "="; a short option keeps its whole text as its name.
        const auto name = argument.isLongOption() ? argument.text.upToFirstOccurrenceOf ("=", false, false)
                                                  : argument.text;
        if (! optionsWithValue.contains (name))
            failUsage ("unknown option " + argument.text);

        if (name != argument.text)
        {
            values[name] = argument.getLongOptionValue();
        }
        else
        {
            // The next argument is the value, also when it starts with one dash (a
            // negative number, which the range check then refuses); none is an
            // empty value.
            const bool valueFollows = i + 1 < arguments.size() && ! arguments[i + 1].isLongOption();
            // The value is consumed with ++i so it is not also taken as positional. A repeated
            // option keeps its last value.
            values[name] = valueFollows ? arguments[++i].text : juce::String();
        }

        // Refuses both "--rate=" and a "--rate" with nothing after it, so a stored value is never
        // empty.
        if (values[name].isEmpty())
            failUsage ("missing value: " + name + " needs a value");
    }
}

// An absent option gives an empty string; has tells it apart, because an empty value is never
// stored.
juce::String ToolArguments::text (const juce::String& option) const
{
    const auto found = values.find (option);
    return found == values.end() ? juce::String() : found->second;
}

juce::File ToolArguments::file (const juce::String& option) const
{
    return resolve (text (option));
}

// Absent options return the fallback without any range check.
double ToolArguments::number (const juce::String& option, double fallback, double minimum, double maximum) const
{
    if (! has (option))
        return fallback;

    const auto value = brumo::NumberReader::readWhole (text (option));
    const auto range = juce::String (minimum) + " to " + juce::String (maximum);
    if (! value.has_value())
        failUsage (option + " takes a number from " + range + ", not \"" + text (option) + "\"");
    if (*value < minimum || *value > maximum)
        failUsage (option + " takes a number from " + range + "; " + text (option) + " is outside");

    return *value;
}

int ToolArguments::integer (const juce::String& option, int fallback, int minimum, int maximum) const
{
    if (! has (option))
        return fallback;

    const auto value = brumo::NumberReader::readWhole (text (option));
    // The fraction and range checks come before the cast, so 2.5 is refused and the cast never
    // goes out of range.
    if (! value.has_value() || *value != std::floor (*value) || *value < minimum || *value > maximum)
        failUsage (option + " takes a whole number from " + juce::String (minimum) + " to " + juce::String (maximum)
                   + ", not \"" + text (option) + "\"");

    return static_cast<int> (*value);
}

void ToolArguments::failUsage (const juce::String& message) const
{
    juce::ConsoleApplication::fail (toolName + ": " + message + " (see " + toolName + " --help)", usageError);
    std::abort();  // fail throws
}

bool ToolArguments::asksForHelp (const juce::ArgumentList& arguments)
{
    // Scans every argument, so "--help" anywhere asks for help, even where it would be an option's
    // value.
    for (int i = 0; i < arguments.size(); ++i)
        if (arguments[i].text == "--help" || arguments[i].text == "-h")
            return true;
    return false;
}

// A relative path is taken from the current working directory.
juce::File ToolArguments::resolve (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}
} // namespace aurelo
