#!/usr/bin/env python3
"""Checks of the program's QML sources that a view test only meets on the screen it opens.

1. Every icon-only button has a name for assistive technology: an AppIconButton shows a
   picture only, and a screen reader reads its `label` or, without one, its `tooltip`.
2. Every file that reads a text table singleton (`ChatTexts.t(...)` and the like) imports the
   module that registers it: without the import the name is undefined at run time and the
   text reads as nothing, which no compiler and no build step reports.
3. Every `Theme.typography.<style>` names a style the theme's typography has: an unknown one
   is undefined at run time, and the text falls back to no font of its own.
4. Every modal popup takes the keyboard focus: without `focus: true` Tab walks on through the
   page behind the dim and Escape does not close it.
5. A hand-made icon button (an item holding an AppIcon, a MouseArea or TapHandler and nothing
   but decoration and handlers) says what it is and does to assistive technology, through its
   `Accessible` properties, as an AppIconButton would.
6. Every editable TextArea lets Tab move on (a `TabLeavesField` on it): else Tab types a tab
   character and the keyboard cannot leave the field.
7. Every popover trigger has a name: an AppPopoverButton reads its `tooltip` or its
   `Accessible.name`, a field editor's EditorPicker its `accessibleName`; the trigger's
   content is drawn, not read.
8. Every ListView draws a highlight or is an AppListView: a ListView without a `highlight`
   still makes an invisible one and glides it after its current row, so the window keeps
   drawing for seconds after rows or sizes change while nothing on screen moves.
9. Every colour Behavior stays off while the theme changes (`!Theme.changing` in its
   `enabled`): the theme fades every colour itself, and a Behavior of its own would run a
   second fade after the theme's has ended.

Prints each finding with its file and line; exits 1 when there is one, 0 otherwise.

Usage: check_qml_sources.py <source-root>
"""
import pathlib
import re
import sys

NAMED = re.compile(r"^\s*(label|tooltip|Accessible\.name)\s*:", re.M)
OPENING = re.compile(r"\bAppIconButton\s*\{")
# Popover triggers and the property that names each.
TRIGGERS = {"AppPopoverButton": re.compile(r"^\s*(tooltip|Accessible\.name)\s*:", re.M),
            "EditorPicker": re.compile(r"^\s*accessibleName\s*:", re.M)}
POPUP = re.compile(r"(?<![\w.])Popup\s*\{")
MODAL = re.compile(r"^\s*modal\s*:\s*true\b", re.M)
FOCUSED = re.compile(r"^\s*focus\s*:\s*true\b", re.M)
PLAIN_LIST = re.compile(r"(?<![\w.])ListView\s*\{")
# A list that draws its own highlight, or one that keeps the view's from following its rows.
HIGHLIGHTED = re.compile(r"^\s*(highlight|highlightFollowsCurrentItem|highlightRangeMode)\s*:", re.M)
COLOR_BEHAVIOR = re.compile(r"\bBehavior\s+on\s+(?:[\w.]*\.)?[cC]olor\s*\{")
THEME_CHANGING = re.compile(r"!\s*Theme\.changing\b")
OBJECT = re.compile(r"(?<![\w.])([A-Z]\w*)\s*\{")
# What a hand-made icon button holds besides its icon and its press handler.
ICON_BUTTON_PARTS = {"AppIcon", "MouseArea", "TapHandler", "HoverHandler", "Rectangle", "ToolTip",
                     "AppRectangularGlow", "SmoothRect"}
SINGLETON_CLASS = re.compile(r"class\s+(\w+Texts)\b[^;{]*\{[^}]*?QML_SINGLETON", re.S)
URI = re.compile(r"^\s*URI\s+([\w.]+)", re.M)
TYPOGRAPHY_MEMBER = re.compile(r"Q_PROPERTY\([\w:]+\s+(\w+)\s+READ|Q_INVOKABLE\s+[\w:]+\s+(\w+)\s*\(")
TYPOGRAPHY_USE = re.compile(r"\bTheme\.typography\.(\w+)")
# Controls whose root is an AppIconButton are named where they are used.
WRAPPERS = {"ComposerFilledButton.qml", "ComposerPlainButton.qml"}


def body_at(text, start):
    """The text between the brace that opens at start - 1 and the brace that closes it."""
    depth, i = 1, start
    while depth and i < len(text):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
        i += 1
    return text[start:i - 1]


def own_lines(body):
    """The body without its nested objects, so a child's label does not name the button."""
    out, depth = [], 0
    for ch in body:
        if ch == "{":
            depth += 1
        elif ch == "}":
            depth -= 1
        elif depth == 0:
            out.append(ch)
    # One-line bodies separate their properties with semicolons.
    return "".join(out).replace(";", "\n")


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def unnamed_buttons(text):
    for match in OPENING.finditer(text):
        if not NAMED.search(own_lines(body_at(text, match.end()))):
            yield line_of(text, match.start())


def unnamed_triggers(text):
    for kind, named in TRIGGERS.items():
        for match in re.finditer(r"(?<![\w.])" + kind + r"\s*\{", text):
            if not named.search(own_lines(body_at(text, match.end()))):
                yield line_of(text, match.start()), kind


def unfocused_modals(text):
    for match in POPUP.finditer(text):
        own = own_lines(body_at(text, match.end()))
        if MODAL.search(own) and not FOCUSED.search(own):
            yield line_of(text, match.start())


def unhighlighted_lists(text):
    for match in PLAIN_LIST.finditer(text):
        own = own_lines(body_at(text, match.end()))
        if not HIGHLIGHTED.search(own):
            yield line_of(text, match.start())


def theme_fading_behaviors(text):
    for match in COLOR_BEHAVIOR.finditer(text):
        enabled = re.search(r"^\s*enabled\s*:(.*)$", own_lines(body_at(text, match.end())), re.M)
        if not enabled or not THEME_CHANGING.search(enabled.group(1)):
            yield line_of(text, match.start())


def child_types(body):
    """The types of the objects directly inside body."""
    types, depth = [], 0
    for i, ch in enumerate(body):
        if ch == "{":
            depth += 1
            if depth == 1:
                match = re.search(r"([A-Z]\w*)\s*$", body[:i])
                if match and not re.search(r"[\w.]$", body[:match.start()]):
                    types.append(match.group(1))
        elif ch == "}":
            depth -= 1
    return types


def unnamed_icon_controls(text):
    for match in OBJECT.finditer(text):
        if match.group(1) in ("Component", "QtObject"):
            continue
        body = body_at(text, match.end())
        kids = child_types(body)
        clickable = match.group(1) == "MouseArea" or "MouseArea" in kids or "TapHandler" in kids
        if ("AppIcon" in kids and clickable and set(kids) <= ICON_BUTTON_PARTS
                and "Accessible." not in own_lines(body)):
            yield line_of(text, match.start())


TEXT_AREA = re.compile(r"(?<![\w.])TextArea\s*\{")
READ_ONLY = re.compile(r"^\s*readOnly\s*:\s*true\b", re.M)


def tab_trapping_areas(text):
    for match in TEXT_AREA.finditer(text):
        body = body_at(text, match.end())
        if not READ_ONLY.search(own_lines(body)) and "TabLeavesField" not in body:
            yield line_of(text, match.start())


def module_of(header, root):
    """The QML module URI of the nearest CMakeLists.txt at or above the header's folder."""
    folder = header.parent
    while folder != root.parent:
        cmake = folder / "CMakeLists.txt"
        if cmake.exists():
            uri = URI.search(cmake.read_text(encoding="utf-8"))
            if uri:
                return uri.group(1)
        folder = folder.parent
    return None


def text_singletons(root, sources):
    """Each text table singleton's name and the module that registers it."""
    found = {}
    for header in sources(root, "*.h"):
        for match in SINGLETON_CLASS.finditer(header.read_text(encoding="utf-8")):
            module = module_of(header, root)
            if module:
                found[match.group(1)] = module
    return found


def missing_imports(text, singletons):
    for name, module in singletons.items():
        use = re.search(r"\b" + name + r"\.", text)
        if use and not re.search(r"^import\s+" + re.escape(module) + r"\s*$", text, re.M):
            yield line_of(text, use.start()), name, module


def typography_styles(root):
    """The members of the theme's typography that QML can read."""
    header = root / "core" / "themes" / "ThemeTypography.h"
    return {a or b for a, b in TYPOGRAPHY_MEMBER.findall(header.read_text(encoding="utf-8"))}


def unknown_styles(text, styles):
    for use in TYPOGRAPHY_USE.finditer(text):
        if use.group(1) not in styles:
            yield line_of(text, use.start()), use.group(1)


def sources(root, pattern):
    for path in sorted(root.rglob(pattern)):
        first = path.relative_to(root).parts[0]
        if first in ("build", "tests", "testing") or first.startswith("build-") or first.startswith("."):
            continue
        yield path


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    singletons = text_singletons(root, sources)
    if not singletons:
        print("no text table singletons found under %s: the check reads nothing" % root)
        return 1
    styles = typography_styles(root)
    if not styles:
        print("no typography styles found under %s: the check reads nothing" % root)
        return 1
    findings = []
    for path in sources(root, "*.qml"):
        relative = path.relative_to(root)
        text = path.read_text(encoding="utf-8")
        if path.name not in WRAPPERS:
            findings += ["%s:%d: AppIconButton without a label or tooltip" % (relative, line)
                         for line in unnamed_buttons(text)]
        findings += ["%s:%d: %s without an accessible name" % (relative, line, kind)
                     for line, kind in unnamed_triggers(text)]
        findings += ["%s:%d: icon control without an accessible role and name" % (relative, line)
                     for line in unnamed_icon_controls(text)]
        findings += ["%s:%d: editable TextArea without a TabLeavesField" % (relative, line)
                     for line in tab_trapping_areas(text)]
        findings += ["%s:%d: modal Popup without focus: true" % (relative, line)
                     for line in unfocused_modals(text)]
        findings += ["%s:%d: reads %s without importing %s" % (relative, line, name, module)
                     for line, name, module in missing_imports(text, singletons)]
        findings += ["%s:%d: Theme.typography has no style %s" % (relative, line, style)
                     for line, style in unknown_styles(text, styles)]
        findings += ["%s:%d: ListView without a highlight (an AppListView draws none)" % (relative, line)
                     for line in unhighlighted_lists(text)]
        findings += ["%s:%d: colour Behavior not held off while the theme changes" % (relative, line)
                     for line in theme_fading_behaviors(text)]
    for finding in findings:
        print(finding)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
