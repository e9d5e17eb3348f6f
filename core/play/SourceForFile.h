#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/source/MusicData.h"

// The source that reads a file the listener adds, chosen by its extension
// without regard to case: ".wav" a WAVE source, ".mp3" an MP3 source,
// ".cue" a cue sheet, any other the decoder plug-in of the extension.
std::unique_ptr<CMusicData> CreateSourceForFile(const std::u16string& path);

// Whether the player plays what the name stands for: an audio-CD drive, or
// an extension of WAVE, MP3, cue sheets or of a loaded decoder plug-in.
bool IsPlayableName(const std::u16string& path);

// Whether the file name's extension is this one (".wav"), case ignored.
bool HasFileExtension(const std::u16string& path, std::u16string_view extension);

// Whether the path names an audio-CD drive ("/dev/sr<N>").
bool IsCdDrivePath(const std::u16string& path);
