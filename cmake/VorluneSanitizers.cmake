# VORLUNE_SANITIZE=address (ASan + UBSan with leak checking) or thread (TSan): applied to every
# target of the build folder, JUCE included, so that instrumented and plain code never mix.
#
# VORLUNE_FUZZ=ON (clang only) also compiles everything with libFuzzer's coverage hooks
# (-fsanitize=fuzzer-no-link) and builds the fuzz targets in tests/fuzz, which link libFuzzer
# itself. The other executables of such a folder run as usual: the sanitizer runtime supplies
# the hooks' defaults, so the whole test suite and the fuzzers share one JUCE build.
set(VORLUNE_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")
option(VORLUNE_FUZZ "Build the libFuzzer targets (clang; everything gets coverage hooks)" OFF)

if(VORLUNE_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)

    # Two checks are left out for JUCE alone; our own code keeps every check:
    # - shift-base: JUCE shifts negative values left (juce::MidiFile::setSmpteTimeFormat, for
    #   one), which C++17 leaves undefined and C++20 defines as every compiler does it;
    # - function: the LV2 libraries JUCE hosts plugins with (serd, sord), C code compiled as C++
    #   there, call their callbacks through pointers to compatible but differently typed
    #   functions, as C allows in practice.
    # Deferred: the JUCE target is made later.
    function(vorlune_exempt_juce_from_two_checks)
        if(TARGET vorlune_juce)
            target_compile_options(vorlune_juce PRIVATE -fno-sanitize=shift-base,function)
        endif()
    endfunction()
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL vorlune_exempt_juce_from_two_checks)
elseif(VORLUNE_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT VORLUNE_SANITIZE STREQUAL "")
    message(FATAL_ERROR "VORLUNE_SANITIZE must be empty, address or thread")
endif()

if(VORLUNE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "VORLUNE_FUZZ needs clang (configure with CC=clang CXX=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
