# The core: everything that needs no window (the arrangement model, the
# playback snapshot and router, the sounding notes, the state's reader and
# writer, MIDI file reading and writing, the score parser and writer). It is
# compiled against JUCE's core, events, data-structure and MIDI modules only.
#
# JUCE compiles a module's code into whichever target links the module, so
# the core library takes the modules' headers and settings but not their
# code: a program that links the core also links one copy of the modules,
# either the plug-in's own (which has them with its GUI modules) or
# brevora_core_juce below.
set(brevora_core_juce_modules juce_core juce_events juce_data_structures juce_audio_basics)
get_filename_component(brevora_source_dir "${CMAKE_CURRENT_LIST_DIR}/../source" ABSOLUTE)

find_package(EXPAT REQUIRED)

# JUCE settings every target shares, so that the core and the code it is
# linked with see the same JUCE.
if(NOT TARGET brevora_juce_settings)
    add_library(brevora_juce_settings INTERFACE)
    target_compile_definitions(brevora_juce_settings INTERFACE
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0)
endif()

# brevora_add_core(<target>): the core library. Its sources are every .cpp
# directly in source/engine, source/midifiles and source/score.
function(brevora_add_core target)
    file(GLOB sources CONFIGURE_DEPENDS
        "${brevora_source_dir}/engine/*.cpp"
        "${brevora_source_dir}/midifiles/*.cpp"
        "${brevora_source_dir}/score/*.cpp")
    add_library(${target} STATIC ${sources})
    # The plug-ins are shared libraries that export only their entry points.
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
    target_include_directories(${target} PUBLIC "${brevora_source_dir}")
    foreach(module IN LISTS brevora_core_juce_modules)
        target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:juce::${module},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
    target_link_libraries(${target}
        PUBLIC brevora_juce_settings EXPAT::EXPAT
        PRIVATE juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)
endfunction()

# brevora_add_core_juce(<target>): the core's JUCE modules compiled once, for
# the programs without a window (the converter, the core tests, the fuzzers).
function(brevora_add_core_juce target)
    add_library(${target} STATIC)
    list(TRANSFORM brevora_core_juce_modules PREPEND "juce::" OUTPUT_VARIABLE modules)
    target_link_libraries(${target} PRIVATE ${modules} juce::juce_recommended_config_flags PUBLIC brevora_juce_settings)
    target_compile_definitions(${target} PUBLIC JUCE_STANDALONE_APPLICATION=1)
    target_include_directories(${target} INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} INTERFACE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
endfunction()
