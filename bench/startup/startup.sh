#!/usr/bin/env bash
# Start-up benchmark: starts the program under Xvfb N times, beside two Qt Quick chat
# clients from Debian as timing peers, each time with a fresh profile and then again with
# the profile that start left behind (kept), and prints per profile the medians of: time
# to the window being mapped, time to its first frame with content, time to the first
# usable screen (for Pellum the first frame of the sign-in form or of the shell, from its
# own frame log; for a peer its first content, which is its login screen), VmRSS,
# anonymous memory and CPU time 5 s after the map, the frames each program drew into its
# window in those 5 s, in the 5 s of idle that follow and in 5 s more with the keyboard
# focus taken from the window (in the background), with the CPU time of each (from the X
# server's damage reports, alike for all three), and (for Pellum, from its
# own frame log) the frames drawn in the first 5 s: all of them, those of the splash, those
# of the sign-in screen with those of its first half second (the brand's flight in) and
# those of the still screen after its first second; and where the time to the first usable
# screen goes: the start-up sequence's core phase, its user and data phases, the splash's
# leave delay and the next page's making up to its first frame. Pellum's figures are also given as ratios to each peer's, all from the same
# run (the peers run between Pellum's runs, so a machine's load weighs on all three
# alike); the load average is printed with them.
#
# usage: bench/startup/startup.sh [runs]     (PELLUM_BUILD_DIR selects the build tree)
#
# PELLUM_BEFORE=<program> adds a second Pellum, say a copy of the program built before a
# change, run in turn with the others and reported beside them as "before", so that a
# change is measured against its baseline under the same load.
#
# The kept profile is the one the fresh start left: its settings, databases and caches.
# The bench signs no one in, so Pellum's kept start also ends on the sign-in form.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${PELLUM_BUILD_DIR:-$root/build}"
runs="${1:-7}"
settle=5
idle=5
work="$(mktemp -d /tmp/pellum-startup.XXXXXX)"
trap 'kill ${xvfb_pid:-} ${backend_pid:-} 2>/dev/null || true; rm -rf "$work"' EXIT

# The peers are only timing references; they are not part of the project's set-up.
missing=()
for p in nheko neochat xvfb; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "startup bench: installing ${missing[*]}" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
[ -x "$build/app/pellum" ] || bash "$root/scripts/build.sh" --target pellum pellum-backend
cc -O2 -o "$work/winwatch" "$root/bench/startup/winwatch.c" -lX11 -lXdamage

display=":$(( 70 + RANDOM % 20 ))"
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# The local backend stand-in, as the program reaches it by default.
if ! (exec 3<>/dev/tcp/127.0.0.1/54321) 2>/dev/null; then
  "$build/testing/backend/pellum-backend" --port 54321 --memory --test-endpoints >/dev/null 2>&1 &
  backend_pid=$!
  sleep 0.5
fi

# One run of one program in the profile folder \a home (made when missing): own home and
# XDG folders and a private D-Bus session that can start nothing, so no keystore (one of
# the peers does not start without a session bus).
run_one() {
  local name="$1" home="$2"; shift 2
  mkdir -p "$home"/{config,data,cache,runtime}
  chmod 700 "$home/runtime"
  rm -f "$home/frames.log" "$home/result.json"
  env -i PATH="$PATH" DISPLAY="$DISPLAY" HOME="$home" XDG_CONFIG_HOME="$home/config" \
    XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" \
    LANG=C.UTF-8 PELLUM_FRAME_LOG="$home/frames.log" \
    timeout 90 dbus-run-session --config-file="$root/bench/startup/session-bus.conf" -- "$work/winwatch" "$settle" "$idle" "$@" > "$home/result.json" 2>/dev/null || true
  python3 - "$home" "$name" <<'PY'
import json, sys, os
home, name = sys.argv[1], sys.argv[2]
lines = [l for l in open(os.path.join(home, "result.json")) if l.startswith("{")]
if not lines:
    print("{}")
    sys.exit(0)
r = json.loads(lines[-1])
frames = signin = still = splash_frames = flight = None
log = os.path.join(home, "frames.log")
start, mapped = r["start_monotonic_ms"], r["mapped_ms"]
# A peer's first content is its login screen.
usable = r["content_ms"] if r["content_ms"] >= 0 else None
if name in ("pellum", "before") and os.path.exists(log):
    end = start + mapped + 5000
    page, shown, frames, signin, still, usable = None, 0.0, 0, 0, 0, None
    splash_frames, flight = 0, 0
    states = {}
    for line in open(log):
        parts = line.split()
        if parts[0] == "page":
            if page == "splash" and "splash_ms" not in r:
                # Start-up's phases and the splash's leave delay, shown to hidden.
                r["splash_ms"] = float(parts[2]) - shown
                if "SplashComplete" in states:
                    r["leave_ms"] = float(parts[2]) - states["SplashComplete"]
            page, shown = parts[1], float(parts[2])
            if page in ("login", "shell") and "next_page_at" not in r:
                r["next_page_at"] = shown
        elif parts[0] == "state":
            # The start-up sequence's states, the first time each is reached.
            states.setdefault(parts[1], float(parts[2]))
            if parts[1] == "SplashInitial" and "splash_at" not in r:
                r["splash_at"] = float(parts[2])
        elif parts[0] == "frame":
            at = float(parts[1])
            # The first usable screen: the sign-in form, or the shell with the chat list.
            if usable is None and page in ("login", "shell"):
                usable = at - start
                if "next_page_at" in r:
                    r["page_draw_ms"] = at - r["next_page_at"]
            if at > end:
                continue
            frames += 1
            if page == "splash":
                splash_frames += 1
            if page == "login":
                signin += 1
                # The brand's 400 ms flight onto the screen is over after half a second.
                if at <= shown + 500:
                    flight += 1
                # After a second the sign-in screen stands still.
                if at > shown + 1000:
                    still += 1
    begin = r.get("splash_at")
    checked = states.get("SplashCheckingAuthentication")
    complete = states.get("SplashComplete")
    if begin is not None and checked is not None:
        r["core_phase_ms"] = checked - begin
    if checked is not None and complete is not None:
        r["later_phases_ms"] = complete - checked
    for k in ("splash_at", "next_page_at"):
        r.pop(k, None)
r.update(frames=frames, splash_frames=splash_frames, signin_frames=signin, flight_frames=flight,
         static_frames=still, usable_ms=usable)
print(json.dumps(r))
PY
}

declare -A cmd=(
  [pellum]="$build/app/pellum"
  # A profile of its own, so an nheko already running elsewhere does not take the start.
  [nheko]="nheko --profile startup-bench"
  [neochat]="neochat"
)
names=(pellum nheko neochat)
if [ -n "${PELLUM_BEFORE:-}" ]; then
  cmd[before]="$PELLUM_BEFORE"
  names=(before pellum nheko neochat)
fi
: > "$work/results.jsonl"
load="$(cut -d' ' -f1-3 /proc/loadavg)"
for i in $(seq "$runs"); do
  for name in "${names[@]}"; do
    home="$work/home-$name-$i"
    echo "$name fresh $(run_one "$name" "$home" ${cmd[$name]})" >> "$work/results.jsonl"
    sleep 0.5
    echo "$name kept $(run_one "$name" "$home" ${cmd[$name]})" >> "$work/results.jsonl"
    sleep 0.5
  done
done
load="$load .. $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$work/results.jsonl" "$load" "$(nproc)" <<'PY'
import json, statistics, sys
rows = {}
for line in open(sys.argv[1]):
    name, profile, data = line.split(" ", 2)
    rows.setdefault(profile, {}).setdefault(name, []).append(json.loads(data))
keys = [("mapped_ms", "window mapped (ms)"), ("content_ms", "first content (ms)"),
        ("usable_ms", "first usable screen (ms)"), ("splash_ms", "  the splash page shown (ms)"),
        ("core_phase_ms", "    core phase (ms)"), ("later_phases_ms", "    user and data phases (ms)"),
        ("leave_ms", "    leave delay (ms)"), ("page_draw_ms", "  next page made and drawn (ms)"),
        ("rss_kib", "VmRSS at map+5 s (MiB)"), ("anon_kib", "RssAnon at map+5 s (MiB)"),
        ("cpu_s", "CPU time at map+5 s (s)"), ("drawn_frames", "frames drawn, map..map+5 s"),
        ("idle_frames", "frames drawn, 5 s idle after"), ("idle_cpu_s", "CPU time in that idle (s)"),
        ("away_frames", "frames drawn, 5 s in background"), ("away_cpu_s", "CPU time in background (s)"),
        ("frames", "frames in map..map+5 s (own log)"),
        ("splash_frames", "  on the splash"),
        ("signin_frames", "  on the sign-in screen"),
        ("flight_frames", "    in its first 0.5 s (brand flight)"),
        ("static_frames", "    after its first second")]
print(f"load average {sys.argv[2]} on {sys.argv[3]} processors")
for profile in ("fresh", "kept"):
    table = rows.get(profile, {})
    def med(name, key):
        values = [r[key] for r in table.get(name, []) if r.get(key) is not None and r[key] >= 0]
        return statistics.median(values) if values else None
    names = [n for n in ("before", "pellum", "nheko", "neochat") if n in table]
    print(f"\n{profile} profile, runs: {len(table.get('pellum', []))} each, medians")
    print(f"{'':34}" + "".join(f"{n:>12}" for n in names))
    for key, label in keys:
        cells = []
        for n in names:
            v = med(n, key)
            if v is None: cells.append(f"{'-':>12}"); continue
            if key.endswith("kib"): v = v / 1024
            cells.append(f"{v:>12.1f}" if not isinstance(v, int) or key.endswith("kib") else f"{v:>12}")
        print(f"{label:34}" + "".join(cells))
    print(f"{'ratios to the peers (program / peer)':40}" + "".join(f"{n:>12}" for n in ("nheko", "neochat")))
    for k, label in (("usable_ms", "first usable screen"), ("cpu_s", "CPU time at map+5 s"),
                     ("drawn_frames", "frames drawn, map..map+5 s"), ("idle_frames", "frames drawn in idle"),
                     ("away_frames", "frames drawn in background")):
        for who in [n for n in ("before", "pellum") if n in table]:
            mine = med(who, k)
            cells = []
            for n in ("nheko", "neochat"):
                v = med(n, k)
                cells.append(f"{mine / v:>12.2f}" if mine is not None and v else f"{'-':>12}")
            print(f"  {label + ', ' + who:38}" + "".join(cells))
    p = {k: med("pellum", k) for k, _ in keys}
    peers = {k: [med(n, k) for n in ("nheko", "neochat") if med(n, k) is not None] for k, _ in keys}
    def goal(text, ok):
        print(f"  {'met    ' if ok else 'NOT MET'} {text}")
    print("goals:")
    if p["usable_ms"] and peers["usable_ms"]:
        faster = min(peers["usable_ms"])
        goal(f"first usable screen {p['usable_ms']:.0f} ms <= 0.7 x faster peer's login screen {faster:.0f} ms "
             f"(ratio {p['usable_ms']/faster:.2f})", p["usable_ms"] <= 0.7 * faster)
    if p["content_ms"] and peers["content_ms"]:
        faster = min(peers["content_ms"])
        goal(f"content {p['content_ms']:.0f} ms <= 0.7 x faster peer {faster:.0f} ms (ratio {p['content_ms']/faster:.2f})", p["content_ms"] <= 0.7 * faster)
    for k, label in (("rss_kib", "VmRSS"), ("cpu_s", "CPU time")):
        if p[k] is not None and peers[k]:
            goal(f"{label} below both peers (ratio to the lower peer {p[k]/min(peers[k]):.2f})", p[k] < min(peers[k]))
    if p["idle_frames"] is not None and peers["idle_frames"]:
        goal(f"frames in 5 s idle no more than the peers' ({p['idle_frames']:.0f} against {min(peers['idle_frames']):.0f})",
             p["idle_frames"] <= min(peers["idle_frames"]))
    if p["away_frames"] is not None and peers["away_frames"]:
        goal(f"frames in 5 s in the background no more than the peers' ({p['away_frames']:.0f} against "
             f"{min(peers['away_frames']):.0f})", p["away_frames"] <= min(peers["away_frames"]))
    if p["static_frames"] is not None:
        goal(f"at most 12 frames on the static sign-in screen ({p['static_frames']:.0f} after its entry, "
             f"{p['signin_frames']:.0f} with the brand's flight in)", p["static_frames"] <= 12)
PY
