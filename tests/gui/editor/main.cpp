// The editor shell's tests render components headless on the message thread; the framework
// starts as it does for the window tests, so a test that needs a window may join them. The
// editor reads and writes the user's settings, so HOME is a private temporary folder.
#include "support/gui/GuiTestMain.h"

int main (int argc, char** argv)
{
    return quillfen::test::runGuiTestMainInPrivateHome (argc, argv);
}
