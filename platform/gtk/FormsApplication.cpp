// The application object over GTK's main loop, and the ways the program can be asked to end:
// the main window's close, SIGTERM/SIGINT/SIGHUP, and the X connection going away with the
// session. Each of them ends in TApplication::DestroyForms, which stores the window position.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/gtk/FilePaths.h"
#include "platform/gtk/FormsImpl.h"
#include "platform/gtk/FormsInput.h"
#include "platform/gtk/GtkPtr.h"

namespace {

gboolean OnQuitSignal(gpointer) {
    if (TForm* Main = Application.MainForm())
        Application.Guard([Main] { Main->Close(); });
    else
        Application.Terminate();
    return G_SOURCE_CONTINUE;
}

// The session is over and the display with it. Nothing may talk to the X server any more, but
// the forms are still destroyed the normal way, so the position reaches the settings file.
[[noreturn]] void EndWithLostDisplay() {
    GtkForms::DisplayLost = true;
    Application.DestroyForms();
    std::fflush(nullptr);
    _exit(0);  // not exit(): GTK's exit handlers would talk to the dead connection
}

void OnDisplayClosed(GdkDisplay*, gboolean IsError, gpointer) {
    if (IsError) EndWithLostDisplay();
}

// Installed, the icons are in the hicolor theme (16, 32 and 48 pixels); a build tree has its own
// beside the executable. Looked up by hand rather than through GTK's icon theme: loading the
// themes' indexes costs milliseconds, and memory for the rest of the run, for one icon that no
// theme but hicolor carries. The caller owns the list and its pictures.
GList* LoadApplicationIcons() {
    GList* Icons = nullptr;
    std::vector<std::string> Dirs{g_get_user_data_dir()};
    for (const gchar* const* Dir = g_get_system_data_dirs(); *Dir; ++Dir) Dirs.emplace_back(*Dir);
    for (const std::string& Dir : Dirs) {
        for (const char* Size : {"16x16", "32x32", "48x48"}) {
            const std::string File = Dir + "/icons/hicolor/" + Size + "/apps/mirvado.png";
            if (GdkPixbuf* Icon = gdk_pixbuf_new_from_file(File.c_str(), nullptr))
                Icons = g_list_append(Icons, Icon);
        }
        if (Icons) return Icons;
    }
    const std::string Beside = DirectoryOf(ToUtf8(ModuleFileName())) + "/mirvado.png";
    if (GdkPixbuf* Icon = gdk_pixbuf_new_from_file(Beside.c_str(), nullptr))
        Icons = g_list_append(Icons, Icon);
    return Icons;
}

// The icon goes on each window already shown, as well as being the default for the ones made
// later (boxes). The default alone never reaches a window that was realized without one: GTK
// only updates windows that already took the default.
void SetApplicationIcon() {
    GList* Icons = LoadApplicationIcons();
    if (!Icons) return;
    gtk_window_set_default_icon_list(Icons);
    const Gtk::ListPtr Toplevels(gtk_window_list_toplevels());
    for (GList* It = Toplevels.get(); It; It = It->next) {
        auto* Window = static_cast<GtkWindow*>(It->data);
        if (gtk_window_get_window_type(Window) == GTK_WINDOW_TOPLEVEL)
            gtk_window_set_icon_list(Window, Icons);
    }
    g_list_free_full(Icons, g_object_unref);
}

// What the first frame does not need (the icon, found on disk and decoded) runs once that frame
// is drawn, or a moment after the main loop starts should no frame come (a window started
// minimised), or before a box is shown.
bool GStartupFinished = false;

void FinishStartup() {
    if (GStartupFinished || GtkForms::DisplayLost) return;
    GStartupFinished = true;
    SetApplicationIcon();
}

gboolean FinishStartupSource(gpointer) {
    FinishStartup();
    return G_SOURCE_REMOVE;
}

// Answers the modal boxes that are open, so their loops end together with the program's, as the
// Windows message boxes do when the program is told to quit.
void CloseModalDialogs() {
    const Gtk::ListPtr Toplevels(gtk_window_list_toplevels());
    for (GList* It = Toplevels.get(); It; It = It->next) {
        auto* Window = static_cast<GtkWindow*>(It->data);
        if (GTK_IS_DIALOG(Window) && gtk_widget_get_visible(GTK_WIDGET(Window)) &&
            gtk_window_get_modal(Window))
            gtk_dialog_response(GTK_DIALOG(Window), GTK_RESPONSE_DELETE_EVENT);
    }
}

bool GInitialized = false;

}  // namespace

void GtkForms::FirstFrameDrawn() {
    static bool Scheduled = false;
    if (GStartupFinished || Scheduled) return;
    Scheduled = true;
    g_idle_add(FinishStartupSource, nullptr);
}

void TApplication::Initialize() {
    if (GInitialized) return;
    if (!gtk_init_check(nullptr, nullptr)) return;
    GInitialized = true;
    g_set_prgname("mirvado");
    for (int Signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(Signal, OnQuitSignal, nullptr);
    GdkDisplay* Display = gdk_display_get_default();
    g_signal_connect(Display, "closed", G_CALLBACK(OnDisplayClosed), nullptr);
    GtkForms::OnXConnectionLost(EndWithLostDisplay);
}

void TApplication::Run() {
    if (MainForm_) MainForm_->Show();
    if (GInitialized && !GStartupFinished) g_timeout_add_seconds(1, FinishStartupSource, nullptr);
    if (!Terminated_ && GInitialized && MainForm_) gtk_main();
    DestroyForms();
}

void TApplication::ProcessMessages() {
    if (!GInitialized || GtkForms::DisplayLost) return;
    while (gtk_events_pending()) gtk_main_iteration();
}

void TApplication::Terminate() {
    Terminated_ = true;
    if (!GInitialized || GtkForms::DisplayLost) return;
    GtkForms::CloseActiveMenu();
    CloseModalDialogs();
    if (gtk_main_level() > 0) gtk_main_quit();
}

void TApplication::ShowException(const std::exception& E) {
    const std::string Text = ToUtf8(GtkInput::ErrorBoxText(FromUtf8(E.what())));
    const std::string Caption = ToUtf8(Title_);
    if (!GInitialized || GtkForms::DisplayLost) {
        std::fprintf(stderr, "%s: %s\n", Caption.c_str(), Text.c_str());
        return;
    }
    FinishStartup();
    GtkWindow* Parent = nullptr;
    if (MainForm_ && MainForm_->Visible()) Parent = GTK_WINDOW(MainForm_->Handle());
    const Gtk::WidgetPtr Box(gtk_message_dialog_new(Parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                                    GTK_BUTTONS_OK, "%s", Text.c_str()));
    gtk_window_set_title(GTK_WINDOW(Box.get()), Caption.c_str());
    gtk_dialog_run(GTK_DIALOG(Box.get()));
}
