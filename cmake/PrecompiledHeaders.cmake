# Most of what a source of ours compiles is the framework's headers (and GoogleTest's, in the
# tests): parsed once per group of targets into a precompiled header, they cost a source a
# fraction of what they cost parsed again. A precompiled header only serves a source compiled
# with the same code-generation flags (position-independent code above all) and the same
# definitions of the macros its headers test, so each group's header is made by a small
# owner target with the group's flags, and every member reuses it:
#
#   engine     the measurement engine, which sees juce_core and juce_audio_basics only;
#   product    the other libraries of the program (-fPIC, as static libraries are built here);
#   tests      the test binaries, their support libraries and the benchmarks: executables,
#              built as position-independent executables (the compiler's default here);
#   app_tests  the application's tests, which also see the plug-in wrapper's definitions.
#
# A source that must include the framework in its own way (asking for its X11 declarations
# first) opts out with SKIP_PRECOMPILE_HEADERS. Compiling with -Winvalid-pch (the warnings
# target) says so wherever a member cannot use its group's header.
option(QUILLFEN_PRECOMPILED_HEADERS "Share precompiled framework headers between the sources of each target group" ON)

set(QUILLFEN_PCH_ENGINE_HEADERS
    <juce_core/juce_core.h>
    <juce_audio_basics/juce_audio_basics.h>)
set(QUILLFEN_PCH_PRODUCT_HEADERS
    ${QUILLFEN_PCH_ENGINE_HEADERS}
    <juce_audio_formats/juce_audio_formats.h>
    <juce_audio_devices/juce_audio_devices.h>
    <juce_audio_processors/juce_audio_processors.h>
    <juce_audio_utils/juce_audio_utils.h>
    <juce_dsp/juce_dsp.h>
    <juce_gui_extra/juce_gui_extra.h>)
set(QUILLFEN_PCH_TESTS_HEADERS
    ${QUILLFEN_PCH_PRODUCT_HEADERS}
    <gtest/gtest.h>
    <gmock/gmock.h>)

# quillfen_add_pch_owner(GROUP HEADERS LIST [EXECUTABLE] [LIBS lib...]): the owner of a group's
# header compiles nothing of its own but the header; its flags are those of its group, the
# libraries' usage requirements included. EXECUTABLE: the members are executables and what
# links into them.
function(quillfen_add_pch_owner group)
    if(NOT QUILLFEN_PRECOMPILED_HEADERS)
        return()
    endif()
    cmake_parse_arguments(PARSE_ARGV 1 PCH "EXECUTABLE" "HEADERS" "LIBS")
    set(owner quillfen_pch_${group})
    set(source "${CMAKE_BINARY_DIR}/${owner}.cpp")
    if(NOT EXISTS "${source}")
        file(WRITE "${source}" "// The owner of the ${group} group's precompiled header.\n")
    endif()
    add_library(${owner} OBJECT "${source}")
    set_target_properties(${owner} PROPERTIES QUILLFEN_PCH_EXECUTABLE "${PCH_EXECUTABLE}")
    if(PCH_EXECUTABLE)
        set_property(TARGET ${owner} PROPERTY POSITION_INDEPENDENT_CODE OFF)
    endif()
    target_link_libraries(${owner} PRIVATE quillfen_juce ${PCH_LIBS})
    target_precompile_headers(${owner} PRIVATE ${QUILLFEN_PCH_${PCH_HEADERS}_HEADERS})
endfunction()

quillfen_add_pch_owner(engine HEADERS ENGINE)
quillfen_add_pch_owner(product HEADERS PRODUCT)

# quillfen_use_pch(GROUP target...): the targets compile with the group's precompiled header.
function(quillfen_use_pch group)
    if(NOT QUILLFEN_PRECOMPILED_HEADERS)
        return()
    endif()
    get_target_property(executable quillfen_pch_${group} QUILLFEN_PCH_EXECUTABLE)
    foreach(target IN LISTS ARGN)
        get_target_property(type ${target} TYPE)
        if(executable AND NOT type STREQUAL "EXECUTABLE")
            # Linked into executables only: compiled as their own sources are.
            set_property(TARGET ${target} PROPERTY POSITION_INDEPENDENT_CODE OFF)
        endif()
        target_precompile_headers(${target} REUSE_FROM quillfen_pch_${group})
    endforeach()
endfunction()
