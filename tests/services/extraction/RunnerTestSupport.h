#pragma once

#include "services/chat/models/ChatEvent.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/MediaPolicy.h"

#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pellum::test {

//! What a test message is made of; the defaults make a plain text of Ann's.
struct Msg
{
    QString id{};
    std::int64_t ms = 0;
    chat::ChatContentType type = chat::ChatContentType::text;
    QString text{};
    QString sender = QStringLiteral("@ann:x.org");
    std::optional<QString> mime{};
    std::optional<QString> fileName{};
    QString room = QStringLiteral("!room");
};

chat::ChatEvent message(const Msg& m);
//! A text message whose estimate is exactly \a size (at least 120), \a ms after the epoch.
chat::ChatEvent sized(const QString& id, std::int64_t ms, std::int64_t size,
                      const QString& sender = QStringLiteral("@ann:x.org"));
//! A collection of org-1 with \a uid and \a media.
collection::Collection collectionOf(const QString& uid, collection::MediaPolicy media = {});
//! The ids of \a events, in order.
std::vector<QString> idsOf(std::span<const chat::ChatEvent> events);

} // namespace pellum::test
