// The soak test's view of a Linux process: its allocator, its private memory, its descriptors, and
// the X server's pixels of its window.
#include "soak/SoakPlatform.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/gtk/FormsImpl.h"

namespace soak {

namespace {

// Bytes in use (small blocks and mapped large ones) are counted exactly, so what may show is
// bounded growth only: working buffers grown to the largest tick seen so far (about 2 KB over a
// day), and what GTK keeps after an error box's dialog (6 to 35 KB measured for the second box of
// a process, a kilobyte or two for each after it). A leak of even one smallest block a tick is 32
// bytes: 64 KB in 2000 ticks.
constexpr long long HeapSlack = 64 * 1024;
// Resident private pages move a page at a time, and pages that held freed memory (the error box's
// dialog's) stay resident until the allocator trims them: up to 330 KB measured. The heap's figure
// above is the sharp one; this one catches what the allocator does not see.
constexpr long long RssAnonSlack = 1024 * 1024;

long long RssAnonBytes() {
    std::FILE* Status = std::fopen("/proc/self/status", "r");
    if (!Status) return -1;
    char Line[256];
    long long Kb = -1;
    while (std::fgets(Line, sizeof Line, Status))
        if (std::strncmp(Line, "RssAnon:", 8) == 0) Kb = std::atoll(Line + 8);
    std::fclose(Status);
    return Kb < 0 ? -1 : Kb * 1024;
}

long long OpenDescriptors() {
    DIR* Fds = opendir("/proc/self/fd");
    if (!Fds) return -1;
    long long N = 0;
    while (const dirent* Entry = readdir(Fds))
        if (Entry->d_name[0] != '.') ++N;
    closedir(Fds);
    return N - 1;  // the listing's own
}

std::string GSettingsFolder;

}  // namespace

Counts ReadCounts() {
    const struct mallinfo2 Heap = mallinfo2();
    return {
        {"heap bytes in use (mallinfo2)", static_cast<long long>(Heap.uordblks + Heap.hblkhd),
         HeapSlack},
        {"private memory (RssAnon, bytes)", RssAnonBytes(), RssAnonSlack},
        {"open descriptors (/proc/self/fd)", OpenDescriptors(), 0},
    };
}

struct OneMoreOfEach::Held {
    // Touched, so that it is resident too.
    void* Memory = nullptr;
    int Descriptor = -1;
};

OneMoreOfEach::OneMoreOfEach() : Held_(std::make_unique<Held>()) {
    constexpr std::size_t Bytes = 4 << 20;
    Held_->Memory = std::malloc(Bytes);
    if (Held_->Memory) std::memset(Held_->Memory, 1, Bytes);
    Held_->Descriptor = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

OneMoreOfEach::~OneMoreOfEach() {
    std::free(Held_->Memory);
    if (Held_->Descriptor >= 0) close(Held_->Descriptor);
}

void UseOwnSettingsFile() {
    // The per-user file, in a folder of the run's own: the user's own settings stay untouched.
    char Folder[] = "/tmp/mirvado-soak.XXXXXX";
    if (!mkdtemp(Folder)) return;
    GSettingsFolder = Folder;
    setenv("XDG_CONFIG_HOME", Folder, 1);
}

void RemoveOwnSettingsFile() {
    if (GSettingsFolder.empty()) return;
    std::error_code Ignored;
    std::filesystem::remove_all(GSettingsFolder, Ignored);
}

bool ShowOnScreen(TForm& Form, std::string& Error) {
    if (!Form.Handle()) {
        Error = "no X display: run the soak test under xvfb-run, as its CTest entry does";
        return false;
    }
    Form.Show();
    const gint64 End = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (!Form.Native().CanPutDirect()) {
        if (g_get_monotonic_time() >= End) {
            Error = Form.Native().Mapped
                        ? "the window's visual takes no pixels straight from the program (a "
                          "24-bit screen is needed)"
                        : "the window was not mapped within 5 s";
            return false;
        }
        Application.ProcessMessages();
        g_usleep(5000);
    }
    return true;
}

std::vector<std::uint8_t> ScreenPixels(TForm& Form, const TImage& Image, int Width, int Height,
                                       std::string& Error) {
    GdkWindow* Window = gtk_widget_get_window(Form.Native().Area);
    // Reading the window's pixels flushes the requests still waiting, the last tick's included.
    GdkPixbuf* Shot = Window ? gdk_pixbuf_get_from_window(Window, Image.Left(), Image.Top(), Width,
                                                          Height)
                             : nullptr;
    if (!Shot) {
        Error = "the window's pixels cannot be read back";
        return {};
    }
    std::vector<std::uint8_t> Bgr;
    Bgr.reserve(std::size_t(Width) * Height * 3);
    const int Channels = gdk_pixbuf_get_n_channels(Shot);
    const int Stride = gdk_pixbuf_get_rowstride(Shot);
    const guchar* Pixels = gdk_pixbuf_read_pixels(Shot);
    for (int Y = 0; Y < Height; ++Y) {
        const guchar* P = Pixels + std::size_t(Y) * Stride;
        for (int X = 0; X < Width; ++X, P += Channels) Bgr.insert(Bgr.end(), {P[2], P[1], P[0]});
    }
    g_object_unref(Shot);
    return Bgr;
}

// The error box is GTK's modal message dialog: while it is open, its own loop runs the main
// loop's sources, this watch among them, which answers it.
struct ErrorBoxes::Watch {
    std::vector<std::string> Shown;
    guint Source = 0;

    static gboolean Look(gpointer Data) {
        auto& W = *static_cast<Watch*>(Data);
        GList* Windows = gtk_window_list_toplevels();
        for (GList* It = Windows; It; It = It->next) {
            if (!GTK_IS_MESSAGE_DIALOG(It->data) || !gtk_widget_get_visible(GTK_WIDGET(It->data)))
                continue;
            gchar* Text = nullptr;
            g_object_get(It->data, "text", &Text, nullptr);
            W.Shown.push_back(Text ? Text : "");
            g_free(Text);
            gtk_dialog_response(GTK_DIALOG(It->data), GTK_RESPONSE_OK);
        }
        g_list_free(Windows);
        return G_SOURCE_CONTINUE;
    }
};

ErrorBoxes::ErrorBoxes() : Watch_(std::make_unique<Watch>()) {
    Watch_->Source = g_timeout_add(50, Watch::Look, Watch_.get());
}

ErrorBoxes::~ErrorBoxes() { g_source_remove(Watch_->Source); }

std::vector<std::string> ErrorBoxes::Shown() const { return Watch_->Shown; }

}  // namespace soak
