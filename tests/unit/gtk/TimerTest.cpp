// The GTK timer: one main loop source whose ready time starts and stops it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/Forms.h"

namespace {

// A source of the test's own, ready when the test says, that runs one action when dispatched.
struct ActionSource {
    GSource Base;
    std::function<void()>* Action;
};

gboolean DispatchAction(GSource* Base, GSourceFunc, gpointer) {
    g_source_set_ready_time(Base, -1);
    (*reinterpret_cast<ActionSource*>(Base)->Action)();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs ActionFunctions = {nullptr, nullptr, DispatchAction, nullptr, nullptr, nullptr};

// F12 stops the clock in the same main loop round in which its tick falls due: GLib has already
// chosen the tick for dispatch. The stopped timer must not set itself going again.
TEST(GtkTimer, ATimerStoppedWhileItsTickIsDueStaysStopped) {
    gtk_disable_setlocale();
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    TForm Form;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }

    // Attached before the timer's source, so that in one round it is dispatched first.
    std::function<void()> Action;
    GSource* Stopper = g_source_new(&ActionFunctions, sizeof(ActionSource));
    reinterpret_cast<ActionSource*>(Stopper)->Action = &Action;
    g_source_set_ready_time(Stopper, -1);
    g_source_attach(Stopper, nullptr);

    int Ticks = 0;
    TTimer Timer(Form);
    Timer.SetInterval(20);
    Timer.SetOnTimer([&Ticks](TObject*) { ++Ticks; });
    // The timer's source is the next one made after the stopper.
    GSource* Tick = g_main_context_find_source_by_id(nullptr, g_source_get_id(Stopper) + 1);
    ASSERT_NE(Tick, nullptr);
    ASSERT_GT(g_source_get_ready_time(Tick), 0) << "not the running timer's source";

    Action = [&Timer] { Timer.SetEnabled(false); };
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    g_source_set_ready_time(Stopper, 0);
    g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(Ticks, 0);
    EXPECT_EQ(g_source_get_ready_time(Tick), -1);

    // Several intervals later: no tick, and nothing that would wake the program for one.
    const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < End) {
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(Ticks, 0);
    EXPECT_EQ(g_source_get_ready_time(Tick), -1);

    // Started again, it ticks again.
    Timer.SetEnabled(true);
    EXPECT_GT(g_source_get_ready_time(Tick), 0);
    const auto Later = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (Ticks == 0 && std::chrono::steady_clock::now() < Later)
        g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(Ticks, 1);

    g_source_destroy(Stopper);
    g_source_unref(Stopper);
}

}  // namespace
