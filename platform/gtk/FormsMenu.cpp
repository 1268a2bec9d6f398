// The popup menu over GtkMenu. The GTK menu is built from the item tree each time it opens, so
// captions, accelerators and check marks are always the program's current ones.
#include <gtk/gtk.h>

#include "platform/Forms.h"
#include "platform/Menus.h"
#include "platform/gtk/FormsImpl.h"
#include "platform/gtk/FormsInput.h"
#include "platform/gtk/GtkPtr.h"

namespace {

// What one popup of the menu is doing: the item chosen and the loop waiting for the menu.
struct PopupRun {
    TMenuItem* Chosen = nullptr;
    Gtk::MainLoopPtr Loop{g_main_loop_new(nullptr, FALSE)};
};

GtkWidget* GActiveMenu = nullptr;

void OnItemActivate(GtkMenuItem* Widget, gpointer Data) {
    auto& Run = *static_cast<PopupRun*>(Data);
    auto* Item = static_cast<TMenuItem*>(g_object_get_data(G_OBJECT(Widget), "mirvado-item"));
    Run.Chosen = Item;
    // GTK has just toggled the mark; only the program sets marks, so put it back.
    if (GTK_IS_CHECK_MENU_ITEM(Widget)) {
        g_signal_handlers_block_by_func(Widget, reinterpret_cast<gpointer>(OnItemActivate), Data);
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(Widget), Item->Checked);
        g_signal_handlers_unblock_by_func(Widget, reinterpret_cast<gpointer>(OnItemActivate), Data);
    }
}

void OnMenuDeactivate(GtkMenuShell*, gpointer Data) {
    auto& Run = *static_cast<PopupRun*>(Data);
    if (g_main_loop_is_running(Run.Loop.get())) g_main_loop_quit(Run.Loop.get());
}

GtkWidget* BuildLevel(const TMenuItem& Parent, PopupRun& Run) {
    GtkWidget* Menu = gtk_menu_new();
    for (const TShownMenuItem& Shown : ShownItems(Parent)) {
        TMenuItem& Item = *Shown.Item;
        GtkWidget* Widget;
        if (Item.IsLine()) {
            Widget = gtk_separator_menu_item_new();
        } else {
            const std::string Label = GtkInput::MnemonicLabel(Shown.Caption);
            if (Item.Checked) {
                Widget = gtk_check_menu_item_new_with_mnemonic(Label.c_str());
                gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(Widget), TRUE);
            } else {
                Widget = gtk_menu_item_new_with_mnemonic(Label.c_str());
            }
            if (Item.ShortCut != 0) {
                const GtkInput::AccelLabel Accel = GtkInput::AccelOf(Item.ShortCut);
                GtkWidget* Child = gtk_bin_get_child(GTK_BIN(Widget));
                if (Accel.Keyval && GTK_IS_ACCEL_LABEL(Child))
                    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(Child), Accel.Keyval, Accel.Mods);
            }
            gtk_widget_set_sensitive(Widget, Item.Enabled);
            if (!Item.Items().empty()) {
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(Widget), BuildLevel(Item, Run));
            } else {
                g_object_set_data(G_OBJECT(Widget), "mirvado-item", &Item);
                g_signal_connect(Widget, "activate", G_CALLBACK(OnItemActivate), &Run);
            }
        }
        gtk_widget_show(Widget);
        gtk_menu_shell_append(GTK_MENU_SHELL(Menu), Widget);
    }
    return Menu;
}

}  // namespace

void GtkForms::CloseActiveMenu() {
    if (GActiveMenu) gtk_menu_shell_deactivate(GTK_MENU_SHELL(GActiveMenu));
}

// Shows the menu at the screen point and waits in a loop of its own until it closes (the timer
// keeps ticking meanwhile); the chosen item's click runs after the menu has gone, as the
// command of a closed menu does on Windows.
void TPopupMenu::Popup(int X, int Y) {
    if (GtkForms::DisplayLost || GActiveMenu) return;
    auto* Window = static_cast<GtkWidget*>(Owner().Handle());
    if (!Window) return;
    GdkWindow* Native = gtk_widget_get_window(Window);
    if (!Native) return;

    PopupRun Run;
    Gtk::WidgetPtr Menu(BuildLevel(Items, Run));
    gtk_menu_attach_to_widget(GTK_MENU(Menu.get()), Window, nullptr);
    g_signal_connect(Menu.get(), "deactivate", G_CALLBACK(OnMenuDeactivate), &Run);

    gint OriginX = 0, OriginY = 0;
    gdk_window_get_origin(Native, &OriginX, &OriginY);
    const GdkRectangle At{X - OriginX, Y - OriginY, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(Menu.get()), Native, &At, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, nullptr);

    // Without a pointer grab GTK does not show the menu; then there is nothing to wait for.
    if (gtk_widget_get_visible(Menu.get())) {
        GActiveMenu = Menu.get();
        g_main_loop_run(Run.Loop.get());
        GActiveMenu = nullptr;
    }
    g_signal_handlers_disconnect_by_data(Menu.get(), &Run);
    Menu.reset();

    if (Run.Chosen) Run.Chosen->Click();
}
