// What a host reads from the module's exported factory: vendor record, class entries, class IDs.

#include "PlainVst3Host.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

namespace
{
using namespace Steinberg;

// The class IDs as the Windows (COM-compatible) byte order lists them.
constexpr std::array<std::uint8_t, 16> componentIdWindows { 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA,
                                                            0x54, 0x73, 0x61, 0x77, 0x51, 0x6D, 0x72, 0x73 };
// This differs from the component ID only in bytes 4 to 7. The first four bytes and the last eight
// are shared.
constexpr std::array<std::uint8_t, 16> controllerIdWindows { 0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB,
                                                             0x54, 0x73, 0x61, 0x77, 0x51, 0x6D, 0x72, 0x73 };

using Words = std::array<std::uint32_t, 4>;

// The first byte is least significant. For example, the bytes 01 02 03 04 give 0x04030201.
std::uint32_t littleEndian (const std::uint8_t* b)
{
    return std::uint32_t (b[0]) | std::uint32_t (b[1]) << 8 | std::uint32_t (b[2]) << 16 | std::uint32_t (b[3]) << 24;
}

// The first byte is most significant. For example, the bytes 01 02 03 04 give 0x01020304.
std::uint32_t bigEndian (const std::uint8_t* b)
{
    return std::uint32_t (b[0]) << 24 | std::uint32_t (b[1]) << 16 | std::uint32_t (b[2]) << 8 | std::uint32_t (b[3]);
}

// COM layout: first word little-endian; second word as its upper then its lower 16 bits, each
// little-endian; the last eight bytes in order.
Words wordsFromWindowsLayout (const std::array<std::uint8_t, 16>& b)
{
    // For example, if bytes 4 to 7 are 01 02 03 04, then upper is 0x0201, lower is 0x0403, and the
    // second word is 0x02010403.
    const auto upper = std::uint32_t (b[4]) | std::uint32_t (b[5]) << 8;
    const auto lower = std::uint32_t (b[6]) | std::uint32_t (b[7]) << 8;
    // Both layouts reduce to the same four words, so tests compare IDs independently of byte
    // order.
    return { littleEndian (b.data()), upper << 16 | lower, bigEndian (b.data() + 8), bigEndian (b.data() + 12) };
}

// The layout of the SDK without COM compatibility, as on Linux: each word big-endian.
Words wordsFromLinuxLayout (const TUID id)
{
    // The bytes are viewed as unsigned, so a byte such as 0xAB in a signed char does not
    // sign-extend and fill the upper bits during the shifts.
    const auto* b = reinterpret_cast<const std::uint8_t*> (id);
    return { bigEndian (b), bigEndian (b + 4), bigEndian (b + 8), bigEndian (b + 12) };
}

// Each UTF-16 unit is truncated to a char until the first zero unit. The input must be
// zero-terminated, and the result is faithful only for ASCII text.
std::string utf16ToAscii (const char16* text)
{
    std::string result;
    for (; *text != 0; ++text)
        result += static_cast<char> (*text);
    return result;
}

// The module is loaded once for the whole suite, and every TEST_F shares the host and its factory.
// The factory pointer is borrowed from the host and is never released here.
class ModuleFactory : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        try
        {
            host = std::make_unique<quillowtest::PlainVst3Host> (QUILLOW_VST3_MODULE);
            factory = &host->factory();
        }
        catch (const std::exception& failure)
        {
            // If the load throws, the exception message is reported and host and factory stay
            // null.
            FAIL() << failure.what();
        }
    }

    static void TearDownTestSuite()
    {
        // The factory is cleared first because it belongs to the loaded module and would dangle
        // after the unload below.
        factory = nullptr;

        if (host != nullptr)
        {
            // The module's exit result is checked only when a module was actually loaded.
            EXPECT_TRUE (host->unload()) << "ModuleExit failed";
        }

        host.reset();
    }

    // This asks the factory for a newer factory interface and returns null for any result other
    // than kResultOk. On success the caller holds a reference and must release it.
    template <typename Interface> static Interface* query (const TUID iid)
    {
        void* object = nullptr;
        if (factory->queryInterface (iid, &object) != kResultOk)
            return nullptr;
        return static_cast<Interface*> (object);
    }

    static inline std::unique_ptr<quillowtest::PlainVst3Host> host;
    static inline IPluginFactory* factory = nullptr;
};

TEST_F (ModuleFactory, VendorRecord)
{
    PFactoryInfo info {};
    // The record is zero-initialised, so any field the factory leaves unwritten compares as an
    // empty string.
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Tessaline Audio Works");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    // The flags must equal kUnicode exactly, so no other flag bit may be set.
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
}

// The two class entries as the host reads them; everything else is the same in both.
struct ExpectedClass
{
    const char* category;
    std::array<std::uint8_t, 16> windowsId;
};

// An entry's position here is its factory class index: 0 for the component and 1 for the
// controller.
constexpr ExpectedClass expectedClasses[] { { "Audio Module Class", componentIdWindows },
                                            { "Component Controller Class", controllerIdWindows } };

// The ASCII entries, the UTF-16 entries and moduleinfo.json must all report this one version
// string.
constexpr const char* expectedSdkVersion = "VST 3.8.0";

TEST_F (ModuleFactory, ListsExactlyTheAudioModuleAndItsController)
{
    ASSERT_EQ (factory->countClasses(), 2);

    // A host that asks for an index outside the two entries is told there is no such class.
    PClassInfo beyond {};
    // Both edges are probed: the index equal to the count, and a negative index.
    EXPECT_NE (factory->getClassInfo (2, &beyond), kResultOk);
    EXPECT_NE (factory->getClassInfo (-1, &beyond), kResultOk);
}

// Each index is read through all three factory generations, and each must report the same class.
TEST_F (ModuleFactory, ClassEntriesMatchTheIdentityRowByRow)
{
    auto* factory2 = query<IPluginFactory2> (INLINE_UID_OF (IPluginFactory2));
    auto* factory3 = query<IPluginFactory3> (INLINE_UID_OF (IPluginFactory3));
    ASSERT_NE (factory2, nullptr);
    ASSERT_NE (factory3, nullptr);

    // The count of two matches what ListsExactlyTheAudioModuleAndItsController asserts.
    for (int32 index = 0; index < 2; ++index)
    {
        const auto& expected = expectedClasses[index];
        SCOPED_TRACE (expected.category);

        PClassInfo info {};
        ASSERT_EQ (factory->getClassInfo (index, &info), kResultOk);
        EXPECT_STREQ (info.category, expected.category);
        EXPECT_STREQ (info.name, "Quillowmarsten");
        // 0x7FFFFFFF is the largest int32; the SDK uses it to mean any number of instances.
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);

        // The ID is the same four words on every platform; here they are laid out big-endian.
        EXPECT_EQ (wordsFromLinuxLayout (info.cid), wordsFromWindowsLayout (expected.windowsId));

        PClassInfo2 info2 {};
        ASSERT_EQ (factory2->getClassInfo2 (index, &info2), kResultOk);
        // The later records are compared byte for byte with the first one, so all three name the
        // same class.
        EXPECT_EQ (std::memcmp (info2.cid, info.cid, sizeof (TUID)), 0);
        EXPECT_STREQ (info2.category, expected.category);
        EXPECT_STREQ (info2.name, "Quillowmarsten");
        EXPECT_STREQ (info2.vendor, "Tessaline Audio Works");
        EXPECT_STREQ (info2.version, "0.7.2");
        // Here the subcategories are one pipe-separated string, while moduleinfo.json holds them
        // as an array.
        EXPECT_STREQ (info2.subCategories, "Fx|Delay");
        EXPECT_STREQ (info2.sdkVersion, expectedSdkVersion);
        EXPECT_EQ (info2.cardinality, 0x7FFFFFFF);
        EXPECT_EQ (info2.classFlags, 0u);

        PClassInfoW infoW {};
        ASSERT_EQ (factory3->getClassInfoUnicode (index, &infoW), kResultOk);
        EXPECT_EQ (std::memcmp (infoW.cid, info.cid, sizeof (TUID)), 0);
        EXPECT_STREQ (infoW.category, expected.category);
        // In the Unicode record, name, vendor, version and SDK version are UTF-16, while category
        // and subcategories stay narrow strings. That is why only these fields are converted.
        EXPECT_EQ (utf16ToAscii (infoW.name), "Quillowmarsten");
        EXPECT_EQ (utf16ToAscii (infoW.vendor), "Tessaline Audio Works");
        EXPECT_EQ (utf16ToAscii (infoW.version), "0.7.2");
        EXPECT_EQ (utf16ToAscii (infoW.sdkVersion), expectedSdkVersion);
        EXPECT_STREQ (infoW.subCategories, "Fx|Delay");
        EXPECT_EQ (infoW.cardinality, 0x7FFFFFFF);
        EXPECT_EQ (infoW.classFlags, 0u);
    }

    // This drops the references that query handed out.
    factory2->release();
    factory3->release();
}

// Hosts that scan from the bundle's description read the same identity without loading the
// module: Contents/Resources/moduleinfo.json, which the build writes from the factory.
juce::var readModuleInfo()
{
    // Two parents up from the module is the bundle's Contents directory. For example,
    // Contents/a/m.so leads to Contents/Resources/moduleinfo.json.
    const auto file = juce::File { QUILLOW_VST3_MODULE }.getParentDirectory().getParentDirectory().getChildFile (
        "Resources/moduleinfo.json");
    // The file is JSON5: trailing commas are allowed there, not in JSON.
    const auto text = file.loadFileAsString().replace ("\r", "");
    juce::String json;
    // Each comma is dropped when the next non-whitespace character closes an object or array. For
    // example, "[1, 2,\n]" becomes "[1, 2\n]".
    for (int i = 0; i < text.length(); ++i)
    {
        if (text[i] == ',')
        {
            auto next = i + 1;
            while (next < text.length() && juce::CharacterFunctions::isWhitespace (text[next]))
                ++next;
            if (next < text.length() && (text[next] == '}' || text[next] == ']'))
                continue;
        }
        json += juce::String::charToString (text[i]);
    }
    // A missing file gives an empty string, and an unparsable text gives a void var. Either way,
    // the isObject check in the test fails.
    return juce::JSON::parse (json);
}

// Each word becomes eight uppercase hex digits, zero-padded on the left, and the four are joined
// into 32 characters. For example, 0xA01 becomes "00000A01".
juce::String hexWords (const Words& words)
{
    juce::String result;
    for (const auto word : words)
        result += juce::String::toHexString (static_cast<int> (word)).paddedLeft ('0', 8).toUpperCase();
    return result;
}

// The description file must agree with the same values the factory tests check, so hosts that scan
// it see the same identity.
TEST (ModuleInfo, DescribesTheSameFactoryAndClasses)
{
    const auto info = readModuleInfo();
    ASSERT_TRUE (info.isObject()) << "moduleinfo.json missing or unreadable";

    EXPECT_EQ (info["Name"].toString(), "Quillowmarsten");
    EXPECT_EQ (info["Version"].toString(), "0.7.2");
    const auto factoryInfo = info["Factory Info"];
    EXPECT_EQ (factoryInfo["Vendor"].toString(), "Tessaline Audio Works");
    EXPECT_EQ (factoryInfo["URL"].toString(), "");
    EXPECT_EQ (factoryInfo["E-Mail"].toString(), "");
    EXPECT_TRUE (static_cast<bool> (factoryInfo["Flags"]["Unicode"]));

    const auto* classes = info["Classes"].getArray();
    ASSERT_NE (classes, nullptr);
    ASSERT_EQ (classes->size(), 2);

    for (int index = 0; index < 2; ++index)
    {
        const auto& expected = expectedClasses[index];
        SCOPED_TRACE (expected.category);
        const auto& entry = classes->getReference (index);

        // The CID string is built from the same four words the factory entries are checked
        // against, so both sources must name the same class.
        EXPECT_EQ (entry["CID"].toString(), hexWords (wordsFromWindowsLayout (expected.windowsId)));
        EXPECT_EQ (entry["Category"].toString(), expected.category);
        EXPECT_EQ (entry["Name"].toString(), "Quillowmarsten");
        EXPECT_EQ (entry["Vendor"].toString(), "Tessaline Audio Works");
        EXPECT_EQ (entry["Version"].toString(), "0.7.2");
        EXPECT_EQ (entry["SDKVersion"].toString(), expectedSdkVersion);
        // The subcategories must appear as a two-element array, written on one line.
        EXPECT_EQ (juce::JSON::toString (entry["Sub Categories"], true), R"(["Fx", "Delay"])");
        EXPECT_EQ (static_cast<int> (entry["Class Flags"]), 0);
        // The value is read as int64, so it is compared without narrowing.
        EXPECT_EQ (static_cast<juce::int64> (entry["Cardinality"]), 0x7FFFFFFF);
    }
}

// The words are pinned as literal constants, independent of the byte tables, so a change to either
// side shows up here.
TEST_F (ModuleFactory, ClassIdsFollowTheCodes)
{
    PClassInfo component {}, controller {};
    ASSERT_EQ (factory->getClassInfo (0, &component), kResultOk);
    ASSERT_EQ (factory->getClassInfo (1, &controller), kResultOk);

    // The inline comments name the character codes of the last two words.
    const Words componentWords { 0xABCDEF01, 0x9182FAEB, 0x54736177 /* Tsaw */, 0x516D7273 /* Qmrs */ };
    const Words controllerWords { 0xABCDEF01, 0x1234ABCD, 0x54736177, 0x516D7273 };
    EXPECT_EQ (wordsFromLinuxLayout (component.cid), componentWords);
    EXPECT_EQ (wordsFromLinuxLayout (controller.cid), controllerWords);

    // On this platform the SDK's own macro lays the words out the same way.
    const TUID expectedComponent = INLINE_UID (0xABCDEF01, 0x9182FAEB, 0x54736177, 0x516D7273);
    // This checks that the macro's bytes equal the factory's bytes, not just the words.
    EXPECT_EQ (std::memcmp (component.cid, expectedComponent, sizeof (TUID)), 0);
}

TEST_F (ModuleFactory, CreatesTheComponentAndController)
{
    PClassInfo component {};
    ASSERT_EQ (factory->getClassInfo (0, &component), kResultOk);

    void* object = nullptr;
    // The returned reference is owned by the test and released at the end.
    ASSERT_EQ (factory->createInstance (component.cid, INLINE_UID_OF (Vst::IComponent), &object), kResultOk);
    auto* created = static_cast<Vst::IComponent*> (object);

    TUID controllerId {};
    // The component reports its controller's ID, which must equal factory entry 1.
    EXPECT_EQ (created->getControllerClassId (controllerId), kResultOk);
    PClassInfo controller {};
    ASSERT_EQ (factory->getClassInfo (1, &controller), kResultOk);
    EXPECT_EQ (std::memcmp (controllerId, controller.cid, sizeof (TUID)), 0);

    // The framework's private processor interface is formed from the same codes.
    const TUID processorId = INLINE_UID (0x0101ABAB, 0xABCDEF01, 0x54736177, 0x516D7273);
    void* processor = nullptr;
    EXPECT_EQ (created->queryInterface (processorId, &processor), kResultOk);
    // The reference is dropped only if the query actually handed one out.
    if (processor != nullptr)
        static_cast<FUnknown*> (processor)->release();

    created->release();
}
} // namespace
