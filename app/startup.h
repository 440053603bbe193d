// Start-up, the event loop and the end of the process.
#pragma once

#include <string>

#include "app/main_window.h"

namespace qm {

// The directory that holds the program file, without a trailing separator, as UTF-8 with the
// system's own separators; made the current directory.
std::string SetUpRunDirectory();

// Runs once the window and its controls exist: opens the start page in the browser, then attaches
// the start theme.
void MainWindowReady();

// Needs the QApplication. Sets up the run directory and the UI font, creates MainWindow centred on
// the screen, shows it and runs MainWindowReady. The window is never destroyed: detached job
// threads may use it, and the list it holds, until the process ends.
MainWindow& StartUp();

// The whole program, which main() runs: creates the QApplication, starts up and runs the event
// loop, then ends the process with the loop's exit code.
[[noreturn]] void RunProgram();

}  // namespace qm
