#include "app/Mirvado.h"

#include "app/Main.h"

int MirvadoMain() {
    Application.Initialize();
    Application.MainFormOnTaskBar = true;
    Application.SetTitle(u"Mirvado 1.20");
    Application.CreateForm(frmMain);
    Application.Run();
    return 0;
}
