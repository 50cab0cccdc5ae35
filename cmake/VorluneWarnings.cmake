# Our own code compiles warning-free; JUCE's headers come in as system headers and are exempt.
function(vorlune_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
