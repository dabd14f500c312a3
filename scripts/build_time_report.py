#!/usr/bin/env python3
"""Where the time of a clean build went, from its .ninja_log and build.ninja.

    build_time_report.py BUILD_DIR [configure_start build_start build_end cpu_user cpu_sys jobs]

Each job of .ninja_log is put in a kind by the rule that made it in build.ninja (compiles
of the libraries' and the tests' own sources, of the code Qt's tools generate, precompiled
headers, links of executables and shared libraries, archives, and each code generator),
and its time added to its target. The times are each job's own duration, so they barely
depend on the job count; on a loaded machine they are longer than the CPU time they took.
"""
import collections
import os
import re
import sys

build = sys.argv[1]
configure_start, build_start, build_end, cpu_user, cpu_sys = (
    float(x) for x in (sys.argv[2:7] if len(sys.argv) > 6 else [0] * 5))
jobs = sys.argv[7] if len(sys.argv) > 7 else "?"

# The rule and, for custom commands, the command of every output of build.ninja.
rules = {}
commands = {}
with open(os.path.join(build, "build.ninja")) as f:
    current = None
    for line in f:
        if line.startswith("build "):
            head = line[6:]
            # Outputs end at the first ": " that is not escaped with "$".
            m = re.search(r"(?<!\$): ", head)
            if not m:
                current = None
                continue
            outputs = [o.replace("$ ", " ").replace("$:", ":")
                       for o in re.split(r"(?<!\$) ", head[:m.start()]) if o and o != "|"]
            rule = head[m.end():].split(" ", 1)[0].strip()
            current = outputs
            for o in outputs:
                rules[o] = rule
        elif current and line.startswith("  COMMAND = "):
            for o in current:
                commands[o] = line[12:]
        elif not line.startswith("  "):
            current = None

GENERATED = re.compile(r"_autogen/|/\.rcc/|qmltyperegistrations|_qmlcache_loader|plugin_init|_plugin\.cpp|"
                       r"qml_plugin|/meta_types/")


def rule_target(rule):
    m = re.match(r"^C(?:XX)?_[A-Z_]+?__(.+)_[A-Za-z]+$", rule)
    return m.group(1) if m else None


def classify(path):
    """(kind, target) of the job that made path."""
    rule = rules.get(path) or rules.get(os.path.join(build, path), "")
    is_test = path.startswith("tests/")
    if "_COMPILER__" in rule:
        target = rule_target(rule)
        if "cmake_pch" in path:
            return "compile: precompiled headers", target
        if GENERATED.search(path):
            return "compile: generated code (moc, rcc, qmlcachegen)", target
        return ("compile: tests' own sources" if is_test else "compile: library and program sources"), target
    if "_STATIC_LIBRARY_LINKER__" in rule:
        return "archive (ar)", rule_target(rule)
    if "_SHARED_LIBRARY_LINKER__" in rule or "_MODULE_LIBRARY_LINKER__" in rule:
        return "link: shared libraries", rule_target(rule)
    if "_EXECUTABLE_LINKER__" in rule:
        return ("link: test executables" if is_test else "link: programs"), rule_target(rule)
    command = commands.get(path) or commands.get(os.path.join(build, path), "")
    for tool, kind in (("qmlcachegen", "generate: qmlcachegen"), ("cmake_autogen", "generate: moc (autogen)"),
                       ("qmltyperegistrar", "generate: qmltyperegistrar"), ("/rcc", "generate: rcc"),
                       ("qsb", "generate: shaders"), ("qmlimportscanner", "generate: qmlimportscanner")):
        if tool in command:
            return kind, None
    if rule == "RERUN_CMAKE":
        return "configure", None
    return "other custom commands", None


def unity_share(path):
    """The part of a unity batch's sources that are generated code (0 for other jobs)."""
    if "/Unity/unity_" not in path or not path.endswith(".o"):
        return 0
    try:
        with open(os.path.join(build, path[:-2])) as f:
            included = [line for line in f if line.startswith("#include")]
    except OSError:
        return 0
    generated = sum(1 for line in included if GENERATED.search(line))
    return generated / len(included) if included else 0


seen = set()
kinds = collections.Counter()
kind_jobs = collections.Counter()
targets = collections.Counter()
target_links = collections.Counter()
tus = []
links = []
with open(os.path.join(build, ".ninja_log")) as f:
    for line in f:
        if line.startswith("#"):
            continue
        start, end, _mtime, path, cmdhash = line.rstrip("\n").split("\t")
        key = (start, end, cmdhash)
        if key in seen:          # one job, several outputs
            continue
        seen.add(key)
        ms = int(end) - int(start)
        if path.startswith(build + "/"):
            path = path[len(build) + 1:]
        kind, target = classify(path)
        kind_jobs[kind] += 1
        share = unity_share(path) if kind.startswith("compile") else 0
        if share:
            # A unity batch of sources and generated code: its time split by their count.
            generated_kind = "compile: generated code (moc, rcc, qmlcachegen)"
            kinds[generated_kind] += ms * share
            kinds[kind] += ms * (1 - share)
        else:
            kinds[kind] += ms
        if target:
            targets[target] += ms
        if kind.startswith("compile"):
            tus.append((ms, path))
        elif kind.startswith("link") or kind.startswith("archive"):
            links.append((ms, path))
            if target:
                target_links[target] += ms

total = sum(kinds.values())
compile_ms = sum(ms for k, ms in kinds.items() if k.startswith("compile"))
print(f"all jobs:            {total / 60000:7.1f} min of job time in {len(seen)} jobs")
print(f"compile jobs:        {compile_ms / 60000:7.1f} CPU-min in {len(tus)} translation units")
for kind, ms in sorted(kinds.items(), key=lambda kv: -kv[1]):
    print(f"  {kind + ':':48s} {ms / 60000:7.1f} min  {kind_jobs[kind]:5d} jobs")
wall = build_end - build_start
if wall > 0:
    print(f"CPU (user+sys):      {(cpu_user + cpu_sys) / 60:7.1f} min, whole build "
          f"({cpu_user / 60:.1f} user, {cpu_sys / 60:.1f} system)")
    print(f"wall:                {wall / 60:7.1f} min with -j{jobs} "
          f"(configure {build_start - configure_start:.0f} s)")
print("targets by job time (compiles and their link):")
for target, ms in targets.most_common(20):
    print(f"  {ms / 60000:6.1f} min  {target}" + (f" (link {target_links[target] / 1000:.0f} s)"
                                                 if target_links[target] else ""))
print("slowest translation units:")
for ms, path in sorted(tus, reverse=True)[:15]:
    print(f"  {ms / 1000:6.1f} s  {path}")
print("slowest links:")
for ms, path in sorted(links, reverse=True)[:10]:
    print(f"  {ms / 1000:6.1f} s  {path}")
