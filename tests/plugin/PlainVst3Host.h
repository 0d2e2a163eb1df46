#pragma once

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>

#include <atomic>
#include <memory>
#include <string>

// The built module loaded as a plain VST3 host loads it: dlopen, ModuleEntry, GetPluginFactory,
// and from then on only the SDK's interfaces. No framework runs in the host process, so whatever
// the module starts or loads into it is the module's own doing. Every failure throws
// std::runtime_error with what the host was doing.
namespace quillowtest
{
// The context the host hands to the factory and to both halves of an instance: a name and
// nothing else. The two halves are connected directly, so the module needs no host messages.
// The SDK's interfaces have no virtual destructor: their objects end through release(), never by
// delete through an interface pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class PlainHostApplication final : public Steinberg::Vst::IHostApplication
{
public:
    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID cid, Steinberg::TUID type, void** object) override;
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // References the module still holds (the host's own one not counted).
    int referencesHeldByModule() const;

private:
    // Owned by the host; the count only tells whether the module let go of it.
    std::atomic<int> references { 1 };
};
#pragma GCC diagnostic pop

class PlainVst3Host;

// One effect as a host inserts it: the audio component and its edit controller, both
// initialised and connected to each other.
class PlainVst3Instance
{
public:
    explicit PlainVst3Instance (PlainVst3Host& host);
    ~PlainVst3Instance();

    PlainVst3Instance (const PlainVst3Instance&) = delete;
    PlainVst3Instance& operator= (const PlainVst3Instance&) = delete;

    // The controller's editor view, not attached to any window; the caller releases it.
    // Null if the controller has none to give.
    Steinberg::IPlugView* createEditorView();

    // Disconnects, terminates and releases both halves, as a host removing the insert does.
    // Called by the destructor if not before.
    void release();

private:
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentConnection = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerConnection = nullptr;
};

// The loaded module and the host's context. The module stays loaded until unload() (or the
// destructor): a host keeps it while it runs, whether or not an instance lives.
class PlainVst3Host
{
public:
    explicit PlainVst3Host (const std::string& modulePath);
    ~PlainVst3Host();

    PlainVst3Host (const PlainVst3Host&) = delete;
    PlainVst3Host& operator= (const PlainVst3Host&) = delete;

    Steinberg::IPluginFactory& factory() const { return *pluginFactory; }
    PlainHostApplication& context() { return hostApplication; }

    // Creates an instance of the factory's audio module class.
    std::unique_ptr<PlainVst3Instance> createInstance();

    // Releases the factory, calls ModuleExit and closes the library. False when ModuleExit
    // reported a failure.
    bool unload();

private:
    PlainHostApplication hostApplication;
    void* library = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* pluginFactory = nullptr;
};
} // namespace quillowtest
