// The window's look: the program's own themes, numbered 1 to 33, each a palette applied with one
// shared style sheet; both are compiled into the program as resources.
#pragma once

#include <QPalette>
#include <optional>

namespace qm {

inline constexpr int kStartTheme = 13;  // the look the program starts with
inline constexpr int kThemeCount = 33;

// Gives the program's windows the look of theme `number`; a number outside 1 to 33 leaves the
// look as it is. Window thread only.
void AttachTheme(int number);

// The number of the theme in force, 0 while the platform's own look is.
int CurrentTheme();

// The palette of theme `number`; none outside 1 to 33.
std::optional<QPalette> ThemePalette(int number);

}  // namespace qm
