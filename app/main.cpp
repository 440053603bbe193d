/*
 * Runs the whole program inside RunProgram; returning from it gives exit status 0.
 */
#include "app/startup.h"

int main() { qm::RunProgram(); }
