# Sanitizer builds apply to everything, JUCE included, so that the checks see
# every access the tests make.
if(BREVORA_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=thread)
elseif(BREVORA_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=address,undefined)
elseif(NOT BREVORA_SANITIZER STREQUAL "")
    message(FATAL_ERROR "BREVORA_SANITIZER must be empty, 'thread' or 'address'")
endif()
