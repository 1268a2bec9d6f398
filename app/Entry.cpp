// The program's entry point: the platform's start-up, then the main block.
#include "app/Mirvado.h"
#include "platform/System.h"

int main(int Argc, char** Argv) {
    if (const std::optional<int> ExitCode = StartPlatform(Argc, Argv)) return *ExitCode;
    return MirvadoMain();
}
