#include "presets/WellFormedOutline.h"

#include "engine/parameters/StateTreeLimits.h"

#include <vector>

namespace brumo
{
bool hasWellFormedOutline (const std::string& text)
{
    namespace limits = StateTreeLimits;
    std::vector<std::string> open;
    std::vector<int> childrenOfOpen;  // elements and character-data sections, per open element
    int elements = 0;
    bool rootSeen = false;

    // Each element and character-data section becomes a child of the open element.
    const auto addChild = [&] {
        return childrenOfOpen.empty() || ++childrenOfOpen.back() <= limits::maximumChildrenPerElement;
    };

    const auto isBlank = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const auto onlyBlanks = [&] (std::size_t from, std::size_t to) {
        for (auto k = from; k < to; ++k)
            if (! isBlank (text[k]))
                return false;
        return true;
    };
    const auto skipPast = [&text] (std::size_t from, const char* terminator) {
        const auto end = text.find (terminator, from);
        return end == std::string::npos ? end : end + std::char_traits<char>::length (terminator);
    };
    const auto nameEnd = [&] (std::size_t from) {
        auto k = from;
        while (k < text.size() && ! isBlank (text[k]) && text[k] != '/' && text[k] != '>')
            ++k;
        return k;
    };

    std::size_t done = 0;

    for (auto i = text.find ('<'); i != std::string::npos; i = text.find ('<', done))
    {
        if (open.empty() && ! onlyBlanks (done, i))
            return false;

        if (text.compare (i, 4, "<!--") == 0)
            done = skipPast (i + 4, "-->");
        else if (text.compare (i, 2, "<?") == 0)
            done = skipPast (i + 2, "?>");
        else if (text.compare (i, 9, "<![CDATA[") == 0 && ! open.empty())
        {
            if (! addChild())
                return false;
            done = skipPast (i + 9, "]]>");
        }
        else if (text.compare (i, 2, "<!") == 0)
            return false;
        else if (text.compare (i, 2, "</") == 0)
        {
            const auto end = nameEnd (i + 2);
            const auto close = text.find ('>', end);
            if (close == std::string::npos || ! onlyBlanks (end, close) || open.empty()
                || open.back() != text.substr (i + 2, end - i - 2))
                return false;

            open.pop_back();
            childrenOfOpen.pop_back();
            done = close + 1;
        }
        else
        {
            const auto end = nameEnd (i + 1);
            if (end == i + 1 || (open.empty() && rootSeen))
                return false;

            // Inside the root the parser loops forever on a processing instruction
            // followed by text: it skips the instruction as blank space, then rewinds
            // over it to read the text. Presets never hold one (nor a '<' in a value),
            // so any "<?" after the root's start refuses the file, whatever the
            // quoting around it.
            if (! rootSeen && text.find ("<?", i) != std::string::npos)
                return false;

            if (++elements > limits::maximumElements || ! addChild()
                || open.size() >= static_cast<std::size_t> (limits::maximumPresetFileLevels))
                return false;

            // The tag ends at the first '>' outside quoted attribute values. Every
            // attribute the parser takes has an '=' outside them.
            char quote = 0;
            int attributes = 0;
            auto close = end;
            for (; close < text.size(); ++close)
            {
                const char c = text[close];
                if (quote != 0)
                    quote = (c == quote) ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '=' && ++attributes > limits::maximumPropertiesPerElement)
                    return false;
                else if (c == '>')
                    break;
            }

            if (close >= text.size())
                return false;

            rootSeen = true;
            if (text[close - 1] != '/')
            {
                open.push_back (text.substr (i + 1, end - i - 1));
                childrenOfOpen.push_back (0);
            }

            done = close + 1;
        }

        if (done == std::string::npos)
            return false;
    }

    return rootSeen && open.empty() && onlyBlanks (done, text.size());
}
} // namespace brumo
