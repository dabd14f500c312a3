/*
 * Converts ChatSendStatus between its enum value and the forms used for columns, JSON, display
 * text and hashing.
 */
#pragma once

#include "services/chat/models/ChatSendStatus.h"
#include "services/database/rows/ColumnCodecs.h"

namespace pellum::chat::codecs {

//! A ChatSendStatus by name; an unknown name fails the read (ArgumentError).
struct SendStatus
{
    using T = ChatSendStatus;
    // Storing the name rather than the number lets enumerators be reordered without changing the
    // meaning of saved rows.
    static database::Value toValue(const T& v) { return database::Value(storageString(v)); }
    static T fromValue(const database::Value& v) { return chatSendStatusFromStorageString(v.toQString()); }
    static QJsonValue toJson(const T& v) { return storageString(v); }
    static QString toText(const T& v) { return chat::toString(v); }
    static std::size_t hash(const T& v) { return std::hash<int>{}(static_cast<int>(v)); }
};

} // namespace pellum::chat::codecs
