"""Reads tool definitions and tool calls with Debian's JSON Schema reader.

Usage: tool_schema_check.py FILE [--want-calls]

FILE holds {"tools": [{"name", "parameters"}], "calls": [{"tool", "arguments", "parameters"}]}.
Every parameters schema must be a valid Draft 7 schema whose objects are all closed
("additionalProperties": false) unless the tool says "may_be_open": true; a tool without
parameters takes none. Every call's arguments
(a JSON text) must validate against the parameters of the tool it called (null: the tool was
offered without parameters; left out: the tool was not offered). With --want-calls an empty
list of calls is a failure.
Prints one line per problem and exits 1 when there is any.
"""
import json
import sys

import jsonschema


def open_objects(schema, at):
    """The places under `schema` that describe an object left open to unlisted keys."""
    if not isinstance(schema, dict):
        return []
    found = []
    kind = schema.get("type")
    is_object = kind == "object" or (isinstance(kind, list) and "object" in kind) or "properties" in schema
    if is_object and schema.get("additionalProperties") is not False:
        found.append(at or "(top)")
    for key, child in schema.get("properties", {}).items():
        found += open_objects(child, f"{at}.{key}")
    items = schema.get("items")
    if isinstance(items, list):
        for i, child in enumerate(items):
            found += open_objects(child, f"{at}[{i}]")
    else:
        found += open_objects(items, f"{at}[]")
    for branches in ("anyOf", "oneOf", "allOf"):
        for i, child in enumerate(schema.get(branches, [])):
            found += open_objects(child, f"{at}.{branches}[{i}]")
    for defs in ("definitions", "$defs"):
        for key, child in schema.get(defs, {}).items():
            found += open_objects(child, f"{at}.{defs}.{key}")
    if isinstance(schema.get("additionalProperties"), dict):
        found += open_objects(schema["additionalProperties"], f"{at}.*")
    return found


def problems_of(given, want_calls):
    problems = []
    tools = given.get("tools", [])
    calls = given.get("calls", [])
    if not tools:
        problems.append("no tool definitions were given")
    for tool in tools:
        name = tool.get("name", "?")
        if "parameters" not in tool:
            continue
        schema = tool["parameters"]
        if not isinstance(schema, dict):
            problems.append(f"{name}: the parameters are not a schema object")
            continue
        try:
            jsonschema.Draft7Validator.check_schema(schema)
        except jsonschema.exceptions.SchemaError as error:
            problems.append(f"{name}: not a Draft 7 schema: {error.message}")
            continue
        if tool.get("may_be_open"):
            continue
        for place in open_objects(schema, ""):
            problems.append(f"{name}: the object at {place} is not closed")
    if want_calls and not calls:
        problems.append("no tool calls were given")
    for call in calls:
        name = call.get("tool", "?")
        try:
            arguments = json.loads(call.get("arguments", ""))
        except ValueError as error:
            problems.append(f"{name}: the arguments are not JSON ({error})")
            continue
        if "parameters" not in call:
            problems.append(f"{name}: called, but it was not offered")
            continue
        schema = call["parameters"]
        if schema is None:
            schema = {"type": "object", "additionalProperties": False}
        for error in jsonschema.Draft7Validator(schema).iter_errors(arguments):
            where = "/".join(str(p) for p in error.absolute_path) or "(top)"
            problems.append(f"{name}: the arguments at {where} do not fit: {error.message}")
    return problems


def main():
    with open(sys.argv[1], encoding="utf-8") as file:
        given = json.load(file)
    problems = problems_of(given, "--want-calls" in sys.argv[2:])
    for problem in problems:
        print(f"tool schema check: {problem}")
    print(f"tool schema check: {len(given.get('tools', []))} schemas, {len(given.get('calls', []))} calls read")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
