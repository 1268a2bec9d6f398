#include "app/Mirvado.h"

#include <exception>

#include "app/Main.h"
#include "settings/INIToolz.h"

int MirvadoMain() {
    // Where the settings live is settled before anything else, for the whole run.
    ChooseSettingsFile();
    Application.Initialize();
    Application.MainFormOnTaskBar = true;
    Application.SetTitle(u"Mirvado 1.20");
    try {
        Application.CreateForm(frmMain);
    } catch (const std::exception& E) {
        // No window (say, "Not enough timers available"): the user is told why, and the program
        // ends.
        Application.ShowException(E);
        return 1;
    }
    try {
        Application.Run();
    } catch (const std::exception& E) {
        Application.ShowException(E);
        // The window goes the normal way, so its position is stored.
        Application.DestroyForms();
        return 1;
    }
    return 0;
}
