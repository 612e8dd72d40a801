// The Batch QC tests build the workspace headless on the message thread and pump the
// message loop while they wait; the framework starts as it does for the window tests.
#include "support/gui/GuiTestMain.h"

int main (int argc, char** argv)
{
    return quillfen::test::runGuiTestMain (argc, argv);
}
