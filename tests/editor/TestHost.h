#pragma once

#include "TestPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

/** Runs `fn` on the message thread and waits for its result (called from a test thread). */
template <typename Fn> auto onMessageThread (Fn&& fn) -> decltype (fn())
{
    using Result = decltype (fn());
    std::packaged_task<Result()> task (std::forward<Fn> (fn));
    auto result = task.get_future();
    juce::MessageManager::callAsync ([&task] { task(); });
    return result.get();
}

/** Polls `condition` every 10 ms until it holds or `timeoutMs` has passed. */
bool waitUntil (const std::function<bool()>& condition, int timeoutMs);

/** The 35 parameter paths of the plug-in, as the page knows them. */
const juce::StringArray& allParameterPaths();

/** The numeric VST3 parameter ID the framework derives from a parameter ID string. */
juce::uint32 vst3IdForPath (const juce::String& path);

/** What the host saw of one parameter: gesture starts and ends and value changes. */
struct ParameterEvent
{
    enum class Kind
    {
        gestureBegin,
        value,
        gestureEnd
    };

    juce::String path;
    Kind kind;
    float value;
};

/** The plug-in loaded from its .vst3 bundle through the framework's VST3 hosting, with an audio
    thread that feeds it blocks under a play head whose tempo the test sets, and an editor window
    at the top-left corner of the screen. Construct and destroy on a test thread. */
class TestHost : private juce::AudioProcessorParameter::Listener
{
public:
    explicit TestHost (const juce::File& bundle);
    ~TestHost() override;

    bool isLoaded() const noexcept { return instance != nullptr; }
    juce::String loadError;

    // Audio
    void startAudio();
    void stopAudio();
    std::atomic<double> hostTempo { 120.0 };

    /** Waits until the audio thread has processed a whole block that began after this call, so
        that the plug-in has seen `hostTempo` as it is now. False when no audio runs. */
    bool awaitFreshAudioBlock (int timeoutMs = 5000);

    // Editor
    /** Asks for the editor as a host does that only wants to know whether there is one: the
        view exists, but is never put on screen. openEditor shows it later. */
    void createEditorWithoutShowing();
    void openEditor();
    void closeEditor();
    bool isEditorOpen();
    juce::Rectangle<int> editorScreenBounds();

    /** Resizes the editor as a host does; the plug-in's size rules may change the result. */
    void resizeEditor (int width, int height);

    // Parameters, by path
    juce::AudioProcessorParameter* parameter (const juce::String& path) const;
    void setParameterFromHost (const juce::String& path, float normalised);
    float normalisedValue (const juce::String& path);
    std::vector<ParameterEvent> takeEvents();
    std::vector<ParameterEvent> events();

private:
    void parameterValueChanged (int index, float newValue) override;
    void parameterGestureChanged (int index, bool gestureIsStarting) override;
    void record (int index, ParameterEvent::Kind kind, float value);

    std::unique_ptr<juce::AudioPluginInstance> instance;
    // A stopped transport at the tempo the test sets, for the audio thread's blocks of 512.
    quillowtest::TestPlayHead playHead { [this] (int64_t) {
                                            return quillowtest::HostPosition (
                                                quillowtest::transport (hostTempo.load(), std::nullopt, false));
                                        },
                                         512 };
    std::map<int, juce::String> pathByIndex;
    std::map<juce::String, int> indexByPath;

    std::mutex eventLock;
    std::vector<ParameterEvent> recorded;

    std::thread audioThread;
    std::atomic<bool> audioRunning { false };
    std::atomic<juce::uint64> blocksProcessed { 0 };

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
};

/** Where the plug-in keeps its trace log in this process's temporary folder. */
juce::File traceLogFile();

/** The trace log's lines without line ends; empty when there is no log. */
juce::StringArray traceLines();

/** The index of the first of `lines` from `from` on that starts with `start`, or -1. */
int indexOfLineStartingWith (const juce::StringArray& lines, const juce::String& start, int from = 0);

/** How many of `lines` start with `start`. */
int countLinesStartingWith (const juce::StringArray& lines, const juce::String& start);

/** Runs a command line and returns its exit code (standard output in `output` when given). */
int runCommand (const juce::StringArray& args, juce::String* output = nullptr, int timeoutMs = 20000);

/** The spread of a picture's grey levels, 0 to 1 (a blank picture has none), or nothing when the
    picture can't be read. */
std::optional<double> greyDeviationOf (const juce::File& png);

/** This process's environment as NAME=VALUE strings for a process it starts, with each variable
    named in `changes` set to the value given instead, or left out where the value is empty. */
std::vector<std::string> environmentWith (const std::vector<std::pair<std::string, std::string>>& changes);

/** The strings as the list of pointers, closed by a null pointer, that exec and posix_spawn take
    for arguments and environment; valid while the strings live. */
std::vector<char*> execList (const std::vector<std::string>& strings);

/** The process IDs whose parent is `parent`. */
std::vector<int> childProcessesOf (int parent);

/** Every process below `root`, children first. */
std::vector<int> descendantsOf (int root);

/** A process's command line, its arguments separated by blanks. */
juce::String commandLineOf (int pid);

/** The browser view's helper process below `root` (it runs the module's juce_gtkWebkitMain), or 0. */
int browserHelperBelow (int root);

bool processIsAlive (int pid);

/** User plus system CPU time of a process in seconds, from /proc. */
double cpuSecondsOf (int pid);

/** Resident memory of a process in KiB, from /proc. */
long residentKiBOf (int pid);
