#pragma once

#include "features/collection/field_editors/ContactEditorPorts.h"
#include "features/collection/field_editors/ContactEditorState.h"
#include "features/collection/field_editors/ContactText.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>


namespace pellum::collection {

//! \brief The card of one contact in a hover card or the picker's details page: its name
//! and avatar, whether AI work added it, its phones and e-mails with a copy button each
//! and, for a workspace contact, the edit button that turns the card into the contact
//! form in place. Editing pins the hover card holding it. It redraws whenever the
//! contact book reports changes, from the newest copy of a workspace contact.
class ContactDetailsCardState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a contact field or the picker")
    Q_PROPERTY(QString uid READ uid CONSTANT)
    Q_PROPERTY(QString name READ name NOTIFY contactChanged)
    Q_PROPERTY(bool aiAdded READ aiAdded NOTIFY contactChanged)
    Q_PROPERTY(bool editable READ editable CONSTANT)
    //! Maps of "value" and "phone" (ContactText's infoRows).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY contactChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)

public:
    ContactDetailsCardState(ContactEditorPorts ports, PickedContact contact, QString unknownUser,
                            QObject* parent = nullptr);
    ~ContactDetailsCardState() override;

    //! The newest copy of the contact (see ContactText's freshest).
    PickedContact contact() const;
    QString uid() const { return m_contact.contact.uid; }
    QString name() const;
    bool aiAdded() const;
    bool editable() const { return m_contact.workspace && !m_contact.contact.uid.isEmpty(); }
    QVariantList rows() const;
    bool editing() const { return m_editing; }

    //! Enters or leaves editing, pinning or unpinning the hover card.
    Q_INVOKABLE void setEditing(bool editing);
    //! Puts \a value on the clipboard.
    Q_INVOKABLE void copy(const QString& value);
    //! The form editing the contact; saving or cancelling it leaves editing. Owned by the caller.
    Q_INVOKABLE pellum::collection::ContactEditorState* makeForm();
    //! The card's view went away: stops listening to the contact book.
    Q_INVOKABLE void dispose();

signals:
    void contactChanged();
    void editingChanged();
    void pinnedChanged(bool pinned);

private:
    ContactEditorPorts m_ports;
    PickedContact m_contact;
    QString m_unknownUser;
    bool m_editing = false;
    ContactBookListener m_listener;
};

} // namespace pellum::collection
