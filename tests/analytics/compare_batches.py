#!/usr/bin/env python3
"""Compares what the official client and ours posted to two analytics stand-ins.

Usage: compare_batches.py <official stand-in url> <our stand-in url>
Compared: the path, api_key, and per event `event`, `distinct_id`, `properties` (each
library's `$lib` keys aside), the form of the time, `uuid`, and where `$set` and `$set_once`
sit. Prints each difference and exits 1 when there is one."""
import json
import re
import sys
import urllib.request

# Each library's own marks: its name and version, and the official server library's
# "$is_server" (ours is a desktop client).
LIB_KEYS = {"$lib", "$lib_version", "$is_server"}
TIME_FORM = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$")


def batches(url):
    with urllib.request.urlopen(url + "/_test/batches") as answer:
        return json.load(answer)


def events(record):
    out = []
    for post in record:
        out.extend(post["body"]["batch"])
    return out


def main():
    official, ours = batches(sys.argv[1]), batches(sys.argv[2])
    problems = []
    if not official or not ours:
        problems.append(f"posts: official {len(official)}, ours {len(ours)}")
    for name, record in (("official", official), ("ours", ours)):
        for post in record:
            if post["path"] != "/batch/":
                problems.append(f"{name}: path {post['path']}")
            if post["answered"] != 200:
                problems.append(f"{name}: answered {post['answered']}")
    keys = {post["body"].get("api_key") for post in official + ours}
    if len(keys) != 1:
        problems.append(f"api_key differs: {sorted(map(str, keys))}")
    a, b = events(official), events(ours)
    if len(a) != len(b):
        problems.append(f"events: official {len(a)}, ours {len(b)}")
    for i, (x, y) in enumerate(zip(a, b)):
        for key in ("event", "distinct_id", "uuid"):
            if x.get(key) != y.get(key):
                problems.append(f"event {i} {key}: official {x.get(key)!r}, ours {y.get(key)!r}")
        for name, e in (("official", x), ("ours", y)):
            if not TIME_FORM.match(str(e.get("timestamp"))):
                problems.append(f"event {i} {name}: time {e.get('timestamp')!r}")
            for person_key in ("$set", "$set_once"):
                if person_key in e:
                    problems.append(f"event {i} {name}: {person_key} outside the properties")
        if x.get("timestamp") != y.get("timestamp"):
            problems.append(f"event {i} timestamp: official {x.get('timestamp')!r}, ours {y.get('timestamp')!r}")
        px = {k: v for k, v in x.get("properties", {}).items() if k not in LIB_KEYS}
        py = {k: v for k, v in y.get("properties", {}).items() if k not in LIB_KEYS}
        if px != py:
            problems.append(f"event {i} properties:\n  official {json.dumps(px, sort_keys=True)}\n  ours     {json.dumps(py, sort_keys=True)}")
        top_x = sorted(k for k in x if k not in ("type",))
        top_y = sorted(k for k in y if k not in ("type",))
        if top_x != top_y:
            problems.append(f"event {i} members: official {top_x}, ours {top_y}")
    for p in problems:
        print(p)
    encodings = sorted({post["content_encoding"] or "plain" for post in official + ours})
    print(f"bodies: {', '.join(encodings)}")
    print(f"compared {len(a)} events of {len(official)} and {len(ours)} posts: {len(problems)} differences")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
