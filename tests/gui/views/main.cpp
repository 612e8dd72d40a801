// The views' tests render components headless on the message thread, on a processor whose
// housekeeping runs only when a test ticks it; the framework starts as it does for the
// window tests, so a test that needs a window may join them.
#include "support/gui/GuiTestMain.h"

int main (int argc, char** argv)
{
    return quillfen::test::runGuiTestMain (argc, argv);
}
