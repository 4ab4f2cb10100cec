# Compile through ccache when it is installed: JUCE's modules are large and
# every build configuration (plain, ThreadSanitizer, AddressSanitizer) reuses them.
find_program(BREVORA_CCACHE ccache)
if(BREVORA_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${BREVORA_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${BREVORA_CCACHE}")
endif()
