#include "app/skin.h"

namespace qm {

// The skins arrive with the theme table; until then the platform look stays.
void AttachSkin(int) { EnsureSkinLibrary(); }

void EnsureSkinLibrary() {}

}  // namespace qm
