// The app tests talk to a local HTTP server; a proxy configured in the environment must not
// carry those requests elsewhere. Cleared before any thread exists.

#include <gtest/gtest.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    for (const char* name : { "http_proxy", "https_proxy", "all_proxy", "no_proxy",
                              "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY" })
        ::unsetenv (name);

    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
