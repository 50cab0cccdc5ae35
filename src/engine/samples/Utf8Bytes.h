#pragma once

#include <cstddef>
#include <string>

/** Names from the system (file and folder names, command-line arguments) are bytes, usually but
    not always UTF-8 text. juce::String takes an invalid byte together with the bytes after it, and
    some invalid bytes (a stray continuation byte, an overlong form) make it write past the end of
    the string it builds: bytes must be checked before they become a juce::String.

    The check is strict, by UTF-8's own rules: no stray or missing continuation bytes, no overlong
    forms, no surrogates, nothing above U+10FFFF. */
namespace Utf8Bytes
{
/** The length of the valid UTF-8 sequence starting at bytes[0] (at most available bytes long),
    or 0 when there is none. */
std::size_t validSequenceLength (const unsigned char* bytes, std::size_t available) noexcept;

/** True when all the bytes are valid UTF-8. */
bool isValid (const char* bytes, std::size_t numBytes) noexcept;
inline bool isValid (const std::string& bytes) noexcept
{
    return isValid (bytes.data(), bytes.size());
}
} // namespace Utf8Bytes
