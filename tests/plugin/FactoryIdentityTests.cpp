// What a host reads from the module's exported factory: vendor record, class entries, class IDs.

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/iplugincompatibility.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{
using namespace Steinberg;

using GetFactoryFn = IPluginFactory* (*)();
using ModuleEntryFn = bool (*) (void*);
using ModuleExitFn = bool (*)();

// The class IDs as the Windows (COM-compatible) byte order lists them.
constexpr std::array<std::uint8_t, 16> componentIdWindows { 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA,
                                                            0x54, 0x73, 0x61, 0x77, 0x51, 0x6D, 0x72, 0x73 };
constexpr std::array<std::uint8_t, 16> controllerIdWindows { 0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB,
                                                             0x54, 0x73, 0x61, 0x77, 0x51, 0x6D, 0x72, 0x73 };

using Words = std::array<std::uint32_t, 4>;

std::uint32_t littleEndian (const std::uint8_t* b)
{
    return std::uint32_t (b[0]) | std::uint32_t (b[1]) << 8 | std::uint32_t (b[2]) << 16 | std::uint32_t (b[3]) << 24;
}

std::uint32_t bigEndian (const std::uint8_t* b)
{
    return std::uint32_t (b[0]) << 24 | std::uint32_t (b[1]) << 16 | std::uint32_t (b[2]) << 8 | std::uint32_t (b[3]);
}

// COM layout: first word little-endian; second word as its upper then its lower 16 bits, each
// little-endian; the last eight bytes in order.
Words wordsFromWindowsLayout (const std::array<std::uint8_t, 16>& b)
{
    const auto upper = std::uint32_t (b[4]) | std::uint32_t (b[5]) << 8;
    const auto lower = std::uint32_t (b[6]) | std::uint32_t (b[7]) << 8;
    return { littleEndian (b.data()), upper << 16 | lower, bigEndian (b.data() + 8), bigEndian (b.data() + 12) };
}

// The layout of the SDK without COM compatibility, as on Linux: each word big-endian.
Words wordsFromLinuxLayout (const TUID id)
{
    const auto* b = reinterpret_cast<const std::uint8_t*> (id);
    return { bigEndian (b), bigEndian (b + 4), bigEndian (b + 8), bigEndian (b + 12) };
}

std::string utf16ToAscii (const char16* text)
{
    std::string result;
    for (; *text != 0; ++text)
        result += static_cast<char> (*text);
    return result;
}

class ModuleFactory : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        handle = dlopen (QUILLOW_VST3_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (handle, nullptr) << dlerror();

        auto entry = reinterpret_cast<ModuleEntryFn> (dlsym (handle, "ModuleEntry"));
        ASSERT_NE (entry, nullptr);
        ASSERT_TRUE (entry (handle));

        auto getFactory = reinterpret_cast<GetFactoryFn> (dlsym (handle, "GetPluginFactory"));
        ASSERT_NE (getFactory, nullptr);
        factory = getFactory();
        ASSERT_NE (factory, nullptr);
    }

    static void TearDownTestSuite()
    {
        if (factory != nullptr)
            factory->release();

        if (handle != nullptr)
        {
            if (auto exitFn = reinterpret_cast<ModuleExitFn> (dlsym (handle, "ModuleExit")))
            {
                EXPECT_TRUE (exitFn());
            }
            dlclose (handle);
        }
    }

    template <typename Interface> static Interface* query (const TUID iid)
    {
        void* object = nullptr;
        if (factory->queryInterface (iid, &object) != kResultOk)
            return nullptr;
        return static_cast<Interface*> (object);
    }

    static inline void* handle = nullptr;
    static inline IPluginFactory* factory = nullptr;
};

TEST_F (ModuleFactory, VendorRecord)
{
    PFactoryInfo info {};
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Tessaline Audio Works");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
}

TEST_F (ModuleFactory, ClassEntriesShareOneIdentity)
{
    // The audio component and its controller; the framework may list its compatibility class
    // behind them, and nothing else.
    ASSERT_GE (factory->countClasses(), 2);
    for (int32 index = 2; index < factory->countClasses(); ++index)
    {
        PClassInfo extra {};
        ASSERT_EQ (factory->getClassInfo (index, &extra), kResultOk);
        EXPECT_STREQ (extra.category, kPluginCompatibilityClass);
    }

    struct Expected
    {
        const char* category;
        std::array<std::uint8_t, 16> windowsId;
    };
    const Expected classes[] { { kVstAudioEffectClass, componentIdWindows },
                               { kVstComponentControllerClass, controllerIdWindows } };

    auto* factory2 = query<IPluginFactory2> (INLINE_UID_OF (IPluginFactory2));
    auto* factory3 = query<IPluginFactory3> (INLINE_UID_OF (IPluginFactory3));
    ASSERT_NE (factory2, nullptr);
    ASSERT_NE (factory3, nullptr);

    for (int32 index = 0; index < 2; ++index)
    {
        SCOPED_TRACE ("class " + std::to_string (index));
        const auto& expected = classes[index];

        PClassInfo info {};
        ASSERT_EQ (factory->getClassInfo (index, &info), kResultOk);
        EXPECT_STREQ (info.category, expected.category);
        EXPECT_STREQ (info.name, "Quillowmarsten");
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);

        // The ID is the same four words on every platform; here they are laid out big-endian.
        EXPECT_EQ (wordsFromLinuxLayout (info.cid), wordsFromWindowsLayout (expected.windowsId));

        PClassInfo2 info2 {};
        ASSERT_EQ (factory2->getClassInfo2 (index, &info2), kResultOk);
        EXPECT_EQ (std::memcmp (info2.cid, info.cid, sizeof (TUID)), 0);
        EXPECT_STREQ (info2.name, "Quillowmarsten");
        EXPECT_STREQ (info2.vendor, "Tessaline Audio Works");
        EXPECT_STREQ (info2.version, "0.7.2");
        EXPECT_STREQ (info2.subCategories, "Fx|Delay");
        EXPECT_STREQ (info2.sdkVersion, kVstVersionString);
        EXPECT_EQ (info2.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ (info2.classFlags, 0u);

        PClassInfoW infoW {};
        ASSERT_EQ (factory3->getClassInfoUnicode (index, &infoW), kResultOk);
        EXPECT_EQ (std::memcmp (infoW.cid, info.cid, sizeof (TUID)), 0);
        EXPECT_EQ (utf16ToAscii (infoW.name), "Quillowmarsten");
        EXPECT_EQ (utf16ToAscii (infoW.vendor), "Tessaline Audio Works");
        EXPECT_EQ (utf16ToAscii (infoW.version), "0.7.2");
        EXPECT_EQ (utf16ToAscii (infoW.sdkVersion), kVstVersionString);
        EXPECT_STREQ (infoW.subCategories, "Fx|Delay");
        EXPECT_EQ (infoW.classFlags, 0u);
    }

    factory2->release();
    factory3->release();
}

TEST_F (ModuleFactory, ClassIdsFollowTheCodes)
{
    PClassInfo component {}, controller {};
    ASSERT_EQ (factory->getClassInfo (0, &component), kResultOk);
    ASSERT_EQ (factory->getClassInfo (1, &controller), kResultOk);

    const Words componentWords { 0xABCDEF01, 0x9182FAEB, 0x54736177 /* Tsaw */, 0x516D7273 /* Qmrs */ };
    const Words controllerWords { 0xABCDEF01, 0x1234ABCD, 0x54736177, 0x516D7273 };
    EXPECT_EQ (wordsFromLinuxLayout (component.cid), componentWords);
    EXPECT_EQ (wordsFromLinuxLayout (controller.cid), controllerWords);

    // On this platform the SDK's own macro lays the words out the same way.
    const TUID expectedComponent = INLINE_UID (0xABCDEF01, 0x9182FAEB, 0x54736177, 0x516D7273);
    EXPECT_EQ (std::memcmp (component.cid, expectedComponent, sizeof (TUID)), 0);
}

TEST_F (ModuleFactory, CreatesTheComponentAndController)
{
    PClassInfo component {};
    ASSERT_EQ (factory->getClassInfo (0, &component), kResultOk);

    void* object = nullptr;
    ASSERT_EQ (factory->createInstance (component.cid, INLINE_UID_OF (Vst::IComponent), &object), kResultOk);
    auto* created = static_cast<Vst::IComponent*> (object);

    TUID controllerId {};
    EXPECT_EQ (created->getControllerClassId (controllerId), kResultOk);
    PClassInfo controller {};
    ASSERT_EQ (factory->getClassInfo (1, &controller), kResultOk);
    EXPECT_EQ (std::memcmp (controllerId, controller.cid, sizeof (TUID)), 0);

    // The framework's private processor interface is formed from the same codes.
    const TUID processorId = INLINE_UID (0x0101ABAB, 0xABCDEF01, 0x54736177, 0x516D7273);
    void* processor = nullptr;
    EXPECT_EQ (created->queryInterface (processorId, &processor), kResultOk);
    if (processor != nullptr)
        static_cast<FUnknown*> (processor)->release();

    created->release();
}
} // namespace
