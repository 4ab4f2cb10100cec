# JUCE 8: a checkout given in BREVORA_JUCE_DIR, or Debian's source package that
# scripts/setup.sh unpacks into third_party/juce.
if(BREVORA_JUCE_DIR)
    set(brevora_juce_source "${BREVORA_JUCE_DIR}")
else()
    set(brevora_juce_source "${CMAKE_SOURCE_DIR}/third_party/juce")
endif()

if(NOT EXISTS "${brevora_juce_source}/CMakeLists.txt")
    message(FATAL_ERROR "JUCE not found at ${brevora_juce_source}. Run scripts/setup.sh or pass -DBREVORA_JUCE_DIR=<JUCE 8 checkout>.")
endif()

# The version lives in juce_core's standard header.
file(STRINGS "${brevora_juce_source}/modules/juce_core/system/juce_StandardHeader.h" brevora_juce_version_lines
     REGEX "#define JUCE_(MAJOR|MINOR|BUILDNUMBER)_VERSION")
string(REGEX MATCH "JUCE_MAJOR_VERSION +([0-9]+)" _ "${brevora_juce_version_lines}")
set(brevora_juce_major "${CMAKE_MATCH_1}")
string(REGEX MATCH "JUCE_MINOR_VERSION +([0-9]+)" _ "${brevora_juce_version_lines}")
set(brevora_juce_minor "${CMAKE_MATCH_1}")
string(REGEX MATCH "JUCE_BUILDNUMBER +([0-9]+)" _ "${brevora_juce_version_lines}")

if(NOT brevora_juce_major STREQUAL "8")
    message(FATAL_ERROR "Brevora Generator needs JUCE 8; found JUCE '${brevora_juce_major}.${brevora_juce_minor}' at ${brevora_juce_source}")
endif()
message(STATUS "Brevora Generator: JUCE ${brevora_juce_major}.${brevora_juce_minor} from ${brevora_juce_source}")

# JUCE's LV2 wrapper reads a host's position only from time:beat; Ardour gives
# time:bar and time:barBeat instead. cmake/patches/juce-lv2-bar-beat-position.patch
# (applied by scripts/setup.sh) makes it read those too.
file(STRINGS "${brevora_juce_source}/modules/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp" brevora_lv2_bar_beat
     REGEX "LV2_TIME__barBeat")
if(NOT brevora_lv2_bar_beat)
    message(FATAL_ERROR "The JUCE at ${brevora_juce_source} lacks the LV2 position patch. Apply it with:\n"
                        "  patch -p1 -d '${brevora_juce_source}' < '${CMAKE_CURRENT_LIST_DIR}/patches/juce-lv2-bar-beat-position.patch'")
endif()

add_subdirectory("${brevora_juce_source}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
