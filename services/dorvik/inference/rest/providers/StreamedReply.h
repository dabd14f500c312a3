#pragma once

#include "services/dorvik/models/DorvikJson.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace pellum::dorvik {

struct StreamResult;

//! A field of a streamed item that has a kind its format does not allow.
struct StreamFieldKindError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

//! \brief One streamed item (an event payload or a raw object) of a reply, as every reply
//! reader takes it.
//!
//! Text that is not a JSON object is skipped. An object whose "type" is "error" is held in
//! \a errorEvent (the last one wins) and not read. Any other object goes to \a read; a
//! field of an unexpected kind (a JSON type error, or StreamFieldKindError) ends the
//! reading of that item where it stood, and the stream goes on.
void readStreamItem(const QString& text, std::optional<QString>& errorEvent, const std::function<void(const Json&)>& read);

//! \brief The failures that end a step once its stream ended, unless the conversation was
//! \a cancelled: a held error event throws its streamErrorException with the response
//! headers; a stream that never said it \a finished throws StreamInterruptedException with
//! the response status.
void checkStreamEnd(const StreamResult& result, bool cancelled, const std::optional<QString>& errorEvent, bool finished);

//! The text under \a key: none when absent or null; a JSON type error for another kind.
std::optional<std::string> optionalText(const Json& object, const char* key);

//! The number under \a key as an integer; 0 when absent or of another kind.
std::int64_t countOf(const Json& object, const char* key);

} // namespace pellum::dorvik
