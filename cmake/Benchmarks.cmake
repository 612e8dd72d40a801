# Benchmarks and the measuring tool live in bench/. They are built in the plain Release
# configuration only and never run as tests: speed is measured there, not asserted.
option(QUILLFEN_BUILD_BENCHMARKS "Build bench/ (Google Benchmark and quillfen-measure)" ON)

if(QUILLFEN_BUILD_BENCHMARKS AND QUILLFEN_SANITIZER STREQUAL "")
    add_subdirectory(bench)
endif()
