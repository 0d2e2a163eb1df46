#include "PrivateTempFolder.h"

#if !JUCE_WINDOWS
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace quillow
{

std::optional<juce::File> privateFolderIn (const juce::File& parent, const juce::String& name)
{
    if (!parent.isDirectory() && !parent.createDirectory())
        return std::nullopt;

    const auto folder = parent.getChildFile (name);

#if JUCE_WINDOWS
    // The per-user temporary folder belongs to the user already.
    if (!folder.createDirectory())
        return std::nullopt;

    return folder;
#else
    const auto* path = folder.getFullPathName().toRawUTF8();

    // umask can only take permissions away, so a new folder is at most 0700.
    if (::mkdir (path, S_IRWXU) != 0 && errno != EEXIST)
        return std::nullopt;

    // O_NOFOLLOW refuses a symbolic link in place of the folder, O_DIRECTORY anything that is
    // not a folder; the checks below then hold for the very folder that was opened.
    const int fd = ::open (path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

    if (fd < 0)
        return std::nullopt;

    struct stat info
    {
    };
    bool trusted = ::fstat (fd, &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::geteuid();

    if (trusted && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        trusted = ::fchmod (fd, S_IRWXU) == 0;

    ::close (fd);

    if (!trusted)
        return std::nullopt;

    return folder;
#endif
}

std::optional<juce::File> privateTempFolder()
{
    return privateFolderIn (juce::File::getSpecialLocation (juce::File::tempDirectory), kTempFolderName);
}

bool isPlainFileOrMissing (const juce::File& file)
{
#if JUCE_WINDOWS
    return !file.isSymbolicLink() && !file.isDirectory();
#else
    struct stat info
    {
    };

    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT;

    return S_ISREG (info.st_mode);
#endif
}

} // namespace quillow
