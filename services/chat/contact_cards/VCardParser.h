#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

namespace pellum::chat {

//! One contact as a vCard states it, before any trimming.
struct VCardContact
{
    //! FN, else the parts of N joined by blanks; empty when neither is there.
    QString displayName;
    QStringList phones;
    QStringList emails;
};

//! \brief Reads vCard text (versions 2.1, 3.0 and 4.0) into contacts, in text order.
//!
//! Folded lines are joined; properties may carry a group ("item1.TEL"); parameter names
//! and property names are case-insensitive. Version 2.1 values may be quoted-printable
//! (with "=" soft breaks) or base64, in the CHARSET they name (UTF-8 when the name is
//! unknown); 3.0 and 4.0 text escapes are undone. A card without its END, and anything
//! outside BEGIN:VCARD ... END:VCARD, is skipped. Runs in time linear in the text.
std::vector<VCardContact> parseVCards(const QString& text);

} // namespace pellum::chat
