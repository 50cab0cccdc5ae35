#pragma once

/** What a sample file's header check found, whatever the file's format (WavFileCheck,
    FlacFileCheck, AiffFileCheck): whether a reader may see the file, and if not, why not. */
enum class CheckVerdict
{
    readable,       // safe to decode through the check's reader stream
    notOfItsFormat, // not a regular file, cannot be opened, or not a file of the format its name gives
    unsupported,    // a file of its format in an encoding the reader cannot decode
    badHeader,      // a header field is impossible, or lies about the file
    tooLong,        // more frames than an int can count (or than the reader can address)
    sparse,         // its data is mostly holes: claims far more than the disk holds
};
