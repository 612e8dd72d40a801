#pragma once

/** quillfen-measure --batch-qc: a real Batch QC workspace without a window. Returns the
    process exit status (2 for a wrong command line). */
int runBatchQcMode (int argc, char** argv);

/** True when the command line asks for the Batch QC mode. */
bool wantsBatchQcMode (int argc, char** argv);
