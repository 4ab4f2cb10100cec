# ThreadSanitizer applies to everything, JUCE included: a race is only seen
# when both sides of it are instrumented, and JUCE's lock-free FIFO and
# threads carry our data between threads. Its build carries line tables only
# (-g1): enough for a report's stack to name files and lines, and far quicker
# to compile and link than full debug information.
#
# AddressSanitizer with UndefinedBehaviorSanitizer instruments our code (the
# core, the plug-in's own sources and the tests, through brevora_instrument)
# and links the sanitizers' run-time, whose allocator and string and memory
# functions then check every heap access, JUCE's included. JUCE's modules are
# compiled exactly as in the plain build, so the compiler cache gives them to
# this build at no cost.
set(BREVORA_SANITIZER_COMPILE_OPTIONS "")
if(BREVORA_SANITIZER STREQUAL "thread")
    set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(BREVORA_SANITIZER STREQUAL "address")
    set(BREVORA_SANITIZER_COMPILE_OPTIONS -fsanitize=address,undefined -fno-sanitize-recover=undefined
                                          -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(NOT BREVORA_SANITIZER STREQUAL "")
    message(FATAL_ERROR "BREVORA_SANITIZER must be empty, 'thread' or 'address'")
endif()

# brevora_instrument(<target>): our own code in the target gets the
# sanitizers' checks where they are given per target (AddressSanitizer).
function(brevora_instrument target)
    if(BREVORA_SANITIZER_COMPILE_OPTIONS)
        target_compile_options(${target} PRIVATE ${BREVORA_SANITIZER_COMPILE_OPTIONS})
    endif()
endfunction()

# brevora_instrument_sources(<source>...): the same for single sources of a
# target that also compiles JUCE's modules.
function(brevora_instrument_sources)
    if(BREVORA_SANITIZER_COMPILE_OPTIONS)
        set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS ${BREVORA_SANITIZER_COMPILE_OPTIONS})
    endif()
endfunction()
