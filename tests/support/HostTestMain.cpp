#include "tests/support/PrivateHome.h"

#include <gtest/gtest.h>

// The main of the host and editor-window tests, which load the built plug-ins without
// the framework of their own: every plug-in instance creates its user preset folder
// under Documents and the framework inside it asks GLib's settings for the desktop
// theme, so the run gets a home of its own (see PrivateHome), as the unit tests do.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const aurelo::test::PrivateHome home;
    return RUN_ALL_TESTS();
}
