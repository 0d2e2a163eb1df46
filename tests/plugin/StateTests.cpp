// Saving and restoring the parameter state through the host's own state calls.

#include "ExpectedParameters.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using namespace quillowtest;

using Values = std::array<float, expectedParameters.size()>;

// Reads every engine parameter in expectedParameters' order, the index order the host lists them
// in, leaving out the trailing bypass.
Values readValues (juce::AudioPluginInstance& instance)
{
    Values values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = parameterValue (instance, static_cast<int> (i));
    return values;
}

// A setting far from the defaults for every parameter, so that any restore shows.
Values distinctValues()
{
    Values values {};
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto& p = expectedParameters[i];
        // Booleans go to 1; any other parameter goes to min plus 70% of its range, rounded to a
        // whole number of steps. For example, a 0..1 range with a 0.01 step gives round(70) * 0.01
        // = 0.7.
        values[i] = p.isBool ? 1.0f : p.min + std::round ((p.max - p.min) * 0.7f / p.step) * p.step;
    }
    return values;
}

void applyValues (juce::AudioPluginInstance& instance, const Values& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        setParameterValue (instance, static_cast<int> (i), values[i]);
}

void expectValues (const Values& actual, const Values& expected)
{
    // The tolerance is in the parameter's own units, and each failure names the parameter's id.
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1.0e-4f) << expectedParameters[i].id;
}

Values defaults()
{
    Values values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = expectedParameters[i].defaultValue;
    return values;
}

juce::String blobText (const juce::MemoryBlock& blob)
{
    // Skips the 8-byte header (4-byte magic, 4-byte length) and drops the terminating zero, so a
    // 100-byte blob yields 91 bytes of XML text.
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8,
                                   static_cast<int> (blob.getSize()) - 9);
}

// Host index of the BPM parameter, the one whose id is bpmId.
constexpr auto bpmIndex = 0;

TEST (State, FreshBlobLayout)
{
    const auto instance = loadPlugin();
    const auto blob = withoutPrivateTrailer (componentState (*instance));

    // More than 9 bytes guarantees at least one byte of text between the header and the
    // terminating zero.
    ASSERT_GT (blob.getSize(), 9u);
    const auto* bytes = static_cast<const unsigned char*> (blob.getData());
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The length field is little-endian and counts only the XML text, leaving out both the header
    // and the terminator.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = blobText (blob);
    // The document is on one line: the declaration, a single blank, then the root, with no line
    // breaks and no trailing blank.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Quillowmarsten>")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_FALSE (text.endsWithChar (' '));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Quillowmarsten");
    EXPECT_EQ (xml->getNumAttributes(), 0);
    ASSERT_EQ (xml->getNumChildElements(), 35);

    juce::StringArray ids;
    for (const auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getNumAttributes(), 2);
        const auto id = child->getStringAttribute ("id");
        const auto index = indexOfParameter (id.toStdString());
        ASSERT_GE (index, 0) << id;
        EXPECT_FLOAT_EQ (static_cast<float> (child->getDoubleAttribute ("value")),
                         expectedParameters[static_cast<size_t> (index)].defaultValue)
            << id;
        ids.add (id);
    }

    auto sorted = ids;
    sorted.sort (false);
    // Ids must already be in ascending, letter-case-sensitive order, as sort (false) would put
    // them.
    EXPECT_EQ (ids, sorted);
}

TEST (State, SaveChangeRestore)
{
    const auto instance = loadPlugin();
    // Everything is moved and saved, then reset to defaults (and checked), so the restore is the
    // only way the moved values can come back.
    applyValues (*instance, distinctValues());
    const auto saved = componentState (*instance);

    applyValues (*instance, defaults());
    expectValues (readValues (*instance), defaults());

    restoreComponentState (*instance, saved);
    expectValues (readValues (*instance), distinctValues());

    // A fresh instance takes the same state.
    const auto other = loadPlugin();
    // A second, fresh instance must take the same state, so nothing depends on the instance that
    // saved it.
    restoreComponentState (*other, saved);
    expectValues (readValues (*other), distinctValues());
}

TEST (State, BypassTravelsInTheTrailer)
{
    const auto instance = loadPlugin();
    // The bypass is not among the 35 parameters in the plug-in's blob, so it can only come back
    // through the trailer that componentState includes.
    instance->getBypassParameter()->setValueNotifyingHost (1.0f);
    const auto saved = componentState (*instance);

    const auto other = loadPlugin();
    restoreComponentState (*other, saved);
    EXPECT_EQ (other->getBypassParameter()->getValue(), 1.0f);
}

// A session saved by release 0.7.2 as built on JUCE 8.0.6: the component state of an instance
// with every parameter away from its default, bypassed by the host (fixtures/README.md).
Values valuesInTheSavedSession()
{
    return { 137.5f, 1.0f,   0.42f,  0.0f,  1.0f, 0.25f, 0.66f, 0.35f, 1.0f, 0.15f, 0.512f, 0.05f,
             1.0f,   0.273f, 0.864f, 1.0f,  1.0f, 0.11f, 1.0f,  0.22f, 1.0f, 0.33f, 1.0f,   0.44f,
             1.0f,   0.55f,  1.0f,   0.66f, 1.0f, 0.77f, 1.0f,  0.88f, 1.0f, 0.99f, 1.0f };
}

TEST (State, SessionSavedByAnEarlierBuildLoadsWholeAndIsWrittenBackUnchanged)
{
    juce::MemoryBlock saved;
    ASSERT_TRUE (
        juce::File (QUILLOW_TEST_FIXTURES).getChildFile ("component-state-juce-8.0.6.bin").loadFileAsData (saved));

    const auto expected = valuesInTheSavedSession();
    // A fixture value equal to its default could not prove that this value was restored.
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NE (expected[i], expectedParameters[i].defaultValue)
            << "the fixture must move " << expectedParameters[i].id;

    const auto instance = loadPlugin();
    restoreComponentState (*instance, saved);
    expectValues (readValues (*instance), expected);
    EXPECT_EQ (instance->getBypassParameter()->getValue(), 1.0f);

    // Saved again, the session is the same bytes: the plug-in's blob and the bypass trailer.
    const auto written = componentState (*instance);
    // The texts are compared first so a mismatch shows where it is; the byte comparison then also
    // covers the bypass trailer.
    EXPECT_EQ (blobText (withoutPrivateTrailer (written)), blobText (withoutPrivateTrailer (saved)));
    EXPECT_TRUE (written == saved) << "written " << written.getSize() << " bytes, saved " << saved.getSize();
}

juce::String document (const juce::String& root, const juce::String& children)
{
    // Produces the same one-line form the plug-in writes, with a single blank between the
    // declaration and the root.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + ">" + children + "</" + root + ">";
}

juce::String param (const juce::String& id, const juce::String& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

const juce::String bpmId { "/Quillowmarsten/Global/BPM" };

// Overwrites the length field at bytes 4..7 in little-endian on any host and keeps everything
// else, so the field can disagree with the text actually present.
juce::MemoryBlock withLength (juce::MemoryBlock blob, juce::uint32 length)
{
    auto* bytes = static_cast<char*> (blob.getData());
    const auto le = juce::ByteOrder::swapIfBigEndian (length);
    std::memcpy (bytes + 4, &le, 4);
    return blob;
}

TEST (State, MalformedAndForeignBlobs)
{
    const auto valid = makeBlob (document ("Quillowmarsten", param (bpmId, "150")));
    const auto text = document ("Quillowmarsten", param (bpmId, "150"));

    auto wrongMagic = valid;
    static_cast<char*> (wrongMagic.getData())[0] = 'W';

    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
        std::optional<float> bpm;
    };
    // Each case starts from distinctValues; a rejected blob must leave every value as it was, and
    // an accepted one changes only BPM. A length with the top bit set reads as negative and is
    // rejected. Values clamp to 60..300 and snap to the step. A missing value gives the default,
    // "nan" rejects the blob, and a short length parses only that prefix, hiding the trailing
    // garbage.
    const Case cases[] {
        { "control: a valid blob naming only BPM", valid, 150.0f },
        { "empty", {}, std::nullopt },
        { "exactly 8 bytes", juce::MemoryBlock (valid.getData(), 8), std::nullopt },
        { "zero length field", withLength (valid, 0), std::nullopt },
        { "length with the top bit set", withLength (valid, 0x80000010u), std::nullopt },
        { "wrong magic", wrongMagic, std::nullopt },
        { "length beyond the data cuts the XML short",
          withLength (juce::MemoryBlock (valid.getData(), valid.getSize() - 20),
                      static_cast<juce::uint32> (valid.getSize())),
          std::nullopt },
        { "XML that does not parse", makeBlob ("<Quillowmarsten><PARAM id=\"x\" </Quillowmarsten>"), std::nullopt },
        { "foreign root", makeBlob (document ("Quillowmarstem", param (bpmId, "150"))), std::nullopt },
        { "root with a prefix", makeBlob (document ("xQuillowmarsten", param (bpmId, "150"))), std::nullopt },
        { "BPM of 1000 arrives at the maximum", makeBlob (document ("Quillowmarsten", param (bpmId, "1000"))), 300.0f },
        { "BPM below the range arrives at the minimum", makeBlob (document ("Quillowmarsten", param (bpmId, "-5"))),
          60.0f },
        { "BPM between steps snaps to the step", makeBlob (document ("Quillowmarsten", param (bpmId, "133.33"))),
          133.3f },
        { "PARAM without value sets the default",
          makeBlob (document ("Quillowmarsten", "<PARAM id=\"" + bpmId + "\"/>")), 120.0f },
        { "a value that reads as NaN is malformed", makeBlob (document ("Quillowmarsten", param (bpmId, "nan"))),
          std::nullopt },
        { "stored length shorter than the text: the parsing prefix applies",
          withLength (makeBlob (text + "<trailing garbage"), static_cast<juce::uint32> (text.getNumBytesAsUTF8())),
          150.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto instance = loadPlugin();
        const auto before = distinctValues();
        applyValues (*instance, before);

        restoreComponentState (*instance, c.blob);

        auto expected = before;
        if (c.bpm.has_value())
            expected[bpmIndex] = *c.bpm;
        expectValues (readValues (*instance), expected);
    }
}

TEST (State, RootInOtherLetterCaseIsAppliedAndKept)
{
    const auto instance = loadPlugin();
    // The root is matched without regard to letter case, and the spelling from the restored
    // document is the one saved back.
    restoreComponentState (*instance, makeBlob (document ("QUILLOWMARSTEN", param (bpmId, "150"))));
    EXPECT_NEAR (parameterValue (*instance, bpmIndex), 150.0f, 1.0e-4f);

    const auto text = blobText (withoutPrivateTrailer (componentState (*instance)));
    EXPECT_TRUE (text.contains ("<QUILLOWMARSTEN>")) << text;
}

TEST (State, UnknownIdsHaveNoEffectAndAreKept)
{
    const auto instance = loadPlugin();
    // An unknown id changes nothing but survives a save; the saved document lists the restored
    // children in their order, then the 34 parameters it lacked, 36 in all.
    const auto children = param ("/Quillowmarsten/Global/Nothing", "0.5") + param (bpmId, "150");
    restoreComponentState (*instance, makeBlob (document ("Quillowmarsten", children)));

    auto expected = defaults();
    expected[bpmIndex] = 150.0f;
    expectValues (readValues (*instance), expected);

    const auto xml = juce::parseXML (blobText (withoutPrivateTrailer (componentState (*instance))));
    ASSERT_NE (xml, nullptr);
    EXPECT_NE (xml->getChildByAttribute ("id", "/Quillowmarsten/Global/Nothing"), nullptr);
    // The restored document's order, then the parameters it lacked.
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("id"), "/Quillowmarsten/Global/Nothing");
    EXPECT_EQ (xml->getChildElement (1)->getStringAttribute ("id"), bpmId);
    EXPECT_EQ (xml->getNumChildElements(), 36);
}

// Decides, by the blob format's own rules, whether a blob carries a document with this
// plug-in's root element.
bool decodesToOwnState (const juce::MemoryBlock& blob)
{
    const auto size = blob.getSize();
    const auto* bytes = static_cast<const char*> (blob.getData());

    if (size <= 8 || std::memcmp (bytes, "VC2!", 4) != 0)
        return false;

    // Read as a signed value, so a length with the top bit set is negative and rejected, as in the
    // malformed-blob case.
    const auto length = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (length <= 0)
        return false;

    // Parses at most what follows the header: a 50-byte blob claiming 100 bytes yields 42 bytes of
    // text.
    const auto available = std::min (size - 8, static_cast<size_t> (length));
    const auto text = juce::String::fromUTF8 (bytes + 8, static_cast<int> (available));
    const auto xml = juce::parseXML (text);
    return xml != nullptr && xml->getTagName().equalsIgnoreCase ("Quillowmarsten");
}

TEST (State, RandomlyCorruptedBlobsNeverCrashOrLeaveBadValues)
{
    const auto source = loadPlugin();
    applyValues (*source, defaults());
    const auto fullState = componentState (*source);
    const auto ownBlob = withoutPrivateTrailer (fullState);

    // A fixed seed makes every run apply the same corruptions.
    std::mt19937 random (20240611);
    const auto target = loadPlugin();
    const auto before = distinctValues();
    int ignored = 0, applied = 0;

    for (int round = 0; round < 3000; ++round)
    {
        // Most rounds corrupt the plug-in's own blob; some corrupt the whole component state,
        // framework trailer included, as a damaged project file would.
        const bool wholeState = round % 4 == 3;
        // Every fourth round (round % 4 == 3) corrupts the whole component state instead of the
        // plug-in's blob.
        auto blob = wholeState ? fullState : ownBlob;
        auto* bytes = static_cast<unsigned char*> (blob.getData());
        const auto size = blob.getSize();

        switch (random() % 4)
        {
        case 0: // flip a few bits
            for (auto n = 1 + random() % 4; n > 0; --n)
                bytes[random() % size] ^= static_cast<unsigned char> (1u << (random() % 8));
            break;
        case 1: // overwrite a few bytes with anything
            for (auto n = 1 + random() % 8; n > 0; --n)
                bytes[random() % size] = static_cast<unsigned char> (random());
            break;
        case 2: // cut short
            // random() % size can be 0, so an empty blob is also tried.
            blob.setSize (random() % size);
            break;
        default: // scramble the header
            bytes[random() % 8] = static_cast<unsigned char> (random());
            break;
        }

        // Each round starts from the same values, so a change can only come from this round's
        // blob.
        applyValues (*target, before);
        restoreComponentState (*target, blob);
        const auto after = readValues (*target);

        const auto ownPart = wholeState ? withoutPrivateTrailer (blob) : blob;
        // A blob the oracle rejects must leave every value exactly as it was; a decodable one may
        // legitimately change values, since a flipped bit can alter a number, so it only has to
        // leave them finite and within each parameter's range.
        if (!decodesToOwnState (ownPart))
        {
            ++ignored;
            for (size_t i = 0; i < after.size(); ++i)
                ASSERT_NEAR (after[i], before[i], 1.0e-4f) << "round " << round << ": " << expectedParameters[i].id;
        }
        else
        {
            ++applied;
            for (size_t i = 0; i < after.size(); ++i)
            {
                const auto& p = expectedParameters[i];
                ASSERT_TRUE (std::isfinite (after[i])) << "round " << round;
                ASSERT_GE (after[i], p.min - 1.0e-4f) << "round " << round;
                ASSERT_LE (after[i], p.max + 1.0e-4f) << "round " << round;
            }
        }
    }

    std::cout << "corrupted blobs ignored: " << ignored << ", still decodable: " << applied << "\n";
    // More than 1000 of the 3000 rounds must be ignored, so the rejection path is exercised and
    // not just the range check.
    EXPECT_GT (ignored, 1000);

    // The instance still saves and restores normally afterwards.
    restoreComponentState (*target, fullState);
    expectValues (readValues (*target), defaults());
}
} // namespace
