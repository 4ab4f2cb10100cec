# brevora-score, the command-line converter. It compiles the window-free score
# code and the arrangement's MIDI reader with JUCE's core and MIDI modules
# only, so it builds quickly and runs without a display.
juce_add_console_app(brevora-score PRODUCT_NAME "brevora-score")
target_sources(brevora-score PRIVATE
    ${brevora_score_core_sources}
    "${CMAKE_CURRENT_LIST_DIR}/ScoreCommand.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/BrevoraScoreMain.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../midifiles/MidiClipReader.cpp")
target_include_directories(brevora-score PRIVATE "${CMAKE_CURRENT_LIST_DIR}/..")
target_compile_definitions(brevora-score PRIVATE JUCE_WEB_BROWSER=0 JUCE_USE_CURL=0 JUCE_STANDALONE_APPLICATION=1)
target_link_libraries(brevora-score PRIVATE
    juce::juce_core
    juce::juce_audio_basics
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags)
