// Linked into every fuzz target: the run has a home of its own (see PrivateHome), made
// before anything else runs, so the processors it builds keep their user preset folder
// there and neither read the user's presets nor leave a folder in the user's home.
#include "tests/support/PrivateHome.h"

namespace
{
const aurelo::test::PrivateHome home;
} // namespace
