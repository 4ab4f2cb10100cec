# The score code that needs no window (juce_core and juce_audio_basics only):
# the plug-in, the command-line converter and the fuzzers compile it.
set(brevora_score_core_sources
    "${CMAKE_CURRENT_LIST_DIR}/ScoreParser.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ScoreMidiWriter.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ScoreReport.cpp")
