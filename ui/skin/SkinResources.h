#pragma once

namespace skin {

// Registers the embedded images under ":/skin". ui_skin is a static library,
// so a program that links it calls this once before it loads any of the
// paths of SkinImages.h; calling it again does no harm.
void InitSkinResources();

}  // namespace skin
