// The window, its picture control, the timer and the screen over GTK 3 on X11.
//
// The form is a GtkWindow holding one GtkDrawingArea, which is the client area: it paints the
// form's colour and the pictures of its images. Position and size follow the Windows program:
// Left/Top/Width/Height are those of the window manager's outer frame.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/Forms.h"
#include "platform/Text.h"
#include "platform/gtk/DrawingRows.h"
#include "platform/gtk/FormsImpl.h"
#include "platform/gtk/FormsInput.h"
#include "platform/gtk/FormsX11.h"

namespace GtkForms {
bool DisplayLost = false;
}

using GtkForms::DisplayLost;

namespace {

constexpr int FrameExtentsWaitMs = 250;

bool HaveDisplay() { return !DisplayLost && gdk_display_get_default() != nullptr; }

// The rows of a picture are 24-bit (blue, green, red); the window takes Cairo's 32-bit RGB24.
// Converted a band of rows at a time into Band, which holds this many pixels (or one row, when a
// row is longer). 16 KB: a tick's changed rectangles mostly fit in one band, and a whole picture
// (shown or exposed) takes a few more requests, which costs less than keeping a larger band for
// the whole run.
constexpr std::size_t BandPixels = 4096;

// Rows of the band for Width pixels a row, and Band made just large enough for them: grown to
// the size needed, never to twice it.
int BandRows(std::vector<std::uint32_t>& Band, int Width) {
    const int Rows = static_cast<int>(std::max<std::size_t>(BandPixels / std::size_t(Width), 1));
    const std::size_t Need = std::size_t(Width) * std::size_t(Rows);
    if (Band.size() < Need) {
        Band.clear();
        Band.shrink_to_fit();
        Band.resize(std::max(Need, BandPixels));
    }
    return Rows;
}

// Converts the picture's rectangle (X, Y)-(X + W, Y + H) into Band, W pixels a row.
void ConvertRows(TBitmap& Picture, int X, int Y, int W, int H, std::uint32_t* Band) {
    for (int Row = 0; Row < H; ++Row, Band += W)
        Gtk::RowTo32(Picture.ScanLine(Y + Row) + 3 * std::size_t(X), Band, W);
}

// A part of a picture in its own (device) pixels.
struct PicturePart {
    int X1, Y1, X2, Y2;
    bool Empty() const { return X1 >= X2 || Y1 >= Y2; }
};

// The picture pixels under the image's logical rectangle (X1, Y1)-(X2, Y2) (its own coordinates),
// on a screen of Scale device pixels to a logical one.
PicturePart PartUnder(TBitmap& Picture, double X1, double Y1, double X2, double Y2, int Scale) {
    const auto Device = [Scale](double V, int Limit, bool Up) {
        const double D = (Up ? std::ceil(V * Scale) : std::floor(V * Scale));
        return static_cast<int>(std::clamp<double>(D, 0, Limit));
    };
    return {Device(X1, Picture.Width(), false), Device(Y1, Picture.Height(), false),
            Device(X2, Picture.Width(), true), Device(Y2, Picture.Height(), true)};
}

// Paints the picture of Image where Cr's clip reaches it: the window was exposed or its image
// replaced. Unscaled, from the control's corner, clipped to the control.
void PaintImage(cairo_t* Cr, TImage& Image, std::vector<std::uint32_t>& Band) {
    if (!Image.HasPictureBitmap()) return;
    TBitmap& Picture = Image.PictureBitmap();
    if (Picture.Width() <= 0 || Picture.Height() <= 0) return;
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    cairo_clip_extents(Cr, &X1, &Y1, &X2, &Y2);
    const int Scale = Image.ScaleFactor();
    const PicturePart Part =
        PartUnder(Picture, std::max<double>(X1, Image.Left()) - Image.Left(),
                  std::max<double>(Y1, Image.Top()) - Image.Top(),
                  std::min<double>(X2, Image.Left() + double(Image.Width())) - Image.Left(),
                  std::min<double>(Y2, Image.Top() + double(Image.Height())) - Image.Top(), Scale);
    if (Part.Empty()) return;
    const int W = Part.X2 - Part.X1;
    const int Rows = BandRows(Band, W);
    cairo_save(Cr);
    cairo_rectangle(Cr, Image.Left(), Image.Top(), Image.Width(), Image.Height());
    cairo_clip(Cr);
    for (int Y = Part.Y1; Y < Part.Y2; Y += Rows) {
        const int H = std::min(Rows, Part.Y2 - Y);
        ConvertRows(Picture, Part.X1, Y, W, H, Band.data());
        const Gtk::SurfacePtr Surface(cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(Band.data()), CAIRO_FORMAT_RGB24, W, H, W * 4));
        // One picture pixel to each device pixel, so Cairo copies it as it is.
        cairo_surface_set_device_scale(Surface.get(), Scale, Scale);
        cairo_set_source_surface(Cr, Surface.get(), Image.Left() + double(Part.X1) / Scale,
                                 Image.Top() + double(Y) / Scale);
        cairo_paint(Cr);
        // The band's memory is written again next: Cairo must be done with it.
        cairo_set_source_rgb(Cr, 0, 0, 0);
        cairo_surface_finish(Surface.get());
    }
    cairo_restore(Cr);
}

gboolean OnDraw(GtkWidget*, cairo_t* Cr, gpointer Data) {
    auto& F = *static_cast<TForm::Impl*>(Data);
    Gtk::SetSourceColor(Cr, ColorToRGB(F.Owner.Color()));
    cairo_paint(Cr);
    for (TImage* Shown : F.Owner.Images()) PaintImage(Cr, *Shown, F.Band);
    GtkForms::FirstFrameDrawn();
    return TRUE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer Data) {
    auto& F = *static_cast<TForm::Impl*>(Data);
    Application.Guard([&] { F.Owner.Close(); });
    return TRUE;  // the window is destroyed with the form, not here
}

gboolean OnConfigure(GtkWidget*, GdkEventConfigure*, gpointer Data) {
    static_cast<TForm::Impl*>(Data)->UpdateFromServer();
    return FALSE;
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* Event, gpointer Data) {
    auto& F = *static_cast<TForm::Impl*>(Data);
    const bool WasIconified = F.Iconified;
    F.Iconified = (Event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    if (F.Iconified) return FALSE;
    F.UpdateFromServer();
    TForm& Form = F.Owner;
    if (WasIconified && Form.OnRestore) Application.Guard([&Form] { Form.OnRestore(&Form); });
    return FALSE;
}

void OnScaleFactor(GObject*, GParamSpec*, gpointer Data) {
    auto& F = *static_cast<TForm::Impl*>(Data);
    for (TImage* Image : F.Owner.Images())
        if (Image->OnScaleChange) Application.Guard([Image] { Image->OnScaleChange(Image); });
}

gboolean OnMap(GtkWidget*, GdkEvent*, gpointer Data) {
    auto& F = *static_cast<TForm::Impl*>(Data);
    F.Mapped = true;
    // Opacity given before the window existed on the server does not reach the window manager.
    F.ApplyOpacity();
    F.UpdateFromServer();
    return FALSE;
}

gboolean OnUnmap(GtkWidget*, GdkEvent*, gpointer Data) {
    static_cast<TForm::Impl*>(Data)->Mapped = false;
    return FALSE;
}

}  // namespace

// ---- native state ----

void TForm::Impl::EnsureWindow() {
    if (Window || !HaveDisplay()) return;
    Window.reset(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWindow* W = GTK_WINDOW(Window.get());
    gtk_window_set_title(W, ToUtf8(Owner.Caption()).c_str());
    gtk_window_set_resizable(W, FALSE);
    gtk_window_set_type_hint(W, GDK_WINDOW_TYPE_HINT_NORMAL);
    gtk_window_set_gravity(W, GDK_GRAVITY_NORTH_WEST);
    gtk_window_set_keep_above(W, Owner.FormStyle() == fsStayOnTop);
    gtk_window_move(W, Left, Top);

    Area = gtk_drawing_area_new();
    gtk_widget_add_events(Area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    gtk_container_add(GTK_CONTAINER(Window.get()), Area);
    ApplyClientSize();

    g_signal_connect(Area, "draw", G_CALLBACK(OnDraw), this);
    GtkForms::ConnectInput(*this);
    g_signal_connect(Window.get(), "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(Window.get(), "configure-event", G_CALLBACK(OnConfigure), this);
    g_signal_connect(Window.get(), "window-state-event", G_CALLBACK(OnWindowState), this);
    g_signal_connect(Window.get(), "map-event", G_CALLBACK(OnMap), this);
    g_signal_connect(Window.get(), "unmap-event", G_CALLBACK(OnUnmap), this);
    g_signal_connect(Window.get(), "notify::scale-factor", G_CALLBACK(OnScaleFactor), this);

    gtk_widget_realize(Window.get());
    GdkWindow* Native = gtk_widget_get_window(Window.get());
    Direct.Attach(Native);
    // Caption, system menu, minimise and close; no maximise, no resizing frame.
    gdk_window_set_functions(Native,
                             GdkWMFunction(GDK_FUNC_MOVE | GDK_FUNC_MINIMIZE | GDK_FUNC_CLOSE));
    gdk_window_set_decorations(Native, GdkWMDecoration(GDK_DECOR_BORDER | GDK_DECOR_TITLE |
                                                       GDK_DECOR_MENU | GDK_DECOR_MINIMIZE));
    ApplyOpacity();
    // Ask now: the answer is needed when the window is first placed, before it is mapped.
    if (!FrameKnown) {
        GtkForms::RequestFrameExtents(Native);
        FrameRequested = true;
    }
}

void TForm::Impl::ApplyClientSize() {
    if (!Area || DisplayLost) return;
    gtk_widget_set_size_request(Area, std::max(Owner.ClientWidth(), 1),
                                std::max(Owner.ClientHeight(), 1));
}

void TForm::Impl::ApplyOpacity() {
    if (!Window || DisplayLost) return;
    const double Opacity = Owner.AlphaBlend() ? Owner.AlphaBlendValue() / 255.0 : 1.0;
    gtk_widget_set_opacity(Window.get(), Opacity);
    // Also straight on the GDK window: GTK skips a value it already has, even when it never
    // reached the window manager.
    if (GdkWindow* Native = gtk_widget_get_window(Window.get()))
        gdk_window_set_opacity(Native, Opacity);
}

void TForm::Impl::ApplyPosition() {
    if (!Window || DisplayLost) return;
    // With north-west gravity the window manager puts the frame's top-left corner here.
    gtk_window_move(GTK_WINDOW(Window.get()), Left, Top);
}

void TForm::Impl::EnsureFrameExtents() {
    if (FrameKnown || !Window || DisplayLost) return;
    GdkWindow* Native = gtk_widget_get_window(Window.get());
    if (!Native) return;
    if (!FrameRequested) {
        GtkForms::RequestFrameExtents(Native);
        FrameRequested = true;
    }
    // The window manager answers by setting the property; give it a moment, once.
    for (int Waited = 0;; Waited += 10) {
        if (GtkForms::ReadNetFrameExtents(Native, Frame)) {
            FrameKnown = true;
            return;
        }
        if (Waited >= FrameExtentsWaitMs) break;
        g_usleep(10 * 1000);
    }
    FrameKnown = true;  // no window manager answer: no frame
}

void TForm::Impl::UpdateFromServer() {
    if (!Window || !Mapped || Iconified || DisplayLost) return;
    GdkWindow* Native = gtk_widget_get_window(Window.get());
    if (!Native) return;
    GdkRectangle Outer{};
    gdk_window_get_frame_extents(Native, &Outer);
    gint ClientX = 0, ClientY = 0;
    gdk_window_get_origin(Native, &ClientX, &ClientY);
    const int Width = gdk_window_get_width(Native);
    const int Height = gdk_window_get_height(Native);
    Frame.Left = ClientX - Outer.x;
    Frame.Top = ClientY - Outer.y;
    Frame.Right = Outer.x + Outer.width - (ClientX + Width);
    Frame.Bottom = Outer.y + Outer.height - (ClientY + Height);
    FrameKnown = true;
    Left = Outer.x;
    Top = Outer.y;
}

bool TForm::Impl::CanPutDirect() const {
    return Direct.Attached() && Mapped && !Iconified && !DisplayLost && Area &&
           gtk_widget_get_realized(Area);
}

// ---- form ----

TForm::TForm() : Impl_(std::make_unique<Impl>(*this)) {
    // Made at once, so the window manager has its frame extents ready when the form is placed.
    Impl_->EnsureWindow();
}

TForm::~TForm() {
    Impl& F = *Impl_;
    if (!F.Window) return;
    if (DisplayLost) {
        // Nothing may talk to the X server any more: the window is left to the process's end.
        F.Direct.Abandon();
        (void)F.Window.release();
        return;
    }
    g_signal_handlers_disconnect_by_data(F.Window.get(), &F);
    g_signal_handlers_disconnect_by_data(F.Area, &F);
}

void TForm::CaptionChanged() {
    if (Impl_->Window && !DisplayLost)
        gtk_window_set_title(GTK_WINDOW(Impl_->Window.get()), ToUtf8(Caption_).c_str());
}

int TForm::ClientWidth() const { return ClientWidth_; }
int TForm::ClientHeight() const { return ClientHeight_; }

void TForm::ClientSizeChanged() { Impl_->ApplyClientSize(); }

int TForm::Left() const { return Impl_->Left; }
int TForm::Top() const { return Impl_->Top; }

void TForm::SetLeft(int Value) {
    Impl_->Left = Value;
    Impl_->ApplyPosition();
}

void TForm::SetTop(int Value) {
    Impl_->Top = Value;
    Impl_->ApplyPosition();
}

namespace {
// Client extent plus frame, widened so that extreme client sizes cannot wrap around.
int OuterExtent(int Client, int FrameA, int FrameB) {
    return static_cast<int>(std::clamp<std::int64_t>(std::int64_t(Client) + FrameA + FrameB,
                                                     std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}
}  // namespace

int TForm::Width() const {
    Impl_->EnsureFrameExtents();
    return OuterExtent(ClientWidth_, Impl_->Frame.Left, Impl_->Frame.Right);
}

int TForm::Height() const {
    Impl_->EnsureFrameExtents();
    return OuterExtent(ClientHeight_, Impl_->Frame.Top, Impl_->Frame.Bottom);
}

void TForm::ColorChanged() {
    if (Impl_->Area && !DisplayLost) gtk_widget_queue_draw(Impl_->Area);
}

void TForm::AlphaChanged() { Impl_->ApplyOpacity(); }

// Only the window manager's "above" state changes; the window stays as it is.
void TForm::FormStyleChanged() {
    if (Impl_->Window && !DisplayLost)
        gtk_window_set_keep_above(GTK_WINDOW(Impl_->Window.get()), FormStyle_ == fsStayOnTop);
}

WindowHandle TForm::Handle() {
    Impl_->EnsureWindow();
    return Impl_->Window.get();
}

bool TForm::Visible() const { return Impl_->Visible; }

bool TForm::Minimized() const { return Impl_->Iconified; }

void TForm::Show() {
    Impl& F = *Impl_;
    if (F.Visible) {
        if (F.Window && !DisplayLost) gtk_window_present(GTK_WINDOW(F.Window.get()));
        return;
    }
    if (OnShow) Application.Guard([this] { OnShow(this); });
    F.EnsureWindow();
    if (!F.Window || DisplayLost) return;
    F.Visible = true;
    gtk_widget_show_all(F.Window.get());
}

void TForm::Hide() {
    Impl& F = *Impl_;
    if (!F.Visible) return;
    F.Visible = false;
    if (F.Window && !DisplayLost) gtk_widget_hide(F.Window.get());
}

// The window manager's move, as a drag of the caption bar would start it, from the button press
// that is being handled. Unlike Windows, where this returns when the button is released, the move
// runs in the window manager after this returns; the window's new position arrives later as a
// configure event.
void TForm::Perform(unsigned Msg, std::uintptr_t WParam, std::intptr_t) {
    Impl& F = *Impl_;
    if (Msg != WM_SYSCOMMAND || (WParam & 0xFFF0) != SC_MOVE || !F.Window || DisplayLost) return;
    if (!F.HavePress) return;  // a move needs the press that holds the pointer
    gtk_window_begin_move_drag(GTK_WINDOW(F.Window.get()), static_cast<gint>(F.PressButton),
                               F.PressRootX, F.PressRootY, F.PressTime);
}

void Platform::ReleaseCapture() {
    if (!HaveDisplay()) return;
    // The press's implicit pointer grab; the window manager's move takes the pointer next.
    gdk_seat_ungrab(gdk_display_get_default_seat(gdk_display_get_default()));
}

// ---- image ----

int TImage::ScaleFactor() const {
    const TForm::Impl& F = Parent_.Native();
    if (!F.Window || DisplayLost) return 1;
    return std::max(gtk_widget_get_scale_factor(F.Window.get()), 1);
}

void TImage::Invalidate() {
    TForm::Impl& F = Parent_.Native();
    if (F.Area && !DisplayLost) gtk_widget_queue_draw(F.Area);
}

void TImage::InvalidateArea(const TRect& Area) {
    TForm::Impl& F = Parent_.Native();
    if (!F.Area || DisplayLost || !HasPictureBitmap()) return;
    TBitmap& Picture = PictureBitmap();
    const int Scale = ScaleFactor();
    const PicturePart Part =
        PartUnder(Picture, std::max(Area.Left, 0), std::max(Area.Top, 0),
                  std::min(Area.Right, Width_), std::min(Area.Bottom, Height_), Scale);
    if (Part.Empty()) return;
    if (!F.CanPutDirect()) {
        // GTK draws it with the next frame (or when the window is shown).
        gtk_widget_queue_draw_area(F.Area, Left_ + Part.X1 / Scale, Top_ + Part.Y1 / Scale,
                                   (Part.X2 + Scale - 1) / Scale - Part.X1 / Scale,
                                   (Part.Y2 + Scale - 1) / Scale - Part.Y1 / Scale);
        return;
    }
    // The drawing area fills the window: its corner, in the window's device pixels.
    GtkAllocation At{};
    gtk_widget_get_allocation(F.Area, &At);
    const int W = Part.X2 - Part.X1;
    const int Rows = BandRows(F.Band, W);
    for (int Y = Part.Y1; Y < Part.Y2; Y += Rows) {
        const int H = std::min(Rows, Part.Y2 - Y);
        ConvertRows(Picture, Part.X1, Y, W, H, F.Band.data());
        F.Direct.Put(F.Band.data(), W, (At.x + Left_) * Scale + Part.X1, (At.y + Top_) * Scale + Y,
                     W, H);
    }
}

// ---- timer ----

// One main loop source for the timer's whole life, started, stopped and started afresh by its
// ready time: neither a tick nor a new interval allocates or registers anything.
struct TTimer::Impl {
    struct Source {
        GSource Base;  // first: GLib hands this back as the GSource it made
        TTimer* Timer;
    };
    Source* Tick = nullptr;
};

namespace {

gboolean DispatchTick(GSource* Base, GSourceFunc, gpointer) {
    TTimer& Timer = *reinterpret_cast<TTimer::Impl::Source*>(Base)->Timer;
    // A timer stopped in the round in which its tick fell due is still dispatched once: it stays
    // stopped instead of waking the program every interval.
    if (!Timer.Ticking()) {
        g_source_set_ready_time(Base, -1);
        return G_SOURCE_CONTINUE;
    }
    // The next interval counts from this tick, unless the handler starts the timer afresh.
    g_source_set_ready_time(Base, g_source_get_time(Base) + gint64(Timer.Interval()) * 1000);
    Timer.Fire();  // may free the timer; the source lives on until this returns
    return G_SOURCE_CONTINUE;
}

GSourceFuncs TickFunctions = {nullptr, nullptr, DispatchTick, nullptr, nullptr, nullptr};

}  // namespace

TTimer::TTimer(TForm& Owner) : Owner_(Owner), Impl_(std::make_unique<Impl>()) {}

TTimer::~TTimer() {
    if (GSource* Base = Impl_->Tick ? &Impl_->Tick->Base : nullptr) {
        g_source_destroy(Base);
        g_source_unref(Base);
    }
}

// An enabled timer counts its interval from this moment.
void TTimer::Update() {
    if (!Ticking()) {
        if (Impl_->Tick) g_source_set_ready_time(&Impl_->Tick->Base, -1);
        return;
    }
    if (!Impl_->Tick) {
        GSource* Base = g_source_new(&TickFunctions, sizeof(Impl::Source));
        Impl_->Tick = reinterpret_cast<Impl::Source*>(Base);
        Impl_->Tick->Timer = this;
        g_source_attach(Base, nullptr);
    }
    g_source_set_ready_time(&Impl_->Tick->Base, g_get_monotonic_time() + gint64(Interval_) * 1000);
}

// ---- screen ----

std::vector<TRect> TScreen::MonitorWorkAreas() const {
    std::vector<TRect> Areas;
    GdkDisplay* Display = HaveDisplay() ? gdk_display_get_default() : nullptr;
    for (int I = 0, Count = Display ? gdk_display_get_n_monitors(Display) : 0; I < Count; ++I) {
        if (GdkMonitor* Monitor = gdk_display_get_monitor(Display, I)) {
            GdkRectangle Area{};
            gdk_monitor_get_workarea(Monitor, &Area);
            Areas.push_back({Area.x, Area.y, Area.x + Area.width, Area.y + Area.height});
        }
    }
    if (Areas.empty()) Areas.push_back(WorkAreaRect());
    return Areas;
}

TRect TScreen::WorkAreaRect() const {
    GdkDisplay* Display = HaveDisplay() ? gdk_display_get_default() : nullptr;
    if (!Display) return {};
    GdkMonitor* Monitor = gdk_display_get_primary_monitor(Display);
    if (!Monitor) Monitor = gdk_display_get_monitor(Display, 0);
    if (!Monitor) return {};
    GdkRectangle Area{};
    gdk_monitor_get_workarea(Monitor, &Area);
    return {Area.x, Area.y, Area.x + Area.width, Area.y + Area.height};
}
