# The processor as a plug-in with the Standalone format: the application of Quillfen.
# The JUCE modules come from quillfen_juce; only the wrapper's own sources compile here.
juce_add_plugin(Quillfen
    FORMATS Standalone
    PRODUCT_NAME "Quillfen"
    VERSION "${PROJECT_VERSION}"
    COMPANY_NAME "Kestovar"
    PLUGIN_MANUFACTURER_CODE Kstv
    PLUGIN_CODE Qlfn
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    MICROPHONE_PERMISSION_ENABLED TRUE)

target_sources(Quillfen PRIVATE
    "${PROJECT_SOURCE_DIR}/app/standalone/QuillfenPluginEntry.cpp"
    "${PROJECT_SOURCE_DIR}/app/standalone/QuillfenApplication.cpp"
    "${PROJECT_SOURCE_DIR}/app/standalone/StandaloneApp.cpp"
    "${PROJECT_SOURCE_DIR}/app/standalone/StandaloneHolder.cpp"
    "${PROJECT_SOURCE_DIR}/app/standalone/SessionWindow.cpp"
    "${PROJECT_SOURCE_DIR}/app/standalone/SeparateOutputPlayer.cpp"
    "${PROJECT_SOURCE_DIR}/app/standalone/X11EventPump.cpp")
# The application object is ours: both the shared code and the wrapper's standalone source
# must know, and nothing that merely links the shared code (the tests) needs to.
target_compile_definitions(Quillfen PRIVATE
    JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1
    QUILLFEN_VERSION_STRING="${PROJECT_VERSION}")
target_compile_definitions(Quillfen_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
target_link_libraries(Quillfen PRIVATE quillfen_gui_editor quillfen_app quillfen_processor quillfen_warnings)
