#include "Utf8Bytes.h"

namespace Utf8Bytes
{
std::size_t validSequenceLength (const unsigned char* b, std::size_t available) noexcept
{
    if (available == 0)
        return 0;

    const auto lead = b[0];
    if (lead < 0x80)
        return 1;

    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // the range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf)
    {
        length = 2;
    }
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        if (lead == 0xe0)
            low = 0xa0; // no overlong forms
        else if (lead == 0xed)
            high = 0x9f; // no surrogates
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        if (lead == 0xf0)
            low = 0x90; // no overlong forms
        else if (lead == 0xf4)
            high = 0x8f; // nothing above U+10FFFF
    }
    else
    {
        return 0; // a continuation byte, an overlong lead (C0, C1) or F5 to FF
    }

    if (available < length || b[1] < low || b[1] > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (b[i] < 0x80 || b[i] > 0xbf)
            return 0;
    return length;
}

bool isValid (const char* bytes, std::size_t numBytes) noexcept
{
    const auto* b = reinterpret_cast<const unsigned char*> (bytes);
    for (std::size_t i = 0; i < numBytes;)
    {
        const auto n = validSequenceLength (b + i, numBytes - i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}
} // namespace Utf8Bytes
