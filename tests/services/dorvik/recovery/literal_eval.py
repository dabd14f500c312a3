#!/usr/bin/env python3
"""Reads the recovery fixtures (a JSON list of {"name", "tool", "text"}), parses every text
with Python's own parser, and prints, as one JSON object by fixture name, the keyword
arguments of the first call of the fixture's tool, each read with ast.literal_eval.

Exits with status 1 when a text does not parse or holds no call of its tool."""
import ast
import json
import sys


def called_name(node):
    if isinstance(node.func, ast.Name):
        return node.func.id
    if isinstance(node.func, ast.Attribute):
        return node.func.attr
    return None


def keywords_of(text, tool):
    tree = ast.parse(text)
    for node in ast.walk(tree):
        if isinstance(node, ast.Call) and called_name(node) == tool:
            return {keyword.arg: ast.literal_eval(keyword.value) for keyword in node.keywords}
    raise ValueError("no call of " + tool)


def main(path):
    with open(path, encoding="utf-8") as handle:
        fixtures = json.load(handle)
    values = {}
    failed = False
    for fixture in fixtures:
        try:
            values[fixture["name"]] = keywords_of(fixture["text"], fixture["tool"])
        except (SyntaxError, ValueError) as error:
            print(f"{fixture['name']}: {error}", file=sys.stderr)
            failed = True
    json.dump(values, sys.stdout)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
