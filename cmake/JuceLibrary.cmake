find_package(Threads REQUIRED)
# JUCE from Debian's juce-modules-source, compiled once per configuration into one
# static library that every subsystem library links. Debian's JUCE uses the system
# codec, image and network libraries instead of the copies JUCE bundles.
find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUILLFEN_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisfile vorbisenc ogg libcurl libpng libjpeg zlib)

# Modules in use, and only those.
set(QUILLFEN_JUCE_MODULES
    juce_core
    juce_events
    juce_audio_basics
    juce_audio_formats
    juce_dsp
    juce_data_structures
    juce_graphics
    juce_gui_basics
    juce_gui_extra
    juce_audio_devices
    juce_audio_processors
    juce_audio_utils)

# juce_dsp's FFT runs on FFTW (single precision), linked statically: with
# JUCE_DSP_USE_STATIC_FFTW it binds the fftwf_* symbols at link time and ranks that engine
# above its own fallback.
pkg_check_modules(FFTW3F REQUIRED fftw3f)
find_library(QUILLFEN_FFTW3F_STATIC NAMES libfftw3f.a HINTS ${FFTW3F_LIBRARY_DIRS} REQUIRED NO_CACHE)

add_library(quillfen_juce STATIC)
foreach(module IN LISTS QUILLFEN_JUCE_MODULES)
    target_link_libraries(quillfen_juce PRIVATE juce::${module})
endforeach()

target_link_libraries(quillfen_juce
    PUBLIC
        PkgConfig::QUILLFEN_SYSTEM_LIBS
        ${QUILLFEN_FFTW3F_STATIC}
        m
        Threads::Threads
        ${CMAKE_DL_LIBS}
    PRIVATE
        juce::juce_recommended_config_flags)

# Settings fixed for every configuration: JUCE is compiled once, so later subsystems'
# needs are decided here.
target_compile_definitions(quillfen_juce PUBLIC
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_JACK=1
    JUCE_JACK_CLIENT_NAME="Quillfen"
    JUCE_ALSA=1
    JUCE_USE_CURL=1
    JUCE_WEB_BROWSER=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_DSP_USE_STATIC_FFTW=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1>)

# Consumers see the modules' include paths and JUCE_MODULE_AVAILABLE_* definitions.
foreach(module IN LISTS QUILLFEN_JUCE_MODULES)
    target_compile_definitions(quillfen_juce PUBLIC JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()
target_include_directories(quillfen_juce SYSTEM PUBLIC "${JUCE_MODULES_DIR}" ${FFTW3F_INCLUDE_DIRS})

# Under ASan + UBSan the framework's own code is compiled without instrumentation: our code
# is what those runs check. The runtime still replaces the allocator and the C library's
# memory functions for the whole process, so the framework's heap blocks keep their guard
# zones and their frees are checked, and our instrumented code is checked in full wherever it
# reads or writes them. Instrumented, the framework was most of the configuration's build
# time and of its tests' run time (software rendering above all). TSan keeps it
# instrumented: a race is only seen where both accesses are.
if(QUILLFEN_SANITIZER STREQUAL "address")
    target_compile_options(quillfen_juce PRIVATE -fno-sanitize=all)
endif()
if(QUILLFEN_SANITIZER STREQUAL "thread")
    set_property(TARGET quillfen_juce PROPERTY JOB_POOL_COMPILE juce_pool)
else()
    set_property(TARGET quillfen_juce PROPERTY JOB_POOL_COMPILE juce_pool_release)
endif()
