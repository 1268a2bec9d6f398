// The window, its picture control, the timer and the screen over GTK 3 on X11.
//
// The form is a GtkWindow holding one GtkDrawingArea, which is the client area: it paints the
// form's colour and the pictures of its images. Position and size follow the Windows program:
// Left/Top/Width/Height are those of the window manager's outer frame.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/Forms.h"
#include "platform/Text.h"
#include "platform/gtk/FormsImpl.h"
#include "platform/gtk/FormsInput.h"
#include "platform/gtk/FormsX11.h"

namespace GtkForms {
bool DisplayLost = false;
}

using GtkForms::DisplayLost;
using GtkForms::ImageView;

namespace {

constexpr int FrameExtentsWaitMs = 250;

bool HaveDisplay() { return !DisplayLost && gdk_display_get_default() != nullptr; }

// Copies the rectangle (X, Y)-(X + W, Y + H) of the picture's 24-bit rows (blue, green, red) into
// the Cairo surface of the same size.
void CopyPicture(TBitmap& Bitmap, cairo_surface_t* Surface, int X, int Y, int W, int H) {
    cairo_surface_flush(Surface);
    unsigned char* Data = cairo_image_surface_get_data(Surface);
    const int Stride = cairo_image_surface_get_stride(Surface);
    for (int Row = Y; Row < Y + H; ++Row) {
        const std::uint8_t* Source = Bitmap.ScanLine(Row) + 3 * static_cast<std::size_t>(X);
        auto* Target =
            reinterpret_cast<std::uint32_t*>(Data + static_cast<std::size_t>(Row) * Stride) + X;
        for (int I = 0; I < W; ++I, Source += 3)
            Target[I] = 0xFF000000u | (std::uint32_t(Source[2]) << 16) |
                        (std::uint32_t(Source[1]) << 8) | Source[0];
    }
    cairo_surface_mark_dirty_rectangle(Surface, X, Y, W, H);
}

// The picture as a Cairo surface: the view's own one, filled again, while the picture keeps its
// size; a new one when the size changed. Null for an empty picture.
void ConvertPicture(ImageView& View) {
    TImage& Image = *View.Image;
    const int Width = Image.HasPictureBitmap() ? Image.PictureBitmap().Width() : 0;
    const int Height = Image.HasPictureBitmap() ? Image.PictureBitmap().Height() : 0;
    if (View.Cache && (cairo_image_surface_get_width(View.Cache.get()) != Width ||
                       cairo_image_surface_get_height(View.Cache.get()) != Height))
        View.Cache.reset();
    if (Width <= 0 || Height <= 0) return;
    if (!View.Cache) {
        View.Cache.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, Width, Height));
        if (cairo_surface_status(View.Cache.get()) != CAIRO_STATUS_SUCCESS) {
            View.Cache.reset();
            return;
        }
    }
    CopyPicture(Image.PictureBitmap(), View.Cache.get(), 0, 0, Width, Height);
}

gboolean OnDraw(GtkWidget*, cairo_t* Cr, gpointer Data) {
    auto& F = *static_cast<TForm::Impl*>(Data);
    Gtk::SetSourceColor(Cr, ColorToRGB(F.Owner.Color()));
    cairo_paint(Cr);
    for (TImage* Shown : F.Owner.Images()) {
        TImage& Image = *Shown;
        ImageView& View = F.ViewOf(Image);
        if (View.Dirty) {
            ConvertPicture(View);
            View.Dirty = false;
            // The picture was drawn for the scale in force now: one of its pixels to each device
            // pixel, so Cairo copies it as it is instead of stretching it.
            if (View.Cache) {
                const int Scale = Image.ScaleFactor();
                cairo_surface_set_device_scale(View.Cache.get(), Scale, Scale);
            }
        }
        if (!View.Cache) continue;
        // Unscaled from the control's corner, clipped to both the control and the picture (in
        // logical pixels, as everything else on the form).
        double ScaleX = 1, ScaleY = 1;
        cairo_surface_get_device_scale(View.Cache.get(), &ScaleX, &ScaleY);
        const double Width = std::min<double>(
            Image.Width(), cairo_image_surface_get_width(View.Cache.get()) / ScaleX);
        const double Height = std::min<double>(
            Image.Height(), cairo_image_surface_get_height(View.Cache.get()) / ScaleY);
        if (Width <= 0 || Height <= 0) continue;
        cairo_save(Cr);
        cairo_rectangle(Cr, Image.Left(), Image.Top(), Width, Height);
        cairo_clip(Cr);
        cairo_set_source_surface(Cr, View.Cache.get(), Image.Left(), Image.Top());
        cairo_paint(Cr);
        cairo_restore(Cr);
    }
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

ImageView& TForm::Impl::ViewOf(TImage& Image) {
    for (ImageView& View : Images)
        if (View.Image == &Image) return View;
    Images.push_back(ImageView{&Image, nullptr, true});
    return Images.back();
}

void TForm::Impl::ForgetImages() { Images.clear(); }

// ---- form ----

TForm::TForm() : Impl_(std::make_unique<Impl>(*this)) {
    // Made at once, so the window manager has its frame extents ready when the form is placed.
    Impl_->EnsureWindow();
}

TForm::~TForm() {
    Impl& F = *Impl_;
    F.ForgetImages();
    if (!F.Window) return;
    if (DisplayLost) {
        // Nothing may talk to the X server any more: the window is left to the process's end.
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
    F.ViewOf(*this).Dirty = true;
    if (F.Area && !DisplayLost) gtk_widget_queue_draw(F.Area);
}

void TImage::InvalidateArea(const TRect& Area) {
    TForm::Impl& F = Parent_.Native();
    ImageView& View = F.ViewOf(*this);
    TBitmap* Picture = HasPictureBitmap() ? &PictureBitmap() : nullptr;
    if (View.Dirty || !View.Cache || !Picture ||
        cairo_image_surface_get_width(View.Cache.get()) != Picture->Width() ||
        cairo_image_surface_get_height(View.Cache.get()) != Picture->Height()) {
        Invalidate();
        return;
    }
    // The painted copy is brought up to date at once, and only its part is drawn again: the
    // picture pixels under the logical area.
    const int Scale = ScaleFactor();
    const int X1 = std::max(Area.Left, 0) * Scale, Y1 = std::max(Area.Top, 0) * Scale;
    const int X2 = std::min(Area.Right * Scale, Picture->Width()),
              Y2 = std::min(Area.Bottom * Scale, Picture->Height());
    if (X1 >= X2 || Y1 >= Y2) return;
    CopyPicture(*Picture, View.Cache.get(), X1, Y1, X2 - X1, Y2 - Y1);
    if (F.Area && !DisplayLost)
        gtk_widget_queue_draw_area(F.Area, Left_ + Area.Left, Top_ + Area.Top, Area.Width(),
                                   Area.Height());
}

// ---- timer ----

struct TTimer::Impl {
    guint Source = 0;
};

namespace {
gboolean OnTimerTick(gpointer Data) {
    static_cast<TTimer*>(Data)->Fire();
    return G_SOURCE_CONTINUE;
}
}  // namespace

TTimer::TTimer(TForm& Owner) : Owner_(Owner), Impl_(std::make_unique<Impl>()) {}

TTimer::~TTimer() {
    if (Impl_->Source) g_source_remove(Impl_->Source);
}

// A fresh source each time, so an enabled timer counts its interval from this moment.
void TTimer::Update() {
    if (Impl_->Source) {
        g_source_remove(Impl_->Source);
        Impl_->Source = 0;
    }
    if (Enabled_ && Interval_ > 0 && OnTimer_)
        Impl_->Source = g_timeout_add(Interval_, OnTimerTick, this);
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
