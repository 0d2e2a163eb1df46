/*
 * Loads a VST3 module the way a bare host does and then drives it only through the SDK interfaces.
 * PlainVst3Host opens the library, calls ModuleEntry, takes the factory and hands it the host
 * context. PlainVst3Instance then builds the audio component and its edit controller from that
 * factory, initialises both with the same context and connects them. Teardown runs in reverse: an
 * instance disconnects, terminates and releases its halves, and only then does the host release
 * the factory, call ModuleExit and close the library. PlainHostApplication counts the references
 * the module takes on the context, so any reference left after unloading shows up.
 */
#include "PlainVst3Host.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>

namespace quillowtest
{
using namespace Steinberg;

namespace
{
using ModuleEntryFn = bool (*) (void*);
using ModuleExitFn = bool (*)();
using GetFactoryFn = IPluginFactory* (*)();

// Every failure goes through this throw. The constructors catch it, undo what they had built and
// rethrow.
void check (bool condition, const std::string& what)
{
    if (!condition)
        throw std::runtime_error (what);
}

// Returns null for a null object or for any result other than kResultOk. On success the interface
// carries a reference that the caller must release.
template <typename Interface> Interface* queryFrom (FUnknown* object, const TUID queried)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (queried, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

// Clearing the pointer means a second release call on the same owner does nothing.
template <typename Interface> void releaseAndClear (Interface*& object)
{
    if (object != nullptr)
        object->release();
    object = nullptr;
}
} // namespace

//==================================================================================================
tresult PLUGIN_API PlainHostApplication::getName (Vst::String128 name)
{
    constexpr char16_t hostName[] = u"Quillowmarsten plain host";
    static_assert (sizeof (hostName) <= sizeof (Vst::String128));
    std::memcpy (name, hostName, sizeof (hostName));
    return kResultOk;
}

// The host creates nothing for the module. The out pointer is cleared so the caller does not read
// a stale value.
tresult PLUGIN_API PlainHostApplication::createInstance (TUID, TUID, void** object)
{
    if (object != nullptr)
        *object = nullptr;
    return kNotImplemented;
}

tresult PLUGIN_API PlainHostApplication::queryInterface (const TUID queried, void** object)
{
    if (object == nullptr)
        return kInvalidArgument;

    // Only these two interfaces are offered. The reference added before handing one out is the one
    // the caller later releases.
    if (FUnknownPrivate::iidEqual (queried, INLINE_UID_OF (FUnknown)) ||
        FUnknownPrivate::iidEqual (queried, INLINE_UID_OF (Vst::IHostApplication)))
    {
        addRef();
        *object = static_cast<Vst::IHostApplication*> (this);
        return kResultOk;
    }

    *object = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API PlainHostApplication::addRef()
{
    return static_cast<uint32> (++references);
}

uint32 PLUGIN_API PlainHostApplication::release()
{
    // Release never deletes: the object is a member of the host, and the count is only read back
    // to see what the module kept.
    return static_cast<uint32> (--references);
}

int PlainHostApplication::referencesHeldByModule() const
{
    // The count starts at 1 for the host's own reference, so a count of 3 means the module holds
    // 2.
    return references.load() - 1;
}

//==================================================================================================
PlainVst3Instance::PlainVst3Instance (PlainVst3Host& host)
{
    auto& factory = host.factory();
    auto* context = static_cast<FUnknown*> (&host.context());

    try
    {
        PClassInfo componentClass {};
        bool found = false;
        // Takes the first class in the audio effect category. Indices whose class info cannot be
        // read are passed over, and the loop stops on the match, so componentClass keeps the
        // matching class's ID.
        for (int32 index = 0; index < factory.countClasses() && !found; ++index)
            found = factory.getClassInfo (index, &componentClass) == kResultOk &&
                    std::strcmp (componentClass.category, kVstAudioEffectClass) == 0;
        check (found, "the factory lists no audio module class");

        void* object = nullptr;
        check (factory.createInstance (componentClass.cid, INLINE_UID_OF (Vst::IComponent), &object) == kResultOk &&
                   object != nullptr,
               "the factory did not create the audio component");
        component = static_cast<Vst::IComponent*> (object);
        // From here on the module may keep references to the context. referencesHeldByModule shows
        // later whether it let them go.
        check (component->initialize (context) == kResultOk, "the audio component did not initialise");

        TUID controllerClass {};
        check (component->getControllerClassId (controllerClass) == kResultOk,
               "the audio component names no edit controller");
        object = nullptr;
        check (factory.createInstance (controllerClass, INLINE_UID_OF (Vst::IEditController), &object) == kResultOk &&
                   object != nullptr,
               "the factory did not create the edit controller");
        controller = static_cast<Vst::IEditController*> (object);
        check (controller->initialize (context) == kResultOk, "the edit controller did not initialise");

        // Separate halves talk through their connection points; a host connects each to the other.
        componentConnection = queryFrom<Vst::IConnectionPoint> (component, INLINE_UID_OF (Vst::IConnectionPoint));
        controllerConnection = queryFrom<Vst::IConnectionPoint> (controller, INLINE_UID_OF (Vst::IConnectionPoint));
        // If either half lacks a connection point, the halves are used unconnected rather than
        // refused.
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            check (componentConnection->connect (controllerConnection) == kResultOk,
                   "the audio component refused the connection");
            check (controllerConnection->connect (componentConnection) == kResultOk,
                   "the edit controller refused the connection");
        }
    }
    catch (...)
    {
        // A constructor that throws gets no destructor call, so the partly built halves are torn
        // down here.
        release();
        throw;
    }
}

PlainVst3Instance::~PlainVst3Instance()
{
    release();
}

IPlugView* PlainVst3Instance::createEditorView()
{
    // After release() the controller is null, so no view can be asked of a removed instance.
    check (controller != nullptr, "the instance was released");
    return controller->createView (Vst::ViewType::kEditor);
}

void PlainVst3Instance::release()
{
    // Both halves are disconnected while still alive. The controller is terminated before the
    // component, and nothing is released until after terminate.
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }
    releaseAndClear (componentConnection);
    releaseAndClear (controllerConnection);

    if (controller != nullptr)
        controller->terminate();
    if (component != nullptr)
        component->terminate();

    releaseAndClear (controller);
    releaseAndClear (component);
}

//==================================================================================================
PlainVst3Host::PlainVst3Host (const std::string& modulePath)
{
    // RTLD_NOW makes unresolved symbols fail the load here instead of at a later call. RTLD_LOCAL
    // keeps the module's symbols out of the global namespace.
    library = dlopen (modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        const char* reason = dlerror();
        throw std::runtime_error ("cannot load " + modulePath + ": " + (reason != nullptr ? reason : "unknown"));
    }

    try
    {
        auto entry = reinterpret_cast<ModuleEntryFn> (dlsym (library, "ModuleEntry"));
        check (entry != nullptr, "the module exports no ModuleEntry");
        check (entry (library), "ModuleEntry failed");
        // Set only after ModuleEntry succeeds, so unload never calls ModuleExit for a module that
        // failed to enter.
        entered = true;

        auto getFactory = reinterpret_cast<GetFactoryFn> (dlsym (library, "GetPluginFactory"));
        check (getFactory != nullptr, "the module exports no GetPluginFactory");
        pluginFactory = getFactory();
        check (pluginFactory != nullptr, "GetPluginFactory returned no factory");

        // A factory of the third version takes the host's context before it creates anything.
        if (auto* factory3 = queryFrom<IPluginFactory3> (pluginFactory, INLINE_UID_OF (IPluginFactory3)))
        {
            // The queried interface holds its own reference, released right away. The factory
            // itself stays held through pluginFactory.
            factory3->setHostContext (&hostApplication);
            factory3->release();
        }
    }
    catch (...)
    {
        // Undoes whatever was reached, including ModuleExit when entry had succeeded, because the
        // destructor will not run.
        unload();
        throw;
    }
}

PlainVst3Host::~PlainVst3Host()
{
    unload();
}

std::unique_ptr<PlainVst3Instance> PlainVst3Host::createInstance()
{
    check (pluginFactory != nullptr, "the module was unloaded");
    return std::make_unique<PlainVst3Instance> (*this);
}

bool PlainVst3Host::unload()
{
    // The factory is released while the library is still mapped, since the code behind its release
    // lives there.
    releaseAndClear (pluginFactory);

    // A null library means unload already ran. A destructor call after an explicit unload then
    // reports success and does nothing more.
    if (library == nullptr)
        return true;

    auto exited = true;

    // ModuleExit answers a ModuleEntry that succeeded.
    if (entered)
    {
        // A module that exports no ModuleExit counts as exited.
        if (auto exitFn = reinterpret_cast<ModuleExitFn> (dlsym (library, "ModuleExit")))
            exited = exitFn();
        entered = false;
    }

    dlclose (library);
    library = nullptr;
    return exited;
}
} // namespace quillowtest
