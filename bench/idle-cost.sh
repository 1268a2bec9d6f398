#!/usr/bin/env bash
# What the running clock costs beside programs that do the same job, in one private Xvfb display
# with openbox: xclock, a minimal GTK window repainted whole once a second (built here), and
# mirvado at Size 200 and 400; under wine64, Mirvado.exe beside a minimal Win32 window with a
# one-second timer (built here).
#
#   bench/idle-cost.sh [--linux BUILD] [--wine BUILD] [--rounds N] [--seconds S] [--only linux|wine]
#
# Defaults: --linux build/linux, --wine build/win64 (left out when it holds no Mirvado.exe),
# 3 rounds of 20 s per program, the programs taking turns in each round. Figures are medians over
# the rounds:
#   client, X server   CPU per second of running, from /proc/<pid>/task/*/schedstat (nanoseconds;
#                      the 10 ms ticks of /proc/<pid>/stat are far too coarse for this)
#   RSS, private       VmRSS and RssAnon of the client at the end of the sample
#   up after           from starting the program until its window is mapped
#   ticks/s            redraws that reached the window per second of the sample: the X server's
#                      damage reports on it, those less than 250 ms apart counted as one redraw
#                      (a clock must still show each second; a tick repainted in pieces is one)
# wineserver's own CPU is printed apart: Wine spends it with or without our program.
set -u
here=$(dirname "$(readlink -f "$0")")
root=$(readlink -f "$here/..")
linux_build=$root/build/linux
wine_build=$root/build/win64
rounds=3
seconds=20
only=""
while [ $# -gt 0 ]; do
  case $1 in
    --linux) linux_build=$(readlink -f "$2"); shift 2 ;;
    --wine) wine_build=$(readlink -f "$2"); shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    *) echo "usage: bench/idle-cost.sh [--linux BUILD] [--wine BUILD] [--rounds N] [--seconds S] [--only linux|wine]" >&2; exit 2 ;;
  esac
done
[ -x "$linux_build/app/mirvado" ] || { echo "no $linux_build/app/mirvado: build the linux preset first" >&2; exit 1; }
use_wine=0
[ -f "$wine_build/app/Mirvado.exe" ] && [ "$only" != linux ] && use_wine=1
use_linux=1
[ "$only" = wine ] && use_linux=0

source "$root/tests/e2e/lib.sh"
work=$(mktemp -d /tmp/mirvado-bench.XXXXXX)
pid=""
wine_started=0
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  [ "$wine_started" = 1 ] && wine_teardown
  e2e_stop_display
  rm -rf "$work"
}
trap cleanup EXIT

# ---- the reference programs, built here ----

cat >"$work/gtk-floor.c" <<'EOF'
/* A minimal GTK 3 window of the 400 clock's client size, repainted whole once a second. */
#include <gtk/gtk.h>
static int Tick;
static gboolean Draw(GtkWidget *W, cairo_t *Cr, gpointer D) {
  (void)W, (void)D;
  cairo_set_source_rgb(Cr, 0.8, 0.8, (Tick & 1) ? 0.8 : 0.81);
  cairo_paint(Cr);
  return TRUE;
}
static gboolean OnTick(gpointer Area) { ++Tick; gtk_widget_queue_draw(GTK_WIDGET(Area)); return G_SOURCE_CONTINUE; }
int main(int Argc, char **Argv) {
  g_setenv("GDK_GL", "disable", FALSE); /* as the clock does: no GL driver loaded for nothing */
  gtk_init(&Argc, &Argv);
  GtkWidget *Window = gtk_window_new(GTK_WINDOW_TOPLEVEL), *Area = gtk_drawing_area_new();
  gtk_window_set_title(GTK_WINDOW(Window), "gtk-floor");
  gtk_widget_set_size_request(Area, 448, 448);
  gtk_container_add(GTK_CONTAINER(Window), Area);
  g_signal_connect(Area, "draw", G_CALLBACK(Draw), NULL);
  g_signal_connect(Window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_timeout_add(1000, OnTick, Area);
  gtk_widget_show_all(Window);
  gtk_main();
  return 0;
}
EOF
# shellcheck disable=SC2046
gcc -O2 -o "$work/gtk-floor" "$work/gtk-floor.c" $(pkg-config --cflags --libs gtk+-3.0) ||
  { echo "cannot build the minimal GTK window" >&2; exit 1; }

# Not tests/e2e/damage-watch.c: that one has every drawing request reported, and here the X
# server's own CPU is being measured. Reports only when the window goes from undamaged to damaged
# cost it next to nothing, alike for every program.
cat >"$work/count-redraws.c" <<'EOF'
/* count-redraws WINDOW SECONDS: prints how many redraws reached WINDOW (or its inferiors) in the
   next SECONDS. Each X damage report is taken and cleared as it comes; reports less than 250 ms
   after the one before belong to the same redraw. */
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/select.h>
#include <time.h>
static double Now(void) {
  struct timespec T;
  clock_gettime(CLOCK_MONOTONIC, &T);
  return T.tv_sec + T.tv_nsec / 1e9;
}
int main(int Argc, char **Argv) {
  if (Argc != 3) return 2;
  Display *D = XOpenDisplay(NULL);
  int Event, Error;
  if (!D || !XDamageQueryExtension(D, &Event, &Error)) return 1;
  Damage Dmg = XDamageCreate(D, (Window)strtoul(Argv[1], NULL, 0), XDamageReportNonEmpty);
  /* A new damage object holds the whole window: that first report is no redraw. */
  XDamageSubtract(D, Dmg, None, None);
  XSync(D, True);
  const double End = Now() + atof(Argv[2]);
  double Last = -1, Left;
  long Redraws = 0;
  while ((Left = End - Now()) > 0) {
    while (XPending(D)) {
      XEvent E;
      XNextEvent(D, &E);
      if (E.type != Event + XDamageNotify) continue;
      XDamageSubtract(D, Dmg, None, None);
      const double At = Now();
      if (Last < 0 || At - Last >= 0.25) ++Redraws;
      Last = At;
    }
    fd_set Fds;
    FD_ZERO(&Fds);
    FD_SET(ConnectionNumber(D), &Fds);
    struct timeval Wait = {(long)Left, (long)((Left - (long)Left) * 1e6)};
    select(ConnectionNumber(D) + 1, &Fds, NULL, NULL, &Wait);
  }
  printf("%ld\n", Redraws);
  return 0;
}
EOF
# shellcheck disable=SC2046
gcc -O2 -o "$work/count-redraws" "$work/count-redraws.c" $(pkg-config --cflags --libs x11 xdamage) ||
  { echo "cannot build the redraw counter" >&2; exit 1; }

if [ "$use_wine" = 1 ]; then
  cat >"$work/win32-floor.c" <<'EOF'
/* A minimal Win32 window of the 400 clock's client size with a one-second timer that repaints it. */
#include <windows.h>
static LRESULT CALLBACK Proc(HWND W, UINT M, WPARAM Wp, LPARAM Lp) {
  switch (M) {
  case WM_TIMER: InvalidateRect(W, NULL, FALSE); return 0;
  case WM_PAINT: {
    PAINTSTRUCT P; HDC Dc = BeginPaint(W, &P);
    FillRect(Dc, &P.rcPaint, (HBRUSH)(COLOR_BTNFACE + 1));
    EndPaint(W, &P);
    return 0;
  }
  case WM_DESTROY: PostQuitMessage(0); return 0;
  }
  return DefWindowProcW(W, M, Wp, Lp);
}
int WINAPI WinMain(HINSTANCE I, HINSTANCE Prev, LPSTR Cmd, int Show) {
  (void)Prev, (void)Cmd;
  WNDCLASSW C = {0};
  C.lpfnWndProc = Proc, C.hInstance = I, C.lpszClassName = L"Floor", C.hCursor = LoadCursor(NULL, IDC_ARROW);
  RegisterClassW(&C);
  RECT R = {0, 0, 448, 448};
  AdjustWindowRect(&R, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, FALSE);
  HWND W = CreateWindowW(L"Floor", L"win32-floor", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                         CW_USEDEFAULT, R.right - R.left, R.bottom - R.top, NULL, NULL, I, NULL);
  SetTimer(W, 1, 1000, NULL);
  ShowWindow(W, Show);
  MSG M;
  while (GetMessageW(&M, NULL, 0, 0) > 0) { TranslateMessage(&M); DispatchMessageW(&M); }
  return 0;
}
EOF
  x86_64-w64-mingw32-gcc -O2 -mwindows -o "$work/win32-floor.exe" "$work/win32-floor.c" ||
    { echo "cannot build the minimal Win32 window" >&2; exit 1; }
fi

# ---- measuring ----

# CPU time of every thread of a process, in nanoseconds.
cpu_ns() {
  local f t=0 v
  for f in /proc/"$1"/task/*/schedstat; do
    read -r v _ <"$f" 2>/dev/null && t=$((t + v))
  done
  echo "$t"
}
cpu_ns_all() { local p t=0; for p in "$@"; do t=$((t + $(cpu_ns "$p"))); done; echo "$t"; }
status_kib() { awk -v k="$2:" '$1 == k {print $2}' "/proc/$1/status"; }
now_ns() { date +%s%N; }
# The wineserver of this run's prefix (other Wine programs may be running on the machine).
wineserver_pids() {
  local p
  for p in $(pgrep -u "$(id -u)" wineserver); do
    { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && echo "$p"
  done
}

# NAME ROUND CLIENT_NS_S X_NS_S WINESERVER_NS_S RSS_KIB ANON_KIB UP_US REDRAWS_PER_1000_S
results=$work/results
: >"$results"

# run NAME TITLE DIR COMMAND...: starts the program in DIR, waits for its window, samples it.
run() {
  local name=$1 title=$2 dir=$3 t0 t1 c0 x0 s0 c1 x1 s1 servers="" window counter redraws
  shift 3
  t0=$(now_ns)
  ( cd "$dir" && exec "$@" >/dev/null 2>&1 ) &
  pid=$!
  # Polled as fast as xdotool answers: a few milliseconds a try.
  local deadline=$((t0 + 30000000000))
  until window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1); [ -n "$window" ]; do
    [ "$(now_ns)" -gt "$deadline" ] && { echo "$name: no window" >&2; kill "$pid"; wait "$pid" 2>/dev/null; pid=""; return 1; }
  done
  t1=$(now_ns)
  sleep 3  # past start-up
  [ "$wine_started" = 1 ] && servers=$(wineserver_pids)
  # Redraws are counted over the same seconds. The counter's own CPU is not counted; the X
  # server's, for a report or two a second, is, alike for every program.
  "$work/count-redraws" "$window" "$seconds" >"$work/redraws" &
  counter=$!
  c0=$(cpu_ns "$pid"); x0=$(cpu_ns "$E2E_XVFB_PID"); s0=$(cpu_ns_all $servers)
  sleep "$seconds"
  c1=$(cpu_ns "$pid"); x1=$(cpu_ns "$E2E_XVFB_PID"); s1=$(cpu_ns_all $servers)
  wait "$counter"
  redraws=$(cat "$work/redraws"); redraws=${redraws:-0}
  echo "$name $round $(( (c1 - c0) / seconds )) $(( (x1 - x0) / seconds )) $(( (s1 - s0) / seconds ))" \
    "$(status_kib "$pid" VmRSS) $(status_kib "$pid" RssAnon) $(( (t1 - t0) / 1000 ))" \
    "$(( redraws * 1000 / seconds ))" >>"$results"
  kill "$pid"; wait "$pid" 2>/dev/null; pid=""
  sleep 1
}

mirvado_dir() {  # mirvado_dir SIZE: a folder with the program and its settings file
  mkdir -p "$work/mirvado-$1"
  cp "$linux_build/app/mirvado" "$work/mirvado-$1/"
  printf '[Main]\nSize=%s\n' "$1" >"$work/mirvado-$1/mirvado.INI"
  echo "$work/mirvado-$1"
}

e2e_start_display || exit 1
echo "idle cost: $rounds rounds of $seconds s per program, Xvfb $DISPLAY with openbox, medians" >&2
m200=$(mirvado_dir 200); m400=$(mirvado_dir 400)
for round in $(seq "$rounds"); do
  [ "$use_linux" = 1 ] || break
  echo "round $round (Linux)" >&2
  run "xclock-200" xclock "$work" xclock -analog -update 1 -render -geometry 200x200
  run "mirvado-200" "Tockvane 1.20" "$m200" env LANG=C.UTF-8 ./mirvado
  run "xclock-400" xclock "$work" xclock -analog -update 1 -render -geometry 400x400
  run "mirvado-400" "Tockvane 1.20" "$m400" env LANG=C.UTF-8 ./mirvado
  run "gtk-floor" gtk-floor "$work" ./gtk-floor
done

if [ "$use_wine" = 1 ]; then
  source "$root/tests/e2e/wine/wine.sh"
  wine_setup "$wine_build/e2e-wine" || exit 1
  wine_started=1
  for size in 200 400; do
    mkdir -p "$work/wine-$size"
    cp "$wine_build/app/Mirvado.exe" "$work/wine-$size/"
    printf '[Main]\r\nSize=%s\r\n' "$size" >"$work/wine-$size/Mirvado.INI"
  done
  for round in $(seq "$rounds"); do
    echo "round $round (Wine)" >&2
    run "Mirvado.exe-200" "Tockvane 1.20" "$work/wine-200" env LC_ALL=C "$(wine_loader)" ./Mirvado.exe
    run "Mirvado.exe-400" "Tockvane 1.20" "$work/wine-400" env LC_ALL=C "$(wine_loader)" ./Mirvado.exe
    run "win32-floor" win32-floor "$work" env LC_ALL=C "$(wine_loader)" ./win32-floor.exe
  done
fi

# ---- the table ----

awk -v wine="$use_wine" -v linux="$use_linux" '
function median(name, field,   n, i, j, v, t) {
  n = 0
  for (i = 1; i <= rows; ++i) if (rowname[i] == name) v[++n] = row[i, field]
  for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
  if (n == 0) return -1
  return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
{ ++rows; rowname[rows] = $1; for (f = 3; f <= NF; ++f) row[rows, f] = $f }
END {
  n_linux = linux ? split("xclock-200 mirvado-200 xclock-400 mirvado-400 gtk-floor", lin, " ") : 0
  printf "| program | client ms/s | X server ms/s | together ms/s | RSS MB | private MB | window up after | ticks/s |\n"
  printf "|---|---|---|---|---|---|---|---|\n"
  for (i = 1; i <= n_linux; ++i) {
    n = lin[i]
    c[n] = median(n, 3) / 1e6; x[n] = median(n, 4) / 1e6; rss[n] = median(n, 6) / 1024
    anon[n] = median(n, 7) / 1024; up[n] = median(n, 8) / 1000; tick[n] = median(n, 9) / 1000
    printf "| %s | %.2f | %.2f | %.2f | %.1f | %.1f | %.0f ms | %.2f |\n", n, c[n], x[n], c[n] + x[n], rss[n], anon[n], up[n], tick[n]
  }
  if (wine) {
    split("Mirvado.exe-200 Mirvado.exe-400 win32-floor", w, " ")
    for (i = 1; i <= 3; ++i) {
      n = w[i]
      c[n] = median(n, 3) / 1e6; x[n] = median(n, 4) / 1e6; s[n] = median(n, 5) / 1e6
      rss[n] = median(n, 6) / 1024; anon[n] = median(n, 7) / 1024; up[n] = median(n, 8) / 1000
      tick[n] = median(n, 9) / 1000
      printf "| %s (wine64; wineserver %.2f) | %.2f | %.2f | %.2f | %.1f | %.1f | %.0f ms | %.2f |\n", n, s[n], c[n], x[n], c[n] + x[n], rss[n], anon[n], up[n], tick[n]
    }
  }
  printf "\nratios (targets in brackets)\n"
  if (linux) for (k = 200; k <= 400; k += 200) {
    m = "mirvado-" k; r = "xclock-" k
    printf "  CPU, mirvado %d / xclock %d: %.2f (<= 1)\n", k, k, (c[m] + x[m]) / (c[r] + x[r])
  }
  if (linux) printf "  private memory, mirvado-400 - gtk-floor: %+.1f MB (<= +1); RSS mirvado-400: %.1f MB, gtk-floor: %.1f MB\n", anon["mirvado-400"] - anon["gtk-floor"], rss["mirvado-400"], rss["gtk-floor"]
  if (linux) printf "  window up, mirvado-400 - gtk-floor: %+.0f ms (<= +30); mirvado-200 - gtk-floor: %+.0f ms\n", up["mirvado-400"] - up["gtk-floor"], up["mirvado-200"] - up["gtk-floor"]
  if (linux) printf "  ticks per second seen, mirvado-200 / mirvado-400: %.2f / %.2f (1, as xclock-400: %.2f)\n", tick["mirvado-200"], tick["mirvado-400"], tick["xclock-400"]
  if (wine) printf "  ticks per second seen under Wine, Mirvado.exe-200 / Mirvado.exe-400: %.2f / %.2f (1)\n", tick["Mirvado.exe-200"], tick["Mirvado.exe-400"]
  if (wine)
    printf "  CPU under Wine, Mirvado.exe-400 / win32-floor: %.2f (<= 1.2); Mirvado.exe-200 / win32-floor: %.2f (<= 1.2)\n", (c["Mirvado.exe-400"] + x["Mirvado.exe-400"]) / (c["win32-floor"] + x["win32-floor"]), (c["Mirvado.exe-200"] + x["Mirvado.exe-200"]) / (c["win32-floor"] + x["win32-floor"])
}' "$results"
