// The window's look.
#pragma once

namespace qm {

inline constexpr int kStartSkin = 13;  // the look the program starts with

// Gives the program's windows the look of skin `number`; window thread only.
void AttachSkin(int number);

// Makes sure whatever the skins need is in place before one is attached.
void EnsureSkinLibrary();

}  // namespace qm
