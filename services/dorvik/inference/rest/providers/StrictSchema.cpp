/*
 * Decides whether a schema keeps the strict rules by walking it recursively. meetsStrictRules
 * tests an object schema with objectIsClosed, then descends into its subschemas; the first breach
 * ends the walk with false.
 */
#include "services/dorvik/inference/rest/providers/StrictSchema.h"

#include <algorithm>

namespace pellum::dorvik {

namespace strict_schema_local {

bool namesObjectType(const Json& type)
{
    if (type.is_string())
        return type == "object";
    // A list such as ["object", "null"] still admits an object, so that schema must be closed too.
    return type.is_array() && std::find(type.begin(), type.end(), Json("object")) != type.end();
}

bool objectIsClosed(const Json& schema)
{
    const auto additional = schema.find("additionalProperties");
    // A missing key, true, or a schema as the value leaves the object open. The kind is tested
    // first because get<bool> throws for anything but a boolean.
    if (additional == schema.end() || !additional->is_boolean() || additional->get<bool>())
        return false;
    const auto properties = schema.find("properties");
    if (properties == schema.end())
        return true;
    if (!properties->is_object())
        return false;
    const auto required = schema.find("required");
    for (const auto& [key, child] : properties->items()) {
        (void)child;
        // With properties a and b but only a in "required", b fails here.
        if (required == schema.end() || !required->is_array()
            || std::find(required->begin(), required->end(), Json(key)) == required->end())
            return false;
    }
    return true;
}

} // namespace strict_schema_local

bool meetsStrictRules(const Json& schema)
{
    using namespace strict_schema_local;
    // A boolean schema has no members to check.
    if (!schema.is_object())
        return true;
    const auto type = schema.find("type");
    if ((schema.contains("properties") || (type != schema.end() && namesObjectType(*type))) && !objectIsClosed(schema))
        return false;
    if (const auto properties = schema.find("properties"); properties != schema.end() && properties->is_object()) {
        for (const auto& [key, child] : properties->items()) {
            (void)key;
            if (!meetsStrictRules(child))
                return false;
        }
    }
    if (const auto items = schema.find("items"); items != schema.end() && !meetsStrictRules(*items))
        return false;
    for (const char* list : {"anyOf", "oneOf", "allOf"}) {
        if (const auto branches = schema.find(list); branches != schema.end() && branches->is_array()) {
            if (!std::all_of(branches->begin(), branches->end(), [](const Json& branch) { return meetsStrictRules(branch); }))
                return false;
        }
    }
    // A "$ref" is not followed; definitions are checked where they stand, so a schema that refers
    // to itself cannot make the walk endless.
    for (const char* defs : {"$defs", "definitions"}) {
        if (const auto named = schema.find(defs); named != schema.end() && named->is_object()) {
            for (const auto& [key, child] : named->items()) {
                (void)key;
                if (!meetsStrictRules(child))
                    return false;
            }
        }
    }
    return true;
}

} // namespace pellum::dorvik
