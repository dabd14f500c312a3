#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QString>

namespace pellum::test {

//! What Debian's JSON Schema reader (python3-jsonschema) made of tool definitions and calls.
struct ToolSchemaReading
{
    bool accepted = false;
    //! Its lines: one per problem, then what it read.
    QString output;
};

//! Hands \a given ({"tools": [{"name", "parameters"}], "calls": [{"tool", "arguments",
//! "parameters"}]}, arguments as the JSON text the model sent) to tool_schema_check.py:
//! accepted when every schema is a valid Draft 7 schema with every object closed and every
//! call's arguments validate against its tool's schema; with \a wantCalls no call at all
//! is a refusal too.
ToolSchemaReading readToolSchemas(const QJsonObject& given, bool wantCalls = false);

} // namespace pellum::test
