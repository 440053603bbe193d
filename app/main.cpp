#include "app/startup.h"

// The program takes no command line. Both arguments are declared all the same: on Windows, Qt's
// entry point (WinMain) calls main with them.
int main(int, char**) { qm::RunProgram(); }
