#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

namespace pellum::chat {

//! A contact shared in a chat: at least one of a name, a phone number or an e-mail address.
struct ContactCard
{
    QStringList emails;
    std::optional<QString> name;
    QStringList phones;
    bool operator==(const ContactCard&) const = default;
};

//! The cards of one event, or none when it gave no card.
using ContactCards = std::optional<std::vector<ContactCard>>;

} // namespace pellum::chat
