#pragma once

#include "core/async/Future.h"
#include "features/collection/field_editors/ContactEditorPorts.h"
#include "features/collection/field_editors/ContactText.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace pellum::collection {

//! \brief The contact form: a name, phone rows and e-mail rows (never fewer than one of
//! each), Cancel and Save. Saving writes one workspace contact through the contact book
//! and hands it back: a workspace contact keeps its uid, workspace, creator and source;
//! anything else becomes a new contact made by the user. Save does nothing while all rows
//! are blank or while a save runs; a failed store is logged and shown, and the form keeps
//! every row as typed.
class ContactEditorState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the picker or the details card")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY formChanged)
    //! Rows as maps of "key" (stable for the row's life) and "text".
    Q_PROPERTY(QVariantList phoneRows READ phoneRows NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList emailRows READ emailRows NOTIFY rowsChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY formChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

public:
    using OnSaved = std::function<void(const contact::SupabaseContact&)>;

    //! Starts from \a editing (phones and e-mails in its order, its other identifiers kept
    //! aside), or, without one, from \a initialName and one phone row of \a initialPhone.
    ContactEditorState(ContactEditorPorts ports, std::optional<PickedContact> editing, QString initialName,
                       QString initialPhone, QObject* parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString& name);
    QVariantList phoneRows() const { return rowsOf(m_phones); }
    QVariantList emailRows() const { return rowsOf(m_emails); }
    QStringList phones() const { return textsOf(m_phones); }
    QStringList emails() const { return textsOf(m_emails); }
    bool saving() const { return m_saving; }

    //! The trimmed name, or a filled phone or e-mail, is there.
    bool canSave() const;
    //! The trimmed name; else the first filled phone, then e-mail; else empty.
    QString resolvedName() const;
    //! Filled phones ("+" in front of bare digits, the first primary), filled e-mails as
    //! "mailto" (the first primary only without a phone), then the other identifiers.
    std::vector<contact::ContactIdentifier> identifiers() const;

    Q_INVOKABLE void setPhone(int row, const QString& text);
    Q_INVOKABLE void setEmail(int row, const QString& text);
    Q_INVOKABLE void addPhone();
    Q_INVOKABLE void addEmail();
    //! Removes the row at \a row; nothing while the list holds one row.
    Q_INVOKABLE void removePhone(int row);
    Q_INVOKABLE void removeEmail(int row);
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();

    //! Called with the stored contact while the form lives.
    void setOnSaved(OnSaved onSaved) { m_onSaved = std::move(onSaved); }
    //! The running save; ready when none runs. Its failures are handled inside.
    Future<void> saveNow();

signals:
    void formChanged();
    void rowsChanged();
    void savingChanged();
    void saved(const QString& uid);
    void canceled();

private:
    struct Row
    {
        int key = 0;
        QString text;
    };
    static QVariantList rowsOf(const std::vector<Row>& rows);
    static QStringList textsOf(const std::vector<Row>& rows);
    static QStringList filled(const std::vector<Row>& rows);
    void setRow(std::vector<Row>& rows, int row, const QString& text);
    void addRow(std::vector<Row>& rows, QString text);
    void removeRow(std::vector<Row>& rows, int row);
    Future<void> store(contact::SupabaseContact contact);

    ContactEditorPorts m_ports;
    std::optional<PickedContact> m_editing;
    QString m_name;
    std::vector<Row> m_phones;
    std::vector<Row> m_emails;
    std::vector<contact::ContactIdentifier> m_otherIdentifiers;
    int m_nextKey = 0;
    bool m_saving = false;
    OnSaved m_onSaved;
};

} // namespace pellum::collection
