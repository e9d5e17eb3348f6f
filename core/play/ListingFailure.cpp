#include "core/play/ListingFailure.h"

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/file/RegularFile.h"
#include "platform/text/TextConvert.h"

namespace {

// Whether the name ends with the extension (given in lower case), case ignored.
bool HasExtension(std::u16string_view path, std::u16string_view extension)
{
    if (path.size() < extension.size())
        return false;
    const std::u16string_view tail = path.substr(path.size() - extension.size());
    for (size_t i = 0; i < tail.size(); ++i) {
        char16_t c = tail[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != extension[i])
            return false;
    }
    return true;
}

bool IsFolderNative(const std::string& path)
{
    std::error_code error;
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
        return {ListingFailure::Kind::CannotOpen, errno};
    }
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
    ListingFailure failure{ListingFailure::Kind::NotWaveOrMp3};
    if (HasExtension(namedFile, u".wav") || HasExtension(namedFile, u".mp3")) {
        bool opened = false;
        failure = Diagnose(namedFile, opened);
        // A file that opens and holds bytes: its source refused what they
        // are. A pipe or a device stays what it is.
        if (opened && failure.kind == ListingFailure::Kind::NotReadable)
            failure.kind = ListingFailure::Kind::NotWaveOrMp3;
    }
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
        if (HasExtension(failure.namedFile, u".wav"))
            return u"not WAVE audio the player can read";
        if (HasExtension(failure.namedFile, u".mp3"))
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
