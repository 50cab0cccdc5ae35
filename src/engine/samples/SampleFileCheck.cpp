/*
 * Picks one of three header checks by the file's name, runs it at construction and copies out its
 * verdict and reason; createReader then hands out a reader for a readable verdict alone. The check
 * sits in a variant, so its verdict, reason and stream are fetched through std::visit. The
 * signature is looked at only once a check has said the file is not of its format, and what it
 * shows can change the reason, not the verdict or the format.
 */
#include "SampleFileCheck.h"

#include "engine/samples/FileOnDisk.h"

namespace
{
using SampleFileFormat::Format;

std::variant<WavFileCheck, FlacFileCheck, AiffFileCheck> checkAs (Format format, const juce::File& file)
{
    switch (format)
    {
        case Format::flac:
            return FlacFileCheck (file);
        case Format::aiff:
            return AiffFileCheck (file);
        case Format::wav:
            break;
    }
    return WavFileCheck (file);
}

/** When a file is not of the format its name gives but carries another's signature: what it
    holds, and the names that would read it. Empty otherwise. */
juce::String misnamedReason (const juce::File& file, Format named)
{
    // Tested before opening, because opening something like a named pipe for reading can block
    // until a writer appears.
    if (!FileOnDisk::isRegularFile (file))
        return {};

    juce::FileInputStream in (file);
    char first[SampleFileFormat::signatureBytes] = {};
    if (!in.openedOk())
        return {};

    const auto held = SampleFileFormat::ofContent (first, (size_t) in.read (first, (int) sizeof (first)));
    if (!held.has_value() || *held == named)
        return {};

    return "holds " + SampleFileFormat::nameOf (*held) + " data, not " + SampleFileFormat::nameOf (named) + ": only a name ending in " + SampleFileFormat::extensionsOf (*held).joinIntoString (" or ") + " is read as " + SampleFileFormat::nameOf (*held);
}
} // namespace

// The check is built from the format, so format must stay declared before check in the class:
// members are initialised in declaration order.
SampleFileCheck::SampleFileCheck (const juce::File& fileToCheck)
    : file (fileToCheck)
    , format (SampleFileFormat::ofFileName (fileToCheck.getFileName().toStdString()).value_or (Format::wav))
    , check (checkAs (format, fileToCheck))
{
    std::visit ([this] (const auto& c)
                {
                    verdict = c.getVerdict();
                    reason = c.getReason(); },
                check);

    if (verdict == CheckVerdict::notOfItsFormat)
        if (const auto misnamed = misnamedReason (file, format); misnamed.isNotEmpty())
            reason = misnamed;
}

std::unique_ptr<juce::AudioFormatReader> SampleFileCheck::createReader (juce::AudioFormatManager& formats) const
{
    if (verdict != CheckVerdict::readable)
        return {};

    // Taking element 0 relies on each format having at least one row in the extension table.
    auto* readerFormat = formats.findFormatForFileExtension (SampleFileFormat::extensionsOf (format)[0]);
    if (readerFormat == nullptr)
        return {};

    auto stream = std::visit ([] (const auto& c)
                              { return c.createReaderStream(); },
                              check);
    if (stream == nullptr)
        return {};

    // The reader owns the stream once it accepts it; otherwise it is deleted here.
    return std::unique_ptr<juce::AudioFormatReader> (readerFormat->createReaderFor (stream.release(), true));
}
