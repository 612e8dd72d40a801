set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

# QUILLFEN_SANITIZER: "" (none), "address" (ASan + UBSan) or "thread" (TSan).
set(QUILLFEN_SANITIZER "" CACHE STRING "Sanitizer variant: empty, address or thread")

if(QUILLFEN_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(QUILLFEN_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT QUILLFEN_SANITIZER STREQUAL "")
    message(FATAL_ERROR "Unknown QUILLFEN_SANITIZER '${QUILLFEN_SANITIZER}'")
endif()

# A sanitizer report needs file and line, not variables: line tables only, a fraction of the
# full debug information's compile time and size.
if(NOT QUILLFEN_SANITIZER STREQUAL "")
    foreach(lang C CXX)
        string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${lang}_FLAGS_RELWITHDEBINFO "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
        string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${lang}_FLAGS_DEBUG "${CMAKE_${lang}_FLAGS_DEBUG}")
    endforeach()
endif()

# One thread-sanitizer compile of a JUCE module needs close to 3 GB: those run one at a time.
# Without instrumentation (the plain and the address configurations) four may run at once.
set_property(GLOBAL APPEND PROPERTY JOB_POOLS juce_pool=1 juce_pool_release=4)

# Warnings for our own targets; JUCE's sources get JUCE's own recommended set.
add_library(quillfen_warnings INTERFACE)
# -Winvalid-pch: a precompiled header that a source cannot use is said, not silently parsed again.
target_compile_options(quillfen_warnings INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor
                                                   -Wno-missing-field-initializers -Winvalid-pch)

# A whole build from nothing (scripts/test) compiles each library's sources in a few large
# batches: a source of ours costs far more in what every translation unit repeats (loading
# the precompiled framework headers, instantiating their templates) than in its own code.
# Each library's sources are therefore written so that any of them can share a translation
# unit: file-local names are unique within their library. Sources with options of their
# own are compiled alone. Off by default: an incremental build recompiles a whole batch.
option(QUILLFEN_UNITY_BUILD "Compile each library's sources in batches" OFF)
set(QUILLFEN_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per batch when QUILLFEN_UNITY_BUILD is on (0: one batch per library)")

# quillfen_unity_build(target...): the targets' sources are batched when QUILLFEN_UNITY_BUILD is on.
function(quillfen_unity_build)
    if(QUILLFEN_UNITY_BUILD)
        foreach(target IN LISTS ARGN)
            set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUILLFEN_UNITY_BATCH_SIZE})
        endforeach()
    endif()
endfunction()
