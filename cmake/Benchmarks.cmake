# Benchmarks and the measuring tool live in bench/. The benchmarks are built in the plain
# Release configuration only and never run as tests: speed is measured there, not
# asserted. quillfen-measure is built in every configuration: the damaged-file tests run
# it, under the sanitizers too.
option(QUILLFEN_BUILD_BENCHMARKS "Build bench/ (Google Benchmark and quillfen-measure)" ON)

if(QUILLFEN_BUILD_BENCHMARKS)
    add_subdirectory(bench)
endif()
