/*
 * Hosts the plug-in for the editor tests and gives them probes of processes and of the trace log.
 * TestHost loads the VST3 bundle and maps each known parameter path to its index through the
 * hashed ID. It listens to every parameter and records value and gesture events under a mutex.
 * Each step that touches the plug-in or editor goes through onMessageThread, which blocks the test
 * thread until the message thread has run it. An optional audio thread calls processBlock about
 * every 10 ms under the callback lock and counts blocks. The free functions read /proc to find the
 * processes below a root and their state, CPU time and memory, and they run commands such as
 * convert.
 */
#include "TestHost.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string_view>

extern char** environ;

// The condition is checked before each deadline test, so even a timeout of 0 checks it once.
// Between checks the thread sleeps 10 ms.
bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    for (;;)
    {
        if (condition())
            return true;

        if (std::chrono::steady_clock::now() >= deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
}

const juce::StringArray& allParameterPaths()
{
    // Built on the first call only. It holds 12 global paths, 9 lanes times 2, 4 pad paths and
    // Stop_Mode, giving the 35 the header names.
    static const juce::StringArray paths = []
    {
        juce::StringArray p;

        for (const auto* name : { "BPM", "Quantize", "Reverse_Prob", "Mix", "Rearrange_Prob", "Granularity",
                                  "Slow_Prob", "Slow_Amount", "Stop_Prob", "Slow", "Stop", "Fade" })
            p.add (juce::String ("/Quillowmarsten/Global/") + name);

        for (const auto* lane : { "1-32", "1-16", "1-8T", "1-8", "1-4T", "1-4", "1-4D", "1-2", "1-1" })
        {
            p.add (juce::String ("/Quillowmarsten/") + lane + "/Prob");
            p.add (juce::String ("/Quillowmarsten/") + lane + "/Trig");
        }

        for (const auto* name : { "X", "Y", "Touch", "Hold" })
            p.add (juce::String ("/Quillowmarsten/Pad/") + name);

        p.add ("/Quillowmarsten/Global/Stop_Mode");
        return p;
    }();

    return paths;
}

// A hash over the path's characters: hash = hash * 31 + character, wrapping modulo 2^32, with the
// top bit cleared at the end. For example, "AB" gives 65 * 31 + 66 = 2081.
juce::uint32 vst3IdForPath (const juce::String& path)
{
    juce::uint32 hash = 0;

    for (auto c = path.getCharPointer(); !c.isEmpty(); ++c)
        hash = hash * 31 + static_cast<juce::uint32> (*c);

    return hash & 0x7fffffff;
}

//==============================================================================
TestHost::TestHost (const juce::File& bundle)
{
    onMessageThread (
        [&]
        {
            juce::VST3PluginFormat format;
            juce::OwnedArray<juce::PluginDescription> types;
            // The first type found is instanced at 48 kHz with 512-sample blocks, the same sizes
            // that prepareToPlay and the audio thread use.
            format.findAllTypesForFile (types, bundle.getFullPathName());

            if (types.isEmpty())
            {
                // loadError stays empty on success; isLoaded tests only instance.
                loadError = "no plug-in found in " + bundle.getFullPathName();
                return;
            }

            instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, loadError);

            // Here createInstanceFromDescription has already written its message into loadError.
            if (instance == nullptr)
                return;

            // The play head is set before any processing, so every block sees hostTempo.
            instance->setPlayHead (&playHead);
            instance->prepareToPlay (48000.0, 512);

            const auto& parameters = instance->getParameters();

            // For each path, this finds the hosted parameter whose ID string is the decimal form
            // of vst3IdForPath. A path with no match stays out of both maps, and parameter()
            // returns nullptr for it.
            for (const auto& path : allParameterPaths())
                for (auto* p : parameters)
                    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p);
                        hosted != nullptr && hosted->getParameterID() == juce::String (vst3IdForPath (path)))
                    {
                        pathByIndex[p->getParameterIndex()] = path;
                        indexByPath[path] = p->getParameterIndex();
                    }

            // Every parameter gets the listener, mapped or not; record names an unmapped one
            // "#<index>".
            for (auto* p : parameters)
                p->addListener (this);
        });
}

TestHost::~TestHost()
{
    // The audio stops and the editor closes before the instance is released, since both use the
    // instance.
    stopAudio();
    closeEditor();

    onMessageThread (
        [&]
        {
            if (instance != nullptr)
            {
                // The listeners are removed before the release, so that no callback reaches this
                // host while it is being destroyed.
                for (auto* p : instance->getParameters())
                    p->removeListener (this);

                instance->releaseResources();
            }

            instance.reset();
        });
}

void TestHost::startAudio()
{
    // The exchange makes a second start a no-op while audio runs.
    if (audioRunning.exchange (true))
        return;

    audioThread = std::thread (
        [this]
        {
            // A stereo buffer of 512 samples, cleared to silence before every block, with no MIDI;
            // the size matches prepareToPlay.
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;

            while (audioRunning.load())
            {
                buffer.clear();

                {
                    // The instance's callback lock is held for the whole processBlock call.
                    const juce::ScopedLock sl (instance->getCallbackLock());
                    instance->processBlock (buffer, midi);
                }

                // The block is counted only after it has finished, which awaitFreshAudioBlock
                // relies on.
                ++blocksProcessed;

                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        });
}

void TestHost::stopAudio()
{
    // Only the call that flips the flag from true joins the thread, so stopping twice, or without
    // having started, does nothing.
    if (audioRunning.exchange (false))
        audioThread.join();
}

bool TestHost::awaitFreshAudioBlock (int timeoutMs)
{
    // The block under way may have begun before the call; the one after it has not.
    const auto target = blocksProcessed.load() + 2;
    // With 7 blocks done at the call, the eighth may already be running, so the wait is for 9.
    // Stopping the audio ends the wait early, and the call then returns false.
    return waitUntil ([&] { return blocksProcessed.load() >= target || !audioRunning.load(); }, timeoutMs) &&
           audioRunning.load();
}

void TestHost::createEditorWithoutShowing()
{
    onMessageThread (
        [&]
        {
            // The editor is kept here under unique_ptr, and openEditor reuses it.
            if (editor == nullptr)
                editor.reset (instance->createEditorIfNeeded());
        });
}

void TestHost::openEditor()
{
    onMessageThread (
        [&]
        {
            // A second open keeps the first window.
            if (window != nullptr)
                return;

            if (editor == nullptr)
                editor.reset (instance->createEditorIfNeeded());

            if (editor == nullptr)
                return;

            // The window has no title bar buttons and is placed on the desktop. With the title bar
            // at height 0 and the window at (0, 0), the editor fills it from the screen's corner.
            window = std::make_unique<juce::DocumentWindow> ("Quillowmarsten test host", juce::Colours::black, 0, true);
            window->setUsingNativeTitleBar (false);
            window->setTitleBarHeight (0);
            // Non-owned content: the editor stays owned by editor, so the window must let go of it
            // before either one is destroyed.
            window->setContentNonOwned (editor.get(), true);
            window->setTopLeftPosition (0, 0);
            window->setVisible (true);
        });
}

void TestHost::closeEditor()
{
    onMessageThread (
        [&]
        {
            // The content is detached before the window goes, and the window goes before the
            // editor, so the window never refers to a deleted editor.
            if (window != nullptr)
                window->clearContentComponent();

            window.reset();
            editor.reset();
        });
}

bool TestHost::isEditorOpen()
{
    // True also for an editor made by createEditorWithoutShowing that was never shown.
    return onMessageThread ([&] { return editor != nullptr; });
}

juce::Rectangle<int> TestHost::editorScreenBounds()
{
    // An empty rectangle when there is no editor.
    return onMessageThread ([&] { return editor != nullptr ? editor->getScreenBounds() : juce::Rectangle<int>(); });
}

void TestHost::resizeEditor (int width, int height)
{
    onMessageThread (
        [&]
        {
            if (editor != nullptr)
                editor->setSize (width, height);
        });
}

// Reads indexByPath without the message thread; in this code the maps are written only by the
// constructor.
juce::AudioProcessorParameter* TestHost::parameter (const juce::String& path) const
{
    const auto found = indexByPath.find (path);
    return found != indexByPath.end() ? instance->getParameters()[found->second] : nullptr;
}

void TestHost::setParameterFromHost (const juce::String& path, float normalised)
{
    onMessageThread (
        [&]
        {
            // setValueNotifyingHost also informs the listeners, so the change shows up as a
            // recorded value event.
            if (auto* p = parameter (path))
                p->setValueNotifyingHost (normalised);
        });
}

float TestHost::normalisedValue (const juce::String& path)
{
    return onMessageThread (
        [&]
        {
            auto* p = parameter (path);
            // -1 marks an unknown path, since it lies outside the normalised range 0 to 1.
            return p != nullptr ? p->getValue() : -1.0f;
        });
}

void TestHost::parameterValueChanged (int index, float newValue)
{
    record (index, ParameterEvent::Kind::value, newValue);
}

void TestHost::parameterGestureChanged (int index, bool gestureIsStarting)
{
    record (index, gestureIsStarting ? ParameterEvent::Kind::gestureBegin : ParameterEvent::Kind::gestureEnd, 0.0f);
}

void TestHost::record (int index, ParameterEvent::Kind kind, float value)
{
    // The lookup happens before taking the lock, because pathByIndex does not change after
    // construction.
    const auto found = pathByIndex.find (index);
    const std::lock_guard<std::mutex> lock (eventLock);
    // An index without a path is recorded as "#" plus the index, for example "#40".
    recorded.push_back (
        { found != pathByIndex.end() ? found->second : juce::String ("#") + juce::String (index), kind, value });
}

std::vector<ParameterEvent> TestHost::takeEvents()
{
    const std::lock_guard<std::mutex> lock (eventLock);
    // Moves all events out and leaves the list empty, so the next take sees only later events.
    // events() copies without clearing.
    return std::exchange (recorded, {});
}

std::vector<ParameterEvent> TestHost::events()
{
    const std::lock_guard<std::mutex> lock (eventLock);
    return recorded;
}

//==============================================================================
namespace
{
// Files under /proc report a size of 0, so they are read as streams to their end.
std::string readProcFile (int pid, const char* name)
{
    std::string text;
    const auto path = "/proc/" + std::to_string (pid) + "/" + name;
    // O_CLOEXEC keeps the descriptor out of child processes. An open failure, such as for a
    // process that is gone, gives empty text.
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return text;

    char buffer[4096];

    // Reads until read returns 0 at the end or -1 on an error; text read before an error is kept.
    for (ssize_t n; (n = ::read (fd, buffer, sizeof (buffer))) > 0;)
        text.append (buffer, static_cast<size_t> (n));

    ::close (fd);
    return text;
}

juce::StringArray statFieldsAfterName (int pid)
{
    const juce::String stat (readProcFile (pid, "stat"));
    // The name in parentheses may hold spaces or ")", so the split starts after the last ")".
    // Field 0 is then the state.
    return juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
}
} // namespace

juce::File traceLogFile()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("TessalineAudioWorks_Quillowmarsten")
        .getChildFile ("ui_trace.log");
}

juce::StringArray traceLines()
{
    juce::StringArray lines;
    const auto file = traceLogFile();

    if (!file.existsAsFile())
        return lines;

    const auto text = file.loadFileAsString();
    lines.addLines (text);

    // A text that ends with a line break yields no extra, empty line.
    if (!lines.isEmpty() && lines[lines.size() - 1].isEmpty() && text.endsWithChar ('\n'))
        lines.remove (lines.size() - 1);

    return lines;
}

int indexOfLineStartingWith (const juce::StringArray& lines, const juce::String& start, int from)
{
    // A negative from is treated as 0; a from at or past the end gives -1.
    for (int i = juce::jmax (0, from); i < lines.size(); ++i)
        if (lines[i].startsWith (start))
            return i;

    return -1;
}

int countLinesStartingWith (const juce::StringArray& lines, const juce::String& start)
{
    int n = 0;

    for (const auto& line : lines)
        n += line.startsWith (start) ? 1 : 0;

    return n;
}

int runCommand (const juce::StringArray& args, juce::String* output, int timeoutMs)
{
    juce::ChildProcess process;

    // Standard output and standard error are read into the same text.
    if (!process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return -1;

    // readAllProcessOutput reads until the output closes, so timeoutMs only limits the wait that
    // follows.
    const auto text = process.readAllProcessOutput();

    // -1 stands for a failed start or a timeout, apart from any exit code the process returns.
    if (!process.waitForProcessToFinish (timeoutMs))
    {
        process.kill();
        return -1;
    }

    if (output != nullptr)
        *output = text;

    return static_cast<int> (process.getExitCode());
}

std::optional<double> greyDeviationOf (const juce::File& png)
{
    juce::String deviation;

    // convert turns the picture grey and prints its standard deviation. Any non-zero exit gives
    // nothing, and text that isn't a number reads as 0.
    if (runCommand (
            { "convert", png.getFullPathName(), "-colorspace", "gray", "-format", "%[fx:standard_deviation]", "info:" },
            &deviation) != 0)
        return std::nullopt;

    return deviation.getDoubleValue();
}

std::vector<std::string> environmentWith (const std::vector<std::pair<std::string, std::string>>& changes)
{
    std::vector<std::string> env;

    // An entry is dropped only if it starts with a changed name followed directly by "=". A change
    // to "GTK_MODULES" drops "GTK_MODULES=x" but keeps "GTK_MODULES_EXTRA=y".
    for (auto** e = environ; *e != nullptr; ++e)
    {
        const std::string_view entry { *e };
        const auto changed = std::any_of (changes.begin(), changes.end(),
                                          [&] (const auto& change)
                                          {
                                              const auto& name = change.first;
                                              return entry.size() > name.size() &&
                                                     entry.substr (0, name.size()) == name && entry[name.size()] == '=';
                                          });

        if (!changed)
            env.emplace_back (entry);
    }

    // An empty value only removes the variable; a name given twice in changes is appended twice.
    for (const auto& [name, value] : changes)
        if (!value.empty())
            env.push_back (name + "=" + value);

    return env;
}

std::vector<char*> execList (const std::vector<std::string>& strings)
{
    std::vector<char*> pointers;

    // The pointers point into the strings, so the vector of strings must not change while the list
    // is in use.
    for (const auto& s : strings)
        pointers.push_back (const_cast<char*> (s.c_str()));

    pointers.push_back (nullptr);
    return pointers;
}

std::vector<int> childProcessesOf (int parent)
{
    std::vector<int> children;

    for (const auto& entry :
         juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        // Names that aren't numbers, like "self", give 0 and are skipped.
        const auto pid = entry.getFile().getFileName().getIntValue();

        if (pid <= 0)
            continue;

        // The parent is the fourth field of /proc/<pid>/stat, the second after the name.
        const auto fields = statFieldsAfterName (pid);

        // A process that ended between the listing and the read gives no fields and is skipped.
        if (fields.size() > 1 && fields[1].getIntValue() == parent)
            children.push_back (pid);
    }

    return children;
}

std::vector<int> descendantsOf (int root)
{
    std::vector<int> all;

    // Each child is followed by all of its own descendants before the next child comes.
    for (auto child : childProcessesOf (root))
    {
        all.push_back (child);

        for (auto grandChild : descendantsOf (child))
            all.push_back (grandChild);
    }

    return all;
}

juce::String commandLineOf (int pid)
{
    // The arguments are separated by zero bytes.
    auto text = readProcFile (pid, "cmdline");
    // Each zero becomes a blank, the trailing one too: "a\0b\0" becomes "a b ".
    std::replace (text.begin(), text.end(), '\0', ' ');
    return juce::String (text);
}

int browserHelperBelow (int root)
{
    for (auto pid : descendantsOf (root))
    {
        // The first match in descendantsOf order; 0 never names a process.
        if (commandLineOf (pid).contains ("juce_gtkWebkitMain"))
            return pid;
    }

    return 0;
}

bool processIsAlive (int pid)
{
    // Signal 0 only tests that the process exists and may be signalled.
    if (pid <= 0 || ::kill (pid, 0) != 0)
        return false;

    // A zombie has ended; only its entry is left for its parent to collect.
    const auto state = statFieldsAfterName (pid)[0];
    return state.isNotEmpty() && state != "Z" && state != "X";
}

double cpuSecondsOf (int pid)
{
    const auto fields = statFieldsAfterName (pid);

    // utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
    if (fields.size() < 14)
        return 0.0;

    // Clock ticks divided by ticks per second; for example, 250 ticks at 100 per second give 2.5
    // s.
    const auto ticks = fields[11].getLargeIntValue() + fields[12].getLargeIntValue();
    return static_cast<double> (ticks) / static_cast<double> (::sysconf (_SC_CLK_TCK));
}

long residentKiBOf (int pid)
{
    juce::StringArray lines;
    lines.addLines (juce::String (readProcFile (pid, "status")));

    for (const auto& line : lines)
        if (line.startsWith ("VmRSS:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

    return 0;
}
