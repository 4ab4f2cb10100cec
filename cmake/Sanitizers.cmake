# Sanitizer builds apply to everything, JUCE included, so that the checks see
# every access the tests make. They carry line tables only (-g1): enough for
# a report's stack to name files and lines, and far quicker to compile and
# link than full debug information. AddressSanitizer's build is the largest
# and its tests the shortest, so it is optimised less (-O1, as its authors
# advise); ThreadSanitizer's tests run longest and keep -O2.
if(BREVORA_SANITIZER STREQUAL "thread")
    set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(BREVORA_SANITIZER STREQUAL "address")
    set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(NOT BREVORA_SANITIZER STREQUAL "")
    message(FATAL_ERROR "BREVORA_SANITIZER must be empty, 'thread' or 'address'")
endif()
