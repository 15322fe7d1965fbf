#include "tests/support/PrivateHome.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace aurelo::test
{
namespace
{
// Inside the current home when that is a private one, that is when a test process
// started this one (a death test's fresh run, a bounded child): the parent then
// removes it with its own, even when this process ends without cleaning up.
// Otherwise in the temporary folder.
std::string placeForHome()
{
    if (const char* home = std::getenv ("HOME"); home != nullptr)
    {
        const std::filesystem::path current (home);
        std::error_code error;
        if (current.filename().string().rfind (PrivateHome::namePrefix, 0) == 0 && std::filesystem::is_directory (current, error))
            return current.string();
    }
    const char* temporary = std::getenv ("TMPDIR");
    return temporary != nullptr && *temporary != 0 ? temporary : "/tmp";
}
} // namespace

PrivateHome::PrivateHome()
{
    std::string pattern = placeForHome() + "/" + namePrefix + "XXXXXX";
    std::vector<char> name (pattern.begin(), pattern.end());
    name.push_back (0);
    if (::mkdtemp (name.data()) == nullptr)
    {
        // Running on with the user's home is what this class exists to prevent.
        std::perror ("aurelo tests: cannot make a private home folder");
        std::exit (2);
    }
    folder = name.data();

    namespace fs = std::filesystem;
    const struct
    {
        const char* variable;
        const char* subfolder;
    } locations[] { { "HOME", "" },
                    { "XDG_CONFIG_HOME", ".config" },
                    { "XDG_CACHE_HOME", ".cache" },
                    { "XDG_DATA_HOME", ".local/share" },
                    { "XDG_STATE_HOME", ".local/state" },
                    { "XDG_RUNTIME_DIR", ".runtime" } };
    for (const auto& location : locations)
    {
        const auto path = *location.subfolder == 0 ? fs::path (folder) : fs::path (folder) / location.subfolder;
        const auto runtime = std::string_view (location.variable) == "XDG_RUNTIME_DIR";
        std::error_code error;
        fs::create_directories (path, error);
        // Open to others as a home usually is (tests that give up root still reach their
        // files); the runtime folder the user's alone, as it must be.
        const auto others = fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
        fs::permissions (path, runtime ? fs::perms::owner_all : fs::perms::owner_all | others, error);
        ::setenv (location.variable, path.c_str(), 1);
    }
}

PrivateHome::~PrivateHome()
{
    std::error_code error;
    std::filesystem::remove_all (folder, error);
}
} // namespace aurelo::test
