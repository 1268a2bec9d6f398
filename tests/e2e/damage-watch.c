/* Watches one X window's redraws as the X server sees them (the DAMAGE extension) and prints one
 * line per redraw:
 *
 *     FIRST_US LAST_US EVENTS SECOND
 *
 * FIRST_US and LAST_US: the wall-clock time (CLOCK_REALTIME, microseconds since the epoch) at
 * which the redraw's first and last damage reached this client. Drawing that follows within
 * GROUP_MS of the previous damage belongs to the same redraw. EVENTS: how many damage
 * notifications it made. SECOND: with --hand, the second the clock face shows, read from the
 * window's pixels once the redraw is over (-1 when no second hand is found); without, -1.
 *
 *     damage-watch [--hand] [--seconds S] WINDOW_ID
 *
 * The first line, "# watching ID WIDTHxHEIGHT", says that damage is being tracked from then on.
 * The watch ends after S seconds (default: never), or when the window goes away.
 *
 * Reading the second hand: the face is the Size-pixel picture centred in a window of Size + 48
 * pixels square, its dial filling the picture. The second hand is the only pure red drawn between
 * 0.6 and 0.75 of the dial's radius (the red minute dots lie on the rim, the other hands and the
 * text are grey), so the weighted mean direction of the red pixels of that ring is the hand's. */
#define _DEFAULT_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <math.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define GROUP_MS 20

static int64_t NowUs(void) {
    struct timespec T;
    clock_gettime(CLOCK_REALTIME, &T);
    return (int64_t)T.tv_sec * 1000000 + T.tv_nsec / 1000;
}

/* The window may be unmapped or destroyed at any moment; its errors are not ours to die of. */
static int XFailed;
static int OnXError(Display* D, XErrorEvent* E) {
    (void)D, (void)E;
    XFailed = 1;
    return 0;
}

static int ChannelOf(unsigned long Pixel, unsigned long Mask) {
    if (!Mask) return 0;
    int Shift = 0;
    while (!(Mask & 1)) Mask >>= 1, ++Shift;
    unsigned long V = (Pixel >> Shift) & Mask;
    return (int)(V * 255 / Mask);
}

/* The second shown by the face in the window, or -1. */
static int ReadSecond(Display* D, Window W, Visual* V) {
    XWindowAttributes A;
    XFailed = 0;
    if (!XGetWindowAttributes(D, W, &A) || XFailed || A.map_state != IsViewable) return -1;
    XImage* Img = XGetImage(D, W, 0, 0, (unsigned)A.width, (unsigned)A.height, AllPlanes, ZPixmap);
    XSync(D, False);
    if (!Img || XFailed) {
        if (Img) XDestroyImage(Img);
        return -1;
    }
    double Cx = A.width / 2.0, Cy = A.height / 2.0;
    double Dial = (A.width < A.height ? A.width : A.height) / 2.0 - 24;
    double R1 = 0.6 * Dial, R2 = 0.75 * Dial, Sx = 0, Sy = 0, Weight = 0;
    unsigned long Rm = V ? V->red_mask : Img->red_mask, Gm = V ? V->green_mask : Img->green_mask,
                  Bm = V ? V->blue_mask : Img->blue_mask;
    for (int Y = (int)(Cy - R2) - 1; Y <= (int)(Cy + R2) + 1; ++Y) {
        for (int X = (int)(Cx - R2) - 1; X <= (int)(Cx + R2) + 1; ++X) {
            if (X < 0 || Y < 0 || X >= A.width || Y >= A.height) continue;
            double Dx = X + 0.5 - Cx, Dy = Y + 0.5 - Cy, Dist = sqrt(Dx * Dx + Dy * Dy);
            if (Dist < R1 || Dist > R2) continue;
            unsigned long P = XGetPixel(Img, X, Y);
            int R = ChannelOf(P, Rm), G = ChannelOf(P, Gm), B = ChannelOf(P, Bm);
            int Red = R - (G > B ? G : B); /* red over white or grey: what is left of pure red */
            if (R < 128 || Red < 64) continue;
            Sx += Red * Dx / Dist, Sy += Red * Dy / Dist, Weight += Red;
        }
    }
    XDestroyImage(Img);
    if (Weight < 255 * 3) return -1;            /* fewer than about three pixels' worth of red */
    double Angle = atan2(Sx, -Sy) * 180 / M_PI; /* clockwise from 12 o'clock */
    if (Angle < 0) Angle += 360;
    return (int)lround(Angle / 6) % 60;
}

int main(int Argc, char** Argv) {
    int Hand = 0;
    double Seconds = -1;
    const char* Id = NULL;
    for (int I = 1; I < Argc; ++I) {
        if (!strcmp(Argv[I], "--hand"))
            Hand = 1;
        else if (!strcmp(Argv[I], "--seconds") && I + 1 < Argc)
            Seconds = atof(Argv[++I]);
        else if (!Id)
            Id = Argv[I];
        else
            Id = NULL, I = Argc;
    }
    if (!Id) {
        fprintf(stderr, "usage: damage-watch [--hand] [--seconds S] WINDOW_ID\n");
        return 2;
    }
    setvbuf(stdout, NULL, _IOLBF, 0);
    Display* D = XOpenDisplay(NULL);
    if (!D) {
        fprintf(stderr, "damage-watch: cannot open the display\n");
        return 1;
    }
    int EventBase, ErrorBase, Major = 1, Minor = 1;
    if (!XDamageQueryExtension(D, &EventBase, &ErrorBase) ||
        !XDamageQueryVersion(D, &Major, &Minor)) {
        fprintf(stderr, "damage-watch: the X server has no DAMAGE extension\n");
        return 1;
    }
    Window W = (Window)strtoul(Id, NULL, 0);
    XSetErrorHandler(OnXError);
    XWindowAttributes A;
    if (!XGetWindowAttributes(D, W, &A) || XFailed) {
        fprintf(stderr, "damage-watch: no window %s\n", Id);
        return 1;
    }
    XSelectInput(D, W, StructureNotifyMask);
    /* Every drawing request notifies on its own (no region to empty between redraws), so the
     * last notification of a redraw is the moment its last pixels reached the window. */
    Damage Dmg = XDamageCreate(D, W, XDamageReportRawRectangles);
    XSync(D, False);
    if (XFailed) {
        fprintf(stderr, "damage-watch: cannot watch window %s\n", Id);
        return 1;
    }
    printf("# watching 0x%lx %dx%d\n", (unsigned long)W, A.width, A.height);

    int64_t End = Seconds >= 0 ? NowUs() + (int64_t)(Seconds * 1e6) : INT64_MAX;
    int64_t First = 0, Last = 0;
    int Events = 0;
    struct pollfd Fd = {ConnectionNumber(D), POLLIN, 0};
    for (;;) {
        while (XPending(D)) {
            XEvent E;
            XNextEvent(D, &E);
            int64_t T = NowUs();
            if (E.type == EventBase + XDamageNotify) {
                if (!Events) First = T;
                Last = T, ++Events;
            } else if (E.type == DestroyNotify) {
                if (Events) printf("%lld %lld %d -1\n", (long long)First, (long long)Last, Events);
                return 0;
            }
        }
        XFlush(D);
        int64_t Now = NowUs();
        if (Now >= End && !Events) break;
        /* A redraw is over once no damage has come for GROUP_MS. */
        int64_t Until = Events ? Last + GROUP_MS * 1000 : End;
        int Timeout = Until == INT64_MAX ? -1 : (int)((Until - Now + 999) / 1000);
        if (Timeout < 0 && Until != INT64_MAX) Timeout = 0;
        if (poll(&Fd, 1, Timeout) > 0) continue;
        if (Events && NowUs() >= Last + GROUP_MS * 1000) {
            int Second = Hand ? ReadSecond(D, W, A.visual) : -1;
            printf("%lld %lld %d %d\n", (long long)First, (long long)Last, Events, Second);
            Events = 0;
        }
    }
    XDamageDestroy(D, Dmg);
    XCloseDisplay(D);
    return 0;
}
