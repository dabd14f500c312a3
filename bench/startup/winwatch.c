/* Starts a program on the X display and reports, as one JSON line, when its first
 * top-level window was mapped, when that window first showed content (more than a few
 * distinct colours: text or pictures, not a plain fill), its memory and CPU time a given
 * number of seconds after the map, and the frames it drew into the window until then,
 * counted from the server's damage reports: every program is counted alike, whatever
 * draws it. It then leaves the program alone for a given number of idle seconds more and
 * reports the frames drawn and the CPU time spent in them, and then as long again with the
 * keyboard focus taken from its window, as when the user turns to another program (the
 * frames of a window in the background). Times are milliseconds since the start.
 *
 * usage: winwatch <settle-seconds> <idle-seconds> <program> [arguments...]
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

/* Distinct colours on a sampled grid, capped. */
static int colours(Display* d, Window w)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable)
        return 0;
    XImage* img = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!img)
        return 0;
    unsigned long seen[64];
    int n = 0;
    for (int y = 0; y < a.height && n < 64; y += 3)
        for (int x = 0; x < a.width && n < 64; x += 3) {
            unsigned long p = XGetPixel(img, x, y) & 0xffffff;
            int known = 0;
            for (int i = 0; i < n; ++i)
                if (seen[i] == p) { known = 1; break; }
            if (!known)
                seen[n++] = p;
        }
    XDestroyImage(img);
    return n;
}

static void proc_numbers(pid_t pid, long* rss_kb, long* anon_kb, double* cpu_s)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", pid);
    FILE* f = fopen(path, "r");
    char line[256];
    *rss_kb = *anon_kb = -1;
    while (f && fgets(line, sizeof line, f)) {
        sscanf(line, "VmRSS: %ld kB", rss_kb);
        sscanf(line, "RssAnon: %ld kB", anon_kb);
    }
    if (f)
        fclose(f);
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    f = fopen(path, "r");
    *cpu_s = -1;
    if (f) {
        char buf[2048];
        size_t len = fread(buf, 1, sizeof buf - 1, f);
        buf[len] = 0;
        fclose(f);
        char* rest = strrchr(buf, ')');
        unsigned long ut = 0, st = 0;
        if (rest && sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &ut, &st) == 2)
            *cpu_s = (double)(ut + st) / sysconf(_SC_CLK_TCK);
    }
}

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: winwatch <settle-seconds> <idle-seconds> <program> [arguments...]\n");
        return 2;
    }
    const double settle_ms = atof(argv[1]) * 1000.0;
    const double idle_ms = atof(argv[2]) * 1000.0;
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "winwatch: no X display\n");
        return 2;
    }
    Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);

    const double t0 = now_ms();
    pid_t child = fork();
    if (child == 0) {
        /* The program's own output must not mix with the report. */
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execvp(argv[3], argv + 3);
        _exit(127);
    }

    int damage_event = 0, damage_error = 0;
    const int has_damage = XDamageQueryExtension(d, &damage_event, &damage_error);
    Damage damage = 0;
    /* A frame is one run of drawing: the server reports the window's damage once when it
     * stops being clean, and each report is cleared at once, so the puts of one frame,
     * which come together, count once. */
    long frames = 0, idle_frames = 0, away_frames = 0;
    double last_frame = -1;
    long rss = -1, anon = -1;
    double cpu = -1, idle_cpu = -1, away_cpu = -1;
    /* 0 until the settle time, 1 in the idle time, 2 in the time in the background. */
    int settled = 0;

    Window window = 0;
    double mapped = -1, content = -1;
    const double limit = 60000;
    while (now_ms() - t0 < limit) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && !window && !e.xmap.override_redirect) {
                XWindowAttributes a;
                if (XGetWindowAttributes(d, e.xmap.window, &a) && a.width >= 64 && a.height >= 64) {
                    window = e.xmap.window;
                    mapped = now_ms() - t0;
                    if (has_damage)
                        damage = XDamageCreate(d, window, XDamageReportNonEmpty);
                }
            } else if (has_damage && damage && e.type == damage_event + XDamageNotify) {
                XDamageSubtract(d, damage, None, None);
                const double at = now_ms() - t0;
                /* Damage that follows within a millisecond belongs to the same frame. */
                if (last_frame < 0 || at - last_frame > 1.0)
                    ++*(settled == 2 ? &away_frames : settled ? &idle_frames : &frames);
                last_frame = at;
            }
        }
        if (window && content < 0 && colours(d, window) > 24)
            content = now_ms() - t0;
        if (mapped >= 0 && !settled && now_ms() - t0 >= mapped + settle_ms) {
            proc_numbers(child, &rss, &anon, &cpu);
            settled = 1;
        }
        if (settled == 1 && now_ms() - t0 >= mapped + settle_ms + idle_ms) {
            long r, a;
            proc_numbers(child, &r, &a, &idle_cpu);
            XSetInputFocus(d, None, RevertToNone, CurrentTime);
            XSync(d, False);
            settled = 2;
        }
        if (settled == 2 && now_ms() - t0 >= mapped + settle_ms + 2 * idle_ms) {
            long r, a;
            proc_numbers(child, &r, &a, &away_cpu);
            if (away_cpu >= 0 && idle_cpu >= 0)
                away_cpu -= idle_cpu;
            if (idle_cpu >= 0 && cpu >= 0)
                idle_cpu -= cpu;
            break;
        }
        int status;
        if (waitpid(child, &status, WNOHANG) == child) {
            fprintf(stderr, "winwatch: the program ended early\n");
            return 1;
        }
        usleep(5000);
    }
    printf("{\"mapped_ms\": %.1f, \"content_ms\": %.1f, \"rss_kib\": %ld, \"anon_kib\": %ld, \"cpu_s\": %.3f, "
           "\"drawn_frames\": %ld, \"idle_frames\": %ld, \"idle_cpu_s\": %.3f, \"away_frames\": %ld, \"away_cpu_s\": %.3f, "
           "\"start_monotonic_ms\": %.1f}\n",
           mapped, content, rss, anon, cpu, has_damage ? frames : -1L, has_damage && settled ? idle_frames : -1L,
           idle_cpu, has_damage && settled == 2 ? away_frames : -1L, away_cpu, t0);
    fflush(stdout);
    kill(child, SIGTERM);
    for (int i = 0; i < 40; ++i) {
        if (waitpid(child, NULL, WNOHANG) == child)
            return 0;
        usleep(50000);
    }
    kill(child, SIGKILL);
    waitpid(child, NULL, 0);
    return 0;
}
