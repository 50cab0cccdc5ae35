# VORLUNE_SANITIZE=address (ASan + UBSan with leak checking) or thread (TSan): applied to every
# target of the build folder, JUCE included, so that instrumented and plain code never mix.
set(VORLUNE_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")
if(VORLUNE_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(VORLUNE_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT VORLUNE_SANITIZE STREQUAL "")
    message(FATAL_ERROR "VORLUNE_SANITIZE must be empty, address or thread")
endif()
