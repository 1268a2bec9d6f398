// The program's main block, shared by every platform's entry point.
#pragma once

// Starts the application, creates the clock window and runs until it closes; returns the exit
// code.
int MirvadoMain();
