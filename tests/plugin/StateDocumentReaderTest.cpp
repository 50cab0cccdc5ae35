// The reader of saved state documents: what it keeps of a document, what it refuses, and that
// no shape of document (deep, wide, large, broken) gets past its bounds.

#include "StateDocumentReader.h"

#include <gtest/gtest.h>

namespace
{
using Outcome = StateDocumentReader::Outcome;

// An entry gives the parent, the element and the attributes kept on it; the empty parent marks the
// root. Position counts as well as name: an Item directly inside another Item is dropped, because
// Item is known only under List.
const std::vector<StateDocumentReader::KnownElement> known {
    { {}, "Root", { "version", "path" } },
    { "Root", "List", {} },
    { "List", "Item", { "id", "value" } },
};

// At most 4096 bytes and 8 levels of elements, the root being the first level. The rows on either
// side of the depth bound depend on these numbers.
constexpr StateDocumentReader::Limits limits { 4096, 8 };

StateDocumentReader::Result readText (const std::string& text, StateDocumentReader::Limits bounds = limits)
{
    // The length is passed along with the pointer, so a NUL inside the text reaches the reader
    // instead of ending the document early.
    return StateDocumentReader::read (text.data(), text.size(), known, bounds);
}

/** The kept document written back as one line of XML, for comparing. */
std::string kept (const StateDocumentReader::Result& result)
{
    // A document can be read and still leave nothing to keep, as with a foreign root, so the
    // missing document gets a text of its own to compare.
    if (result.document == nullptr)
        return "(none)";
    return result.document->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString();
}

std::string nested (const std::string& tag, int depth)
{
    // Opens the tag depth times and then closes it as often: nested ("x", 2) gives <x><x></x></x>.
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<" + tag + ">";
    for (int i = 0; i < depth; ++i)
        text += "</" + tag + ">";
    return text;
}

struct DocumentRow
{
    const char* name;
    std::string text;
    Outcome outcome;
    std::string keptDocument; // when read
};

class StateDocumentReading : public testing::TestWithParam<DocumentRow>
{
};
} // namespace

TEST_P (StateDocumentReading, KeepsOnlyWhatItKnowsAndRefusesWhatIsBroken)
{
    const auto& row = GetParam();
    const auto result = readText (row.text);
    EXPECT_EQ (result.outcome, row.outcome);
    // Only a document that was read is compared with the kept text. For the other outcomes no
    // partial document may be left behind, and the row's keptDocument is not looked at.
    if (row.outcome == Outcome::read)
        EXPECT_EQ (kept (result), row.keptDocument);
    else
        EXPECT_EQ (result.document, nullptr);
}

// For the depth rows, Root is level 1, so seven nested x end at level 8 and pass, while eight
// reach level 9. In the empty-element row y stands at level 8 and z at level 9, so an element
// without an end tag counts as well. The foreign elements are dropped from the result, yet they
// still count towards the depth.
INSTANTIATE_TEST_SUITE_P (
    Documents, StateDocumentReading,
    testing::Values (
        DocumentRow { "AsJuceWritesIt", R"(<?xml version="1.0" encoding="UTF-8"?>)"
                                        R"(<Root version="1" path="/a"><List><Item id="x" value="0.5"/></List></Root>)",
                      Outcome::read, R"(<Root version="1" path="/a"><List><Item id="x" value="0.5"/></List></Root>)" },
        DocumentRow { "HandEdited", "\xef\xbb\xbf<!-- saved -->\n<Root  version = '1'\n path=\"/a\" >\n <List>\n"
                                    "  <?note?><!-- one --><![CDATA[ <Item id='no'/> ]]>text <Item id='y'></Item>\n </List>\n</Root >\n<!-- end -->\n",
                      Outcome::read, R"(<Root version="1" path="/a"><List><Item id="y"/></List></Root>)" },
        DocumentRow { "ForeignElementsAndAttributes", R"(<Root version="1" extra="x"><Other><List><Item id="hidden"/></List></Other>)"
                                                      R"(<List size="9"><Item id="x" colour="red"><Item id="inner"/></Item><Junk/></List></Root>)",
                      Outcome::read, R"(<Root version="1"><List><Item id="x"/></List></Root>)" },
        DocumentRow { "ForeignRoot", R"(<Other version="1"><List/></Other>)", Outcome::read, "(none)" },
        DocumentRow { "References", R"(<Root path="a&amp;b &lt;&gt; &quot;&apos; &#233;&#x1F941;&#9;"/>)", Outcome::read,
                      "<Root path=\"a&amp;b &lt;&gt; &quot;' &#233;&#129345;&#9;\"/>" }, // as JUCE writes them
        DocumentRow { "AtTheDepthBound", "<Root>" + nested ("x", 7) + "</Root>", Outcome::read, "<Root/>" },
        DocumentRow { "BeyondTheDepthBound", "<Root>" + nested ("x", 8) + "</Root>", Outcome::tooDeep, "" },
        DocumentRow { "EmptyElementBeyondTheDepthBound", "<Root><x><x><x><x><x><x><y><z/></y></x></x></x></x></x></x></Root>", Outcome::tooDeep, "" },
        DocumentRow { "BeyondTheSizeBound", "<Root path=\"" + std::string (4096, 'a') + "\"/>", Outcome::tooLarge, "" },
        DocumentRow { "Empty", "", Outcome::malformed, "" },
        DocumentRow { "NotXml", "VorluneState", Outcome::malformed, "" },
        DocumentRow { "Unclosed", "<Root><List>", Outcome::malformed, "" },
        DocumentRow { "WrongEndTag", "<Root><List></Lost></Root>", Outcome::malformed, "" },
        DocumentRow { "TrailingText", "<Root/>junk", Outcome::malformed, "" },
        DocumentRow { "TwoRoots", "<Root/><Root/>", Outcome::malformed, "" },
        DocumentRow { "DocumentType", "<!DOCTYPE Root [<!ENTITY a \"aaaa\">]><Root path=\"&a;\"/>", Outcome::malformed, "" },
        DocumentRow { "UnknownEntity", "<Root path=\"&a;\"/>", Outcome::malformed, "" },
        DocumentRow { "ReferenceToNul", "<Root path=\"&#0;\"/>", Outcome::malformed, "" },
        DocumentRow { "ReferenceToSurrogate", "<Root path=\"&#xD800;\"/>", Outcome::malformed, "" },
        DocumentRow { "LessThanInAValue", "<Root path=\"<\"/>", Outcome::malformed, "" },
        DocumentRow { "UnquotedValue", "<Root path=a/>", Outcome::malformed, "" },
        DocumentRow { "AttributesRunTogether", "<Root version=\"1\"path=\"a\"/>", Outcome::malformed, "" },
        DocumentRow { "KnownAttributeTwice", "<Root path=\"a\" path=\"b\"/>", Outcome::malformed, "" },
        DocumentRow { "UnterminatedComment", "<Root><!-- </Root>", Outcome::malformed, "" },
        DocumentRow { "NotUtf8", "<Root path=\"\xff\"/>", Outcome::malformed, "" },
        DocumentRow { "OverlongUtf8", "<Root path=\"\xc0\xaf\"/>", Outcome::malformed, "" },
        DocumentRow { "Nul", std::string ("<Root path=\"a\0b\"/>", 19), Outcome::malformed, "" }),
    [] (const testing::TestParamInfo<DocumentRow>& info)
    { return std::string (info.param.name); });

// The shapes that stalled or crashed a recursive, tree-building reader: a document nested far
// beyond the bound ends at the bound, whatever its size; one with a great many elements is read
// in one pass, keeping the known ones in order.
TEST (StateDocumentReader, DeepAndWideDocumentsAreReadInOnePass)
{
    // The size bound is raised so that it cannot be the reason for an outcome. The deepest text
    // takes 13 bytes a level, about 1.3 MB for 100000 levels, and the wide one stays under 5 MB,
    // both well below 8 MB.
    const StateDocumentReader::Limits large { 8 * 1024 * 1024, 32 };
    // These depths are all far over 32, so the outcome must be the same for each; a reader that
    // recursed once per level could run out of stack on the larger ones.
    for (const int depth : { 1000, 30000, 100000 })
        EXPECT_EQ (readText (nested ("Root", depth), large).outcome, Outcome::tooDeep) << depth;

    std::string wide = "<Root><List>";
    // A foreign element with a child of its own follows each Item, so the reader has to skip a
    // subtree and find its place again 100000 times.
    for (int i = 0; i < 100000; ++i)
        wide += "<Item id=\"" + std::to_string (i) + "\"/><Foreign a=\"b\"><x/></Foreign>";
    wide += "</List></Root>";
    const auto result = readText (wide, large);
    ASSERT_EQ (result.outcome, Outcome::read);
    const auto* list = result.document->getChildByName ("List");
    ASSERT_NE (list, nullptr);
    // The count must hold before the last child is fetched, as getChildElement gives null for an
    // index that does not exist. The first and last ids then show that the order was kept.
    ASSERT_EQ (list->getNumChildElements(), 100000);
    EXPECT_EQ (list->getChildElement (0)->getStringAttribute ("id"), "0");
    EXPECT_EQ (list->getChildElement (99999)->getStringAttribute ("id"), "99999");
}

// Whatever JUCE writes, the reader reads back to the same values: any character in a value.
TEST (StateDocumentReader, ReadsBackEveryValueJuceWrites)
{
    juce::String awkward;
    // Starts at 1 because a NUL would end the string, and runs to 0x2FF. That takes in control
    // characters, tabs and line breaks, which survive in an attribute only if they are written as
    // references.
    for (juce::juce_wchar c = 1; c < 0x300; ++c)
        awkward += juce::String::charToString (c);
    // Adds a character of four UTF-8 bytes, one of two, and the quotes, ampersand and angle
    // brackets that have to be escaped inside a value.
    awkward += juce::String::fromUTF8 ("\xf0\x9f\xa5\x81 /home/m\xc3\xa9/\"Samples\" & <more>");

    juce::XmlElement root ("Root");
    root.setAttribute ("path", awkward);
    root.setAttribute ("version", 1);
    // The header is left in here, unlike in kept, so the XML declaration is read too.
    const auto text = root.toString (juce::XmlElement::TextFormat().singleLine()).toStdString();

    // A character written as a reference such as &#767; takes six bytes, so this text gets more
    // room than the 4096 bytes of the table's rows.
    const auto result = readText (text, { 1024 * 1024, 8 });
    ASSERT_EQ (result.outcome, Outcome::read);
    EXPECT_EQ (result.document->getStringAttribute ("path"), awkward);
    EXPECT_EQ (result.document->getIntAttribute ("version"), 1);
}
