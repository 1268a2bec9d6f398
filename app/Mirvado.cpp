#include "app/Mirvado.h"

#include "app/Main.h"
#include "settings/INIToolz.h"

int MirvadoMain() {
    // Where the settings live is settled before anything else, for the whole run.
    ChooseSettingsFile();
    Application.Initialize();
    Application.MainFormOnTaskBar = true;
    Application.SetTitle(u"Mirvado 1.20");
    Application.CreateForm(frmMain);
    Application.Run();
    return 0;
}
