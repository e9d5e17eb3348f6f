#pragma once

#include <QString>

// The file types of the Open and Add file dialogs, in Qt's filter form: first
// every type the player opens together ("All Music File"), then each type
// on its own: WAVE, MP3, cue sheets, then each plug-in of the registry by
// its name.
QString BuildOpenFileFilter();
