#pragma once

#include "core/async/Future.h"
#include "features/collection/field_editors/ContactDetailsCardState.h"
#include "features/collection/field_editors/ContactEditorState.h"
#include "features/collection/field_editors/ContactRowsModel.h"
#include "features/collection/field_editors/ContactEditorPorts.h"
#include "features/collection/field_editors/ContactText.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellum::collection {

//! \brief The contact chooser of a contact field: the workspace's contacts with a search,
//! the phone book merged with the bridge's contacts, the create form and, in the sheet,
//! a contact's details. What is chosen from the phone book or the bridge becomes a
//! workspace contact first (an existing one with the same phone digits when there is
//! one), so a field only ever names workspace contacts. Without a current workspace
//! nothing can be promoted, and the phone book is not offered.
class ContactPickerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the contact field")
    Q_PROPERTY(bool multi READ multi CONSTANT)
    Q_PROPERTY(bool sheet READ sheet CONSTANT)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool phonebookMode READ phonebookMode NOTIFY modeChanged)
    Q_PROPERTY(bool loadingPhonebook READ loadingPhonebook NOTIFY modeChanged)
    Q_PROPERTY(bool canPromote READ canPromote NOTIFY listChanged)
    Q_PROPERTY(bool creating READ creating NOTIFY modeChanged)
    Q_PROPERTY(bool detailsOpen READ detailsOpen NOTIFY modeChanged)
    Q_PROPERTY(bool editingDetails READ editingDetails NOTIFY modeChanged)
    //! The contact the details show: "name", "aiAdded", "workspace", "rows", "uid".
    Q_PROPERTY(QVariantMap details READ details NOTIFY listChanged)
    //! One map per visible contact: "uid", "name", "phone", "aiAdded", "selected", "workspace".
    Q_PROPERTY(QVariantList rows READ rows NOTIFY listChanged)
    //! The same rows as a model the list view keeps its delegates and place in.
    Q_PROPERTY(QAbstractItemModel* rowsModel READ rowsModel CONSTANT)

public:
    struct Callbacks
    {
        //! Single mode: the chosen workspace contact (after the picker closed).
        std::function<void(const contact::SupabaseContact&)> onSelected;
        //! Multi mode: the whole selection after each change, in selection order.
        std::function<void(const std::vector<QString>&)> onSelectionChanged;
    };

    ContactPickerState(ContactEditorPorts ports, bool multi, std::vector<QString> selectedUids, bool sheet,
                       QString unknownUser, Callbacks callbacks, QObject* parent = nullptr);
    ~ContactPickerState() override;

    bool multi() const { return m_multi; }
    bool sheet() const { return m_sheet; }
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    bool phonebookMode() const { return m_phonebookMode; }
    bool loadingPhonebook() const { return m_loadingPhonebook; }
    bool canPromote() const;
    bool creating() const { return m_creating; }
    QString createName() const { return m_createName; }
    QString createPhone() const { return m_createPhone; }
    bool detailsOpen() const { return m_details.has_value(); }
    bool editingDetails() const { return m_editingDetails; }
    QVariantMap details() const;
    QVariantList rows() const;
    QAbstractItemModel* rowsModel();
    const std::vector<QString>& selectedUids() const { return m_selected; }

    //! The contacts the list shows: pinned ones first, then the others, in the contact
    //! book's order; narrowed by the query. Cached until the query, the mode, the phone
    //! book or the contact book changes.
    const std::vector<PickedContact>& visibleContacts() const;

    //! A tap on the mark (or, in the phone book, the row) of visible contact \a row.
    Q_INVOKABLE void tap(int row);
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void enterPhonebook();
    Q_INVOKABLE void leavePhonebook();
    //! Opens the create form seeded from the search: a phone-like search as the phone,
    //! anything else as the name.
    Q_INVOKABLE void openCreateForm();
    Q_INVOKABLE void closeCreateForm();
    Q_INVOKABLE void openDetails(int row);
    //! Back in the details: leaves editing, else closes the details.
    Q_INVOKABLE void detailsBack();
    Q_INVOKABLE void setEditingDetails(bool editing);
    //! The create form, seeded from the search; owned by the caller.
    Q_INVOKABLE pellum::collection::ContactEditorState* makeCreateForm();
    //! The form editing the contact of the details; owned by the caller.
    Q_INVOKABLE pellum::collection::ContactEditorState* makeDetailsForm();
    //! A details card of visible contact \a row; owned by the caller.
    Q_INVOKABLE pellum::collection::ContactDetailsCardState* makeCard(int row);
    //! Puts \a value (trimmed) on the clipboard.
    Q_INVOKABLE void copy(const QString& value) const;
    //! The picker's view went away: stops listening to the contact book.
    Q_INVOKABLE void dispose();

    //! The phone book read once (empty after a failed read, which the next entry retries).
    Future<void> loadPhonebook();
    //! A saved new contact from the create form.
    void contactCreated(const contact::SupabaseContact& created);
    //! Multi mode: \a picked made a workspace contact, toggled in the selection.
    Future<void> toggle(PickedContact picked);

    //! \a picked as a workspace contact: itself when it is one; else the first workspace
    //! contact with a phone of the same digits; else a new contact stored through
    //! \a contacts. Fails when nothing can be stored.
    static Future<contact::SupabaseContact> getOrPromote(contact::ContactService* contacts, PickedContact picked,
                                                         QString newUid);

signals:
    void queryChanged();
    void modeChanged();
    void listChanged();
    //! Single mode: a choice or a creation closes the picker.
    void closeRequested();

private:
    contact::ContactService* contacts() const;
    void contactsUpdated();
    void resetInputState();
    QVariantMap rowOf(const PickedContact& picked) const;
    void reportFailure(const char* what, const std::exception& error) const;

    ContactEditorPorts m_ports;
    bool m_multi;
    bool m_sheet;
    QString m_unknownUser;
    Callbacks m_callbacks;

    std::vector<QString> m_selected;
    std::vector<QString> m_pinned;
    QString m_query;
    bool m_phonebookMode = false;
    bool m_loadingPhonebook = false;
    std::vector<PickedContact> m_phonebook;
    bool m_creating = false;
    QString m_createName;
    QString m_createPhone;
    std::optional<PickedContact> m_details;
    bool m_editingDetails = false;
    int m_contactsVersion = 0;
    ContactRowsModel* m_rowsModel = nullptr;
    bool m_rowsModelUsed = false;

    struct CacheKey
    {
        QString query;
        bool phonebookMode = false;
        std::size_t phonebookCount = 0;
        int version = -1;
        bool operator==(const CacheKey&) const = default;
    };
    //! The lower-cased search texts of one contact of the base list.
    struct Searchable
    {
        QString name;
        QStringList values;
    };
    mutable std::optional<CacheKey> m_cacheKey;
    //! The contacts a query matched; an empty query shows m_base itself.
    mutable std::vector<PickedContact> m_visible;
    mutable bool m_showsBase = false;
    //! The base list and, at the same positions, its search texts; made again when anything
    //! but the query changes.
    mutable std::optional<CacheKey> m_baseKey;
    mutable std::vector<PickedContact> m_base;
    mutable std::vector<Searchable> m_searchable;
    ContactBookListener m_listener;
};

} // namespace pellum::collection
