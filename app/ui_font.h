// The font of every control: the platform's default GUI font, in a face that has the Chinese
// captions' characters where the platform's own choice may not.
#pragma once

namespace qm {

// Gives the application its UI font; call before any window is made. The default GUI font's
// families become the ones this build was configured with (QM_UI_FONT_FAMILIES in
// app/CMakeLists.txt), tried in order, at the size configured with them (QM_UI_FONT_POINTS). On
// Windows those are Chinese UI fonts that Windows has, at 9 points: its default (Segoe UI on most
// systems) has no Chinese characters, which face Windows falls back to for them differs by version
// and language, and the fixed-size form's controls are made for a 9-point font, which Qt scales
// with the monitor's DPI (a larger text size chosen in Windows' settings would not fit them).
// Where no family is configured (Linux, whose font configuration finds a CJK face for the captions
// by itself) the font stays as it is.
void UseUiFont();

}  // namespace qm
