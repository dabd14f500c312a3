#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>

namespace pellum::test::walkthrough {

//! What the model stand-in's request log (\a requests, as `/_test/requests` gives them) says
//! of tools: {"tools": every distinct tool definition the program sent, as {"name",
//! "parameters"} ("parameters" left out for a tool sent without them); "calls": every call the
//! demo model made, as {"tool", "arguments" (the JSON text it sent), "parameters" (the schema
//! of that tool in the request it answered, null when it had none, left out when that request
//! did not offer the tool)}}. A demo
//! call is known by its id, which the demo makes from the bytes of the request it answers;
//! calls are read back from the later requests that carry them. OpenAI's wire form only.
//! Tools sent only in requests of spans other than \a closedSpans are marked "may_be_open".
QJsonObject offeredToolsAndDemoCalls(const QJsonArray& requests, const QStringList& closedSpans);

} // namespace pellum::test::walkthrough
