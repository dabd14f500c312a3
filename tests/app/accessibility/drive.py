#!/usr/bin/env python3
"""Drives the program through its accessibility tree only, as a screen reader user would:
finds controls by role and name, types with the keyboard and presses by accessible actions.

Usage: drive.py onboarding|chats <backend-url> <e-mail> <out-dir>
"onboarding" signs in, completes the profile and the first workspace and reads the sidebar;
"chats" reads the chat list's rows. Writes the tree of each main screen to
<out-dir>/accessibility-<screen>.txt. Exits 0 when every step passed, 1 with the failed step on
stderr otherwise.
"""
import json
import os
import sys
import time
import urllib.parse
import urllib.request

import pyatspi

LIMIT_S = 30


class Failed(Exception):
    pass


def wait_for(what, probe, limit=LIMIT_S):
    """The first truthy answer of probe() within the limit; Failed names `what` otherwise."""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        try:
            found = probe()
        except Exception:  # a node that went away while it was read
            found = None
        if found:
            return found
        time.sleep(0.2)
    raise Failed("no " + what)


def program():
    """The program that started this driver, on the accessibility bus."""
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == os.getppid():
            return app
    return None


def nodes(root):
    """Every node under root that is shown, depth first."""
    stack = [root]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        yield node
        try:
            children = [node.getChildAtIndex(i) for i in range(node.childCount)]
        except Exception:
            children = []
        stack.extend(reversed(children))


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def find(role, name, exact=True):
    def probe():
        app = program()
        if not app:
            return None
        for node in nodes(app):
            if node.getRole() != role or not showing(node):
                continue
            if (node.name == name) if exact else node.name.startswith(name):
                return node
        return None
    return wait_for("%s named %r" % (role, name), probe)


def press(node):
    actions = node.queryAction()
    for i in range(actions.nActions):
        if actions.getName(i) == "Press":
            if not actions.doAction(i):
                raise Failed("%r refused its press action" % node.name)
            return
    raise Failed("%r has no press action" % node.name)


def type_into(node, text):
    """Focuses the field through its accessible action and types on the keyboard."""
    actions = node.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    if "SetFocus" in names:
        actions.doAction(names.index("SetFocus"))
    else:
        node.queryComponent().grabFocus()
    wait_for("focus on %r" % node.name, lambda: node.getState().contains(pyatspi.STATE_FOCUSED))
    # One key a character, by its key symbol (printable ASCII symbols are their code points).
    for character in text:
        pyatspi.Registry.generateKeyboardEvent(ord(character), None, pyatspi.KEY_SYM)


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def dump(out, screen):
    lines = []

    def walk(node, depth):
        if node is None:
            return
        states = node.getState()
        if not states.contains(pyatspi.STATE_SHOWING) and depth > 1:
            return
        marks = [s for s, flag in (("focused", pyatspi.STATE_FOCUSED), ("selected", pyatspi.STATE_SELECTED),
                                   ("checked", pyatspi.STATE_CHECKED)) if states.contains(flag)]
        lines.append("%s%s: %s%s" % ("  " * depth, node.getRoleName(), node.name,
                                     " [" + ", ".join(marks) + "]" if marks else ""))
        for i in range(node.childCount):
            walk(node.getChildAtIndex(i), depth + 1)

    walk(program(), 0)
    with open(os.path.join(out, "accessibility-%s.txt" % screen), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return lines


def code_for(base, email):
    url = base + "/__test/otp?" + urllib.parse.urlencode({"email": email})
    with urllib.request.urlopen(url, timeout=10) as reply:
        return json.load(reply).get("code", "")


def onboarding(base, email, out):
    wait_for("program on the accessibility bus", program)
    # Sign-in: the e-mail field and the button, by role and name.
    field = find(pyatspi.ROLE_TEXT, "Email address")
    dump(out, "1-sign-in")
    type_into(field, email)
    try:
        wait_for("typed address", lambda: text_of(field) == email, limit=10)
    except Failed:
        raise Failed("typed address: the field reads %r" % text_of(field))
    press(find(pyatspi.ROLE_PUSH_BUTTON, "Get started"))
    code_field = find(pyatspi.ROLE_TEXT, "Enter the 6-digit code sent to")
    dump(out, "2-code")
    code = wait_for("code from the stand-in", lambda: code_for(base, email))
    type_into(code_field, code)  # the sixth digit submits

    # Profile: the name, the suggested username, continue.
    name_field = find(pyatspi.ROLE_TEXT, "Enter your full name")
    dump(out, "3-profile")
    type_into(name_field, "Ada Lovelace")
    press(find(pyatspi.ROLE_PUSH_BUTTON, "ada_lovelace"))
    # The country comes from the machine's British locale and reads as the box's choice.
    find(pyatspi.ROLE_COMBO_BOX, "United Kingdom")
    press(find(pyatspi.ROLE_PUSH_BUTTON, "Continue"))

    # First workspace: the suggested name, continue.
    find(pyatspi.ROLE_TEXT, "Enter your workspace name")
    dump(out, "4-workspace")
    press(find(pyatspi.ROLE_PUSH_BUTTON, "Continue"))

    # Home: the sidebar's destinations, by name; Chats is the open one.
    for destination in ("Ask AI", "Autopilot", "Search", "Collections"):
        find(pyatspi.ROLE_LIST_ITEM, destination)
    chats = find(pyatspi.ROLE_LIST_ITEM, "Chats", exact=False)
    if not chats.getState().contains(pyatspi.STATE_SELECTED):
        raise Failed("the chat home's sidebar does not tell Chats is open")
    dump(out, "5-home")
    return 0


def chats(out):
    """The chat list's rows, read by name once the linked phone's chats are in."""
    listed = find(pyatspi.ROLE_LIST, "Chats")

    def rows():
        names = [listed.getChildAtIndex(i).name for i in range(listed.childCount)
                 if listed.getChildAtIndex(i).getRole() == pyatspi.ROLE_LIST_ITEM]
        return [n for n in names if n] if len([n for n in names if n]) >= 3 else None
    names = wait_for("three named rows in the chat list", rows, limit=90)
    for name in names:
        # A row reads as it shows: a title first, then what follows it; never a raw id.
        if name.startswith(("!", "@", "$")) or ":" in name.split(",")[0]:
            raise Failed("the row %r is read by an id" % name)
    lines = dump(out, "6-chats")
    print("\n".join(lines))

    # A chat opened by the row's press action reads its messages as they show: who wrote
    # each and what it says, never an id.
    press(find(pyatspi.ROLE_LIST_ITEM, names[-1]))
    messages = find(pyatspi.ROLE_LIST, "Messages")

    def bubbles():
        named = [messages.getChildAtIndex(i).name for i in range(messages.childCount)
                 if messages.getChildAtIndex(i).getRole() == pyatspi.ROLE_LIST_ITEM]
        named = [n for n in named if n]
        return named or None
    read = wait_for("named messages in the opened chat", bubbles, limit=60)
    for name in read:
        if name.startswith(("!", "@", "$")) or len(name.split(", ")) < 2:
            raise Failed("the message %r is not read by its sender and text" % name)
    print("\n".join(dump(out, "7-messages")))
    return 0


def main(phase, base, email, out):
    if phase == "onboarding":
        return onboarding(base, email, out)
    if phase == "chats":
        return chats(out)
    raise Failed("no phase " + phase)


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]))
    except Failed as failure:
        print("accessibility walk: " + str(failure), file=sys.stderr)
        try:
            dump(sys.argv[4], "failed-" + sys.argv[1])
        except Exception:
            pass
        sys.exit(1)
