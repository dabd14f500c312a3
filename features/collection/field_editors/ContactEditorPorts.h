#pragma once

#include <QtCore/QString>

#include <functional>

namespace pellum::contact {
class ContactService;
}

namespace pellum::collection {

//! \brief What the contact field editors, the contact picker, the contact form and the
//! details card use of the rest of the program.
struct ContactEditorPorts
{
    //! The contact book; null while the program has none (the fields then show uids they
    //! cannot name and offer nothing to pick).
    std::function<contact::ContactService*()> contacts;
    //! Puts \a text on the clipboard.
    std::function<void(const QString& text)> copyText;
    //! Shows the translated text of \a key as an error message.
    std::function<void(const QString& key)> showError;
    //! A new contact uid; a version-4 UUID when left empty.
    std::function<QString()> newUid;
};

} // namespace pellum::collection
