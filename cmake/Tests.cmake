# GoogleTest through CTest: one test binary per source folder, mirroring the layout.
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

# The thread-sanitizer run is for the suites whose name ends in "Threaded": with this set, a
# test binary is built from the sources that hold such a suite and the sources that hold no
# test at all (fixtures, main), and nothing else.
option(QUILLFEN_THREADED_TESTS_ONLY "Build only the sources of the ...Threaded test suites" OFF)

# Every test binary, and through their dependencies what they start: one target to build.
add_custom_target(quillfen_tests)

# In the sanitizer configurations, where every test is built and run once, the tests' own code
# is compiled at -O1: what a test source costs there is mostly code generation, and -O1 takes
# about 40 % less of it. The program's code keeps the configuration's optimisation, so the one
# run of each test is still a run of the optimised program. Under ASan + UBSan the tests' own
# code also leaves out the undefined-behaviour checks, which were a third of its compile time:
# those checks are for the program, whose code keeps them, while the address checks stay on
# everywhere, so a test that misuses the program's memory is still caught.
if(QUILLFEN_SANITIZER STREQUAL "")
    set(quillfen_tests_at_o1_default OFF)
else()
    set(quillfen_tests_at_o1_default ON)
endif()
option(QUILLFEN_TESTS_AT_O1 "Compile the tests' own code at -O1" ${quillfen_tests_at_o1_default})

# quillfen_test_code(target...): the targets hold the tests' own code.
function(quillfen_test_code)
    foreach(target IN LISTS ARGN)
        if(QUILLFEN_TESTS_AT_O1)
            target_compile_options(${target} PRIVATE -O1)
        endif()
        if(QUILLFEN_SANITIZER STREQUAL "address")
            target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
        endif()
    endforeach()
endfunction()

quillfen_add_pch_owner(tests HEADERS TESTS EXECUTABLE LIBS GTest::gtest GTest::gmock)
if(TARGET quillfen_pch_tests)
    quillfen_test_code(quillfen_pch_tests)
endif()

# quillfen_test_sources(VAR FOLDER): the sources of tests/FOLDER this configuration builds.
function(quillfen_test_sources var folder)
    file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp")
    if(QUILLFEN_THREADED_TESTS_ONLY)
        set(kept "")
        foreach(source IN LISTS sources)
            file(STRINGS "${source}" suites REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST)[ \t]*\\(")
            file(STRINGS "${source}" threaded REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST)[ \t]*\\([ \t]*[A-Za-z0-9_]*Threaded[ \t]*,")
            if(NOT suites OR threaded)
                list(APPEND kept "${source}")
            endif()
        endforeach()
        set(sources ${kept})
    endif()
    set(${var} ${sources} PARENT_SCOPE)
endfunction()

# quillfen_add_test_binary(NAME FOLDER LIBS...): every *.cpp under tests/FOLDER.
function(quillfen_add_test_binary name folder)
    quillfen_test_sources(sources "${folder}")
    add_executable(${name} ${sources})
    add_dependencies(quillfen_tests ${name})
    quillfen_test_code(${name})
    quillfen_unity_build(${name})
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    target_link_libraries(${name} PRIVATE ${ARGN} quillfen_test_support GTest::gtest GTest::gmock quillfen_warnings)
    # A folder that needs its own start-up (a message loop, a display) brings a main.cpp.
    if(NOT EXISTS "${PROJECT_SOURCE_DIR}/tests/${folder}/main.cpp")
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${folder}" TIMEOUT 900)
endfunction()

# Shared fixtures: signal generators and reference helpers used by several folders.
file(GLOB QUILLFEN_TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/support/*.cpp")
add_library(quillfen_test_support STATIC ${QUILLFEN_TEST_SUPPORT_SOURCES})
target_include_directories(quillfen_test_support PUBLIC "${PROJECT_SOURCE_DIR}/tests")
target_link_libraries(quillfen_test_support PUBLIC quillfen_engine GTest::gtest PRIVATE quillfen_warnings)
quillfen_use_pch(tests quillfen_test_support)
quillfen_test_code(quillfen_test_support)
quillfen_unity_build(quillfen_test_support)

# libebur128 is an independent reference implementation for the loudness tests.
find_package(PkgConfig REQUIRED)
pkg_check_modules(EBUR128 REQUIRED IMPORTED_TARGET libebur128)

quillfen_add_test_binary(quillfen_engine_tests engine quillfen_engine PkgConfig::EBUR128)

# The GUI harness (component rendering, pixel probes, the windowed test start-up), shared by
# every folder that tests the window. Images go beside CTest's log.
file(GLOB QUILLFEN_GUI_TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/support/gui/*.cpp")
add_library(quillfen_gui_test_support STATIC ${QUILLFEN_GUI_TEST_SUPPORT_SOURCES})
target_link_libraries(quillfen_gui_test_support PUBLIC quillfen_juce quillfen_test_support GTest::gtest PRIVATE quillfen_warnings)
target_compile_definitions(quillfen_gui_test_support PRIVATE
    QUILLFEN_TEST_IMAGE_DIR="${CMAKE_BINARY_DIR}/Testing/Temporary")
quillfen_use_pch(tests quillfen_gui_test_support)
quillfen_test_code(quillfen_gui_test_support)
quillfen_unity_build(quillfen_gui_test_support)

# The processor harness (fake device, standalone processor, polling helpers), shared by
# every folder that tests the processor.
file(GLOB QUILLFEN_PROCESSOR_TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/support/processor/*.cpp")
add_library(quillfen_processor_test_support STATIC ${QUILLFEN_PROCESSOR_TEST_SUPPORT_SOURCES})
target_link_libraries(quillfen_processor_test_support PUBLIC quillfen_processor quillfen_test_support PRIVATE quillfen_warnings)
quillfen_use_pch(tests quillfen_processor_test_support)
quillfen_test_code(quillfen_processor_test_support)
quillfen_unity_build(quillfen_processor_test_support)

# The allocation counter: it replaces operator new and wraps the C allocation functions, so
# a binary that links it counts every heap allocation, including the C allocations of the
# JUCE and FFTW code linked statically into it. An object library, so that the wrappers are
# always linked where the --wrap options send the calls.
add_library(quillfen_allocation_test_support OBJECT "${PROJECT_SOURCE_DIR}/tests/support/allocation/AllocationCounter.cpp")
target_include_directories(quillfen_allocation_test_support PUBLIC "${PROJECT_SOURCE_DIR}/tests")
target_link_libraries(quillfen_allocation_test_support PRIVATE quillfen_warnings)
target_link_options(quillfen_allocation_test_support INTERFACE
    -Wl,--wrap=malloc -Wl,--wrap=calloc -Wl,--wrap=realloc
    -Wl,--wrap=posix_memalign -Wl,--wrap=memalign -Wl,--wrap=aligned_alloc)

# The processor tests count the allocations of the audio path.
quillfen_add_test_binary(quillfen_processor_tests processor quillfen_processor quillfen_processor_test_support quillfen_allocation_test_support)

# The drag source the drop tests run against a window on the test display, as a file
# manager would drag files.
find_package(X11 REQUIRED)
add_executable(quillfen_xdnd_source "${PROJECT_SOURCE_DIR}/tests/support/xdnd/XdndSource.cpp")
target_link_libraries(quillfen_xdnd_source PRIVATE X11::X11 quillfen_warnings)

# The update-check tests talk to a small local HTTP server written in Python.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# The application shell: the shell library, and the standalone application's own code
# (the shared-code library of the plug-in target), with the processor harness.
quillfen_add_test_binary(quillfen_app_tests app quillfen_app quillfen_gui_editor Quillfen quillfen_processor_test_support quillfen_gui_test_support)
# The plug-in wrapper's definitions come with its shared code, and the framework's headers
# test them. Taken over without linking it: the shared code would ask for -fPIC.
quillfen_add_pch_owner(app_tests HEADERS TESTS EXECUTABLE LIBS GTest::gtest GTest::gmock)
if(TARGET quillfen_pch_app_tests)
    target_compile_definitions(quillfen_pch_app_tests PRIVATE $<TARGET_PROPERTY:Quillfen,INTERFACE_COMPILE_DEFINITIONS>)
endif()
if(TARGET quillfen_pch_app_tests)
    quillfen_test_code(quillfen_pch_app_tests)
endif()
quillfen_use_pch(app_tests quillfen_app_tests)
target_compile_definitions(quillfen_app_tests PRIVATE
    QUILLFEN_TEST_PYTHON="${Python3_EXECUTABLE}"
    QUILLFEN_TEST_FEED_SERVER="${PROJECT_SOURCE_DIR}/tests/app/feed_server.py")
target_compile_definitions(quillfen_app_tests PRIVATE
    QUILLFEN_TEST_APPLICATION="$<TARGET_FILE:Quillfen_Standalone>")
if(NOT QUILLFEN_THREADED_TESTS_ONLY)
    add_dependencies(quillfen_app_tests Quillfen_Standalone quillfen_xdnd_source)
endif()
# The X11 queue reader asks for the framework's X11 declarations before its first include of it.
set_source_files_properties("${PROJECT_SOURCE_DIR}/tests/app/X11Queue.cpp" PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
# The application process includes the X11 headers, whose macros (Status, None) must not reach
# the sources batched after it.
set_source_files_properties("${PROJECT_SOURCE_DIR}/tests/app/ApplicationProcess.cpp" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# The application runs send a window manager's close request and keep its atoms alive.
target_link_libraries(quillfen_app_tests PRIVATE X11::X11)
target_compile_definitions(quillfen_app_tests PRIVATE
    QUILLFEN_XDND_SOURCE="$<TARGET_FILE:quillfen_xdnd_source>")

# The GUI kit: palette, look-and-feel, typefaces, text styles and widgets, drawn headless;
# the focus tests show a window while they hold the shared turn of the processor harness.
# The modules' sampling is shown to allocate nothing with the allocation counter.
quillfen_add_test_binary(quillfen_gui_kit_tests gui/kit quillfen_gui_kit quillfen_gui_test_support quillfen_processor_test_support quillfen_allocation_test_support)

# The analysis views and the Batch QC workspace, on a quiet processor; headless except the
# tests that need a window; the third-octave model is shown to rebuild without allocating.
quillfen_add_test_binary(quillfen_gui_views_tests gui/views quillfen_gui_views quillfen_processor_test_support quillfen_gui_test_support quillfen_allocation_test_support)
# Batch QC, with the PDF layer of its report checked by poppler-utils.
quillfen_add_test_binary(quillfen_batch_tests batch quillfen_batch quillfen_processor_test_support quillfen_gui_test_support)

# The editor shell, on a quiet processor and the real session menu; headless except the
# tests that need a window, which hold the shared turn of the processor harness.
quillfen_add_test_binary(quillfen_gui_editor_tests gui/editor quillfen_gui_editor quillfen_app quillfen_gui_test_support quillfen_processor_test_support)
# The drag source the drop tests run against the editor's window on the test display.
if(NOT QUILLFEN_THREADED_TESTS_ONLY)
    add_dependencies(quillfen_gui_editor_tests quillfen_xdnd_source)
endif()
target_compile_definitions(quillfen_gui_editor_tests PRIVATE
    QUILLFEN_XDND_SOURCE="$<TARGET_FILE:quillfen_xdnd_source>")

# Every test binary but the application's (above) shares the tests' precompiled header.
quillfen_use_pch(tests quillfen_engine_tests quillfen_processor_tests quillfen_gui_kit_tests
                       quillfen_gui_views_tests quillfen_batch_tests quillfen_gui_editor_tests)
