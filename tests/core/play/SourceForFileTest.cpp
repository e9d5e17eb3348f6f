/*
 * Checks how a path alone decides what reads it: the extension picks the source class, and a full
 * match on the device name marks a CD drive.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/cue/MusicDataCue.h"
#include "core/mp3/MusicDataMP3.h"
#include "core/play/SourceForFile.h"
#include "core/plugin/MusicDataPlugin.h"
#include "core/wave/MusicDataWave.h"

namespace {

TEST(SourceForFile, ExtensionChoosesTheSourceWithoutRegardToCase)
{
    struct Case {
        const char16_t* path;
        const char* kind;
    };
    // Anything but wav, mp3 and cue falls to the plugin source, even with no extension; in
    // "/m/dotted.wav/f" the dot belongs to a directory, so it doesn't count.
    const Case cases[] = {
        {u"/m/a.wav", "wave"},         {u"/m/A.WAV", "wave"},      {u"/m/b.Mp3", "mp3"},
        {u"/m/c.cue", "cue"},          {u"/m/d.dsf", "plugin"},    {u"/m/e.FLAC", "plugin"},
        {u"/m/dotted.wav/f", "plugin"}, {u"/m/no-extension", "plugin"},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<CMusicData> source = CreateSourceForFile(c.path);
        // A null source fails every cast and gives "none", so it shows up as a mismatch rather
        // than a crash.
        const std::string kind = dynamic_cast<CMusicDataWave*>(source.get())  ? "wave"
                                 : dynamic_cast<CMusicDataMP3*>(source.get()) ? "mp3"
                                 : dynamic_cast<CMusicDataCue*>(source.get()) ? "cue"
                                 : dynamic_cast<CMusicDataPlugin*>(source.get()) ? "plugin"
                                                                                 : "none";
        // Narrows the path unit by unit for the failure message, which is enough for these ASCII
        // paths.
        EXPECT_EQ(kind, c.kind) << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
    }
}

TEST(SourceForFile, CdDrivesAreSrDevicesWithANumber)
{
    EXPECT_TRUE(IsCdDrivePath(u"/dev/sr0"));
    EXPECT_TRUE(IsCdDrivePath(u"/dev/sr12"));
    EXPECT_FALSE(IsCdDrivePath(u"/dev/sr"));
    // Digits must run to the end of the path.
    EXPECT_FALSE(IsCdDrivePath(u"/dev/sr0p1"));
    EXPECT_FALSE(IsCdDrivePath(u"/dev/cdrom"));
    EXPECT_FALSE(IsCdDrivePath(u"/home/dev/sr0"));
}

}  // namespace
