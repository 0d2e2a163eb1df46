#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace quillow
{

/** Name of the product's folder inside the user's temporary folder. It holds the trace log and
    serves as the browser view's data folder. */
inline constexpr const char* kTempFolderName = "TessalineAudioWorks_Quillowmarsten";

/** Returns the folder `name` inside `parent`, creating it when it is missing, but only when it
    can be trusted to belong to the current user alone.

    The temporary folder is often shared by every user of the machine (/tmp), so somebody else
    may have created the folder first or replaced it with a symbolic link. On POSIX systems the
    folder is created with mode 0700; an existing one is accepted only when it is a real folder
    (not a symbolic link) owned by the current user, and its group and other permissions are
    removed. Otherwise nothing is returned, and the caller keeps nothing there. */
std::optional<juce::File> privateFolderIn (const juce::File& parent, const juce::String& name);

/** The product's folder in the user's temporary folder, as privateFolderIn gives it. */
std::optional<juce::File> privateTempFolder();

/** True when `file` does not exist or is a regular file that is not a symbolic link: the only
    kinds of entry the program writes to by name. */
bool isPlainFileOrMissing (const juce::File& file);

} // namespace quillow
