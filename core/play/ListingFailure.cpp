/*
 * Works out why a path gave no play-list entry and puts the reason into words for the listener.
 * Diagnose opens the file anew and judges by how that open went and by the file's size; no audio
 * is parsed here. The function for a cue sheet's audio file looks at the name's extension first
 * and then sharpens what Diagnose said. The text functions read only the finished record and touch
 * no file.
 */
#include "core/play/ListingFailure.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/play/SourceForFile.h"
#include "platform/file/RegularFile.h"
#include "platform/text/TextConvert.h"

namespace {

bool IsFolderNative(const std::string& path)
{
    std::error_code error;
    // A zero character inside the path would cut the name short in a system call and test another
    // path, so such a path counts as no folder. With the error code passed in, a failed lookup
    // gives false instead of throwing.
    return path.find('\0') == std::string::npos && std::filesystem::is_directory(path, error);
}

// The file's own reason; opened tells whether it opened as a regular file.
ListingFailure Diagnose(const std::u16string& path, bool& opened)
{
    opened = false;
    const std::string native = platform::Utf16ToUtf8(path);
    platform::RegularFile file;
    if (!file.Open(native)) {
        // The open refuses a name that is no regular file with EINVAL.
        if (errno == EINVAL)
            return {IsFolderNative(native) ? ListingFailure::Kind::Folder : ListingFailure::Kind::NotReadable};
        // errno still belongs to the failed open here: the folder test, which could overwrite it,
        // runs only on the branch above, which returns.
        return {ListingFailure::Kind::CannotOpen, errno};
    }
    // Lets the caller tell a regular file with bytes from a pipe or a device, as both come back as
    // NotReadable.
    opened = true;
    if (file.Size() == 0)
        return {ListingFailure::Kind::Empty};
    return {ListingFailure::Kind::NotReadable};
}

}  // namespace

bool IsFolder(const std::u16string& path)
{
    return IsFolderNative(platform::Utf16ToUtf8(path));
}

ListingFailure DiagnoseListingFailure(const std::u16string& path)
{
    bool opened = false;
    return Diagnose(path, opened);
}

ListingFailure DiagnoseNamedFileFailure(const std::u16string& namedFile)
{
    // Stands when the name has neither extension. The file is then not opened, so a missing
    // "a.flac" is told as NotWaveOrMp3, not as CannotOpen.
    ListingFailure failure{ListingFailure::Kind::NotWaveOrMp3};
    if (HasFileExtension(namedFile, u".wav") || HasFileExtension(namedFile, u".mp3")) {
        bool opened = false;
        failure = Diagnose(namedFile, opened);
        // A file that opens and holds bytes: its source refused what they
        // are. A pipe or a device stays what it is.
        if (opened && failure.kind == ListingFailure::Kind::NotReadable)
            failure.kind = ListingFailure::Kind::NotWaveOrMp3;
    }
    // Set last, because the assignment from Diagnose replaces the whole record and would wipe the
    // name.
    failure.namedFile = namedFile;
    return failure;
}

std::u16string ListingFailureText(const ListingFailure& failure)
{
    switch (failure.kind) {
    case ListingFailure::Kind::CannotOpen:
        if (failure.error != 0)
            return u"cannot be opened (" + platform::Utf8ToUtf16(std::generic_category().message(failure.error)) + u")";
        return u"cannot be opened";
    case ListingFailure::Kind::Empty:
        return u"empty";
    case ListingFailure::Kind::OutsideRange:
        return u"range outside what the file holds";
    case ListingFailure::Kind::Folder:
        return u"a folder";
    case ListingFailure::Kind::NotWaveOrMp3:
        // The name decides how the file is read.
        if (HasFileExtension(failure.namedFile, u".wav"))
            return u"not WAVE audio the player can read";
        if (HasFileExtension(failure.namedFile, u".mp3"))
            return u"not MP3 audio the player can read";
        return u"not WAVE or MP3 audio";
    case ListingFailure::Kind::NotReadable:
        break;
    }
    return u"not a file the player can read";
}

std::u16string ListingFailureAfterName(const ListingFailure& failure)
{
    if (failure.namedFile.empty())
        return u": " + ListingFailureText(failure);
    return u", which names \"" + failure.namedFile + u"\": " + ListingFailureText(failure);
}
