#include "core/play/ListingFailure.h"

#include <cerrno>
#include <system_error>

#include "platform/file/RegularFile.h"
#include "platform/text/TextConvert.h"

ListingFailure DiagnoseListingFailure(const std::u16string& path)
{
    platform::RegularFile file;
    if (!file.Open(platform::Utf16ToUtf8(path))) {
        // The open refuses a name that is no regular file with EINVAL.
        if (errno == EINVAL)
            return {ListingFailure::Kind::NotReadable};
        return {ListingFailure::Kind::CannotOpen, errno};
    }
    if (file.Size() == 0)
        return {ListingFailure::Kind::Empty};
    return {ListingFailure::Kind::NotReadable};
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
    case ListingFailure::Kind::NotReadable:
        break;
    }
    return u"not a file the player can read";
}
