#pragma once

#include <QtCore/QString>

#include <optional>

namespace pellum::chat {
class ChatEvent;
}
namespace pellum::contact {
class ContactService;
}

namespace pellum::dorvik::room_message {

//! The body of \a event, without the forward notice bridged messages begin with ("↷
//! Forwarded") when the event is marked as forwarded; otherwise unchanged.
QString bodyOf(const chat::ChatEvent& event);

//! \a text without a forward notice at its very start (blanks, "↷ Forwarded", blanks).
QString withoutForwardNotice(QString text);

//! The file name of the event's media, or "unnamed".
QString fileNameOf(const chat::ChatEvent& event);

//! The caption of \a event against \a fileName: bodyOf() trimmed, none when empty or equal
//! to the file name.
std::optional<QString> captionAgainst(const chat::ChatEvent& event, const std::optional<QString>& fileName);

//! The uid of the first loaded workspace contact with that phone; none without a phone or
//! without contacts.
std::optional<QString> contactUidFor(const std::optional<QString>& phone, const contact::ContactService* contacts);

} // namespace pellum::dorvik::room_message
