#pragma once

#include "batch/BatchQcWorkspace.h"

namespace quillfen::bench
{

/** Turns the message loop and polls the workspace's writer, as its timer does, until the
    writer has nothing left (the stored batch in place, every save and report written and
    shown). Returns the longest single poll in milliseconds: the longest the message thread
    was kept by the outcome of the writer's work. */
double settleFiles (BatchQcWorkspace& workspace);

/** Milliseconds on the high-resolution counter. */
double nowMs();

} // namespace quillfen::bench
