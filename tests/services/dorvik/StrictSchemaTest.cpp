/*
 * Runs meetsStrictRules over a table of JSON schemas and compares each verdict with the one
 * written in the row. The same schema then goes through pellum::model::strictSchemaProblem, where
 * an empty optional has to coincide with a strict verdict. The second comparison ties both checks
 * together, so a rule changed in only one of them fails here even if the table still suits the
 * other.
 */
#include "services/dorvik/inference/rest/providers/StrictSchema.h"

#include "testing/model/RequestChecks.h"

#include <gtest/gtest.h>

using pellum::dorvik::Json;
using pellum::dorvik::meetsStrictRules;

TEST(StrictSchema, OnlyClosedSchemasWithEveryPropertyRequiredAreStrict)
{
    struct Case
    {
        const char* name;
        const char* schema;
        bool strict;
    };
    // Every row marked false breaks one rule in one place, so a failure points at that rule. The
    // rows marked true fix the limits: empty properties need no required list, a scalar has
    // nothing to close, and a type list that contains "object" is still judged as an object. The
    // nested rows show that the check descends into items, anyOf and $defs, where a fault counts
    // as much as at the root.
    const Case cases[] = {
        {"closed, all required", R"({"type":"object","properties":{"a":{"type":"string"}},"required":["a"],"additionalProperties":false})", true},
        {"no properties, closed", R"({"type":"object","properties":{},"additionalProperties":false})", true},
        {"a scalar schema", R"({"type":"string"})", true},
        {"an optional property", R"({"type":"object","properties":{"a":{"type":"string"},"b":{"type":"integer"}},"required":["a"],"additionalProperties":false})", false},
        {"no required list", R"({"type":"object","properties":{"a":{"type":"string"}},"additionalProperties":false})", false},
        {"open object", R"({"type":"object","properties":{"a":{"type":"string"}},"required":["a"]})", false},
        {"additional properties allowed", R"({"type":"object","properties":{"a":{"type":"string"}},"required":["a"],"additionalProperties":true})", false},
        {"nullable object type still closed", R"({"type":["object","null"],"properties":{"a":{"type":"string"}},"required":["a"],"additionalProperties":false})", true},
        {"an open object in array items",
         R"({"type":"object","properties":{"a":{"type":"array","items":{"type":"object","properties":{"b":{"type":"string"}},"additionalProperties":false}}},"required":["a"],"additionalProperties":false})", false},
        {"closed all the way down",
         R"({"type":"object","properties":{"a":{"type":"array","items":{"type":"object","properties":{"b":{"type":"string"}},"required":["b"],"additionalProperties":false}}},"required":["a"],"additionalProperties":false})", true},
        {"an optional property in an anyOf branch",
         R"({"anyOf":[{"type":"string"},{"type":"object","properties":{"x":{"type":"string"}},"additionalProperties":false}]})", false},
        {"an open object under $defs",
         R"({"type":"object","properties":{},"additionalProperties":false,"$defs":{"d":{"type":"object"}}})", false},
        {"the drafting schema with an optional content",
         R"({"type":"object","properties":{"valid":{"type":"boolean"},"content":{"type":"string"}},"required":["valid"],"additionalProperties":false})", false},
    };
    for (const Case& c : cases) {
        // The text is parsed for each row, so a typo in a schema shows up as a parse exception and
        // not as a wrong verdict.
        const Json schema = Json::parse(c.schema);
        EXPECT_EQ(meetsStrictRules(schema), c.strict) << c.name;
        // The model stand-in refuses exactly what this check keeps from going out as strict.
        EXPECT_EQ(!pellum::model::strictSchemaProblem(schema, "test").has_value(), c.strict) << c.name;
    }
}
