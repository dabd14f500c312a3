#pragma once

#include "core/async/Future.h"
#include "services/analytics/models/AnalyticsFlow.h"
#include "features/chat/new_chat/ContactPickerPorts.h"
#include "services/chat/models/ChatRoom.h"
#include "services/chat/models/Contact.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One listed contact and the WhatsApp contact that shares a phone number with it.
struct ContactEntry
{
    Contact contact;
    std::optional<Contact> shadow;
};

//! \brief A phone number as a channel to a person: reachable on the network when it has a
//! Matrix user id.
struct ResolvedIdentifier
{
    std::optional<QString> dmRoomId;
    std::optional<QString> mxid;
    QString network = QStringLiteral("whatsapp");
    QString value;

    bool operator==(const ResolvedIdentifier&) const = default;
};

//! \brief The state of one opening of the new-chat picker: the merged contact book, the
//! search, the check of a typed number, the expanded contact's numbers and the opening of
//! a direct chat. A list model of the contacts matching the search.
//!
//! The three local sources are merged so that a WhatsApp contact sharing a number (equal
//! digit strings, no country-code rules) with a phone-book contact becomes its shadow.
//! Searching runs 250 ms after the last edit. A typed number of 7 or more digits is checked
//! with the bridge whenever the trimmed text changes; only the check of the current text
//! stores its outcome. An expansion asks the bridge once per contact, its requests 400 ms
//! apart. A value reaches the bridge only as a phone number (blanks, "-", ".", "(" and ")"
//! dropped, then an optional "+" and digits); anything else counts as not found unasked.
//!
//! `dispose` (or destruction) ends the "new_chat" analytics flow; every asynchronous step
//! that completes afterwards changes nothing.
class ContactPickerController : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The contact picker host makes the controller")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(int resultCount READ resultCount NOTIFY changed)
    Q_PROPERTY(QString expandedUid READ expandedUidText NOTIFY changed)
    Q_PROPERTY(bool isResolving READ isResolving NOTIFY changed)
    Q_PROPERTY(bool hasTypedNumber READ hasTypedNumber NOTIFY changed)
    Q_PROPERTY(QString typedNumber READ typedNumberText NOTIFY changed)
    Q_PROPERTY(bool isCheckingNumber READ isCheckingNumber NOTIFY changed)
    //! The typed-number row: {hasRecord, value, reachable, busy}.
    Q_PROPERTY(QVariantMap newNumberRow READ newNumberRow NOTIFY changed)
    Q_PROPERTY(QString openingValue READ openingValueText NOTIFY changed)

public:
    using Properties = ContactPickerPorts::Properties;

    enum Role {
        UidRole = Qt::UserRole + 1,
        DisplayNameRole,
        AvatarKeyRole,
        AvatarUrlRole,
        AvatarHeadersRole,
        ExpandedRole,
        //! The expanded contact's rows: [{value, reachable, busy}], empty before resolving.
        IdentifiersRole,
        ResolvedRole,
    };
    Q_ENUM(Role)

    static constexpr std::chrono::milliseconds kSearchDelay{250};
    static constexpr std::chrono::milliseconds kBridgeGap{400};
    static constexpr std::chrono::milliseconds kRoomPollGap{500};
    static constexpr int kRoomPolls = 6;
    static constexpr int kTypedNumberDigits = 7;

    ContactPickerController(ContactPickerPorts ports, QString entryPoint, QObject* parent = nullptr);
    ~ContactPickerController() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // State.
    QString query() const { return m_query; }
    bool isLoading() const { return m_isLoading; }
    const std::vector<ContactEntry>& entries() const { return m_entries; }
    const std::vector<ContactEntry>& results() const { return m_results; }
    int resultCount() const { return static_cast<int>(m_results.size()); }
    const std::optional<QString>& expandedUid() const { return m_expandedUid; }
    bool isResolving() const { return m_isResolving; }
    const std::optional<QString>& typedNumber() const { return m_typedNumber; }
    bool hasTypedNumber() const { return m_typedNumber.has_value(); }
    bool isCheckingNumber() const { return m_isCheckingNumber; }
    const std::optional<ResolvedIdentifier>& newNumberResult() const { return m_newNumberResult; }
    const std::optional<QString>& openingValue() const { return m_openingValue; }
    int contactsExpanded() const { return m_contactsExpanded; }
    int notOnWhatsappCount() const { return m_notOnWhatsappCount; }
    bool isDisposed() const { return m_disposed; }
    QVariantMap newNumberRow() const;

    // Commands.
    //! The search text as edited; searching follows 250 ms after the last edit.
    void setQuery(const QString& text);
    //! Empties the search text and searches at once.
    Q_INVOKABLE void clear();
    //! Collapses \a uid when it is the expanded contact, else expands it (collapsing any
    //! other) and resolves its numbers once; completes when they are resolved.
    Future<void> toggleExpanded(QString uid);
    Q_INVOKABLE void toggle(const QString& uid);
    //! The resolved numbers of \a uid; none before they were resolved.
    std::optional<std::vector<ResolvedIdentifier>> identifiersFor(const QString& uid) const;
    //! The direct chat room of the entry's WhatsApp side, from the rooms read for avatars.
    std::optional<ChatRoom> avatarRoomFor(const Contact& contact, const std::optional<Contact>& shadow) const;
    void markNotFound(const QString& uid, const QString& value);
    void markNewNumberNotFound();
    //! The direct chat with \a identifier: its existing room, or one the bridge creates,
    //! once it is in the local store. None when it cannot be had; a failure is tracked and
    //! passed on.
    Future<std::optional<ChatRoom>> openOrCreateDm(ResolvedIdentifier identifier, std::optional<ContactEntry> entry);
    //! The view's openings: of a number of the expanded contact \a uid, and of the typed
    //! number. A room found ends in `roomOpened`; none marks the number not found; a
    //! failure goes to the program's error handler. Nothing happens once disposed.
    Q_INVOKABLE void openIdentifier(const QString& uid, const QString& value);
    Q_INVOKABLE void openTypedNumber();
    //! Ends the analytics flow and the pending search; later outcomes change nothing.
    Q_INVOKABLE void dispose();

    //! The digits 0-9 of \a text, in order.
    static QString digitsOf(const QString& text);
    //! \a value as the bridge may receive it: blanks, "-", ".", "(" and ")" dropped, then
    //! an optional "+" and at least one digit; none for anything else.
    static std::optional<QString> bridgeNumber(const QString& value);

signals:
    void changed();
    void queryChanged();
    //! A chat was opened: the picker closes, then goes to the room.
    void roomOpened(const QString& roomId);

private:
    Future<void> load();
    Future<void> loadAvatarRooms();
    void runSearch();
    void setResults(std::vector<ContactEntry> results);
    Future<void> checkNewNumber(QString number);
    Future<ResolvedIdentifier> resolveLive(QString value);
    Future<std::vector<ResolvedIdentifier>> resolveContact(ContactEntry entry);
    std::optional<PickerNetwork> networkNamed(const QString& id) const;
    Future<std::optional<ChatRoom>> createAndAwaitRoom(ResolvedIdentifier identifier, Properties properties);
    Future<void> openDm(ResolvedIdentifier identifier, std::optional<ContactEntry> entry);
    std::optional<ContactEntry> entryWithUid(const QString& uid) const;
    void notifyRowsOf(const QString& uid, const QList<int>& roles);
    void notifyIdentifierRows();
    void track(analytics::AnalyticsEvent event, const Properties& properties) const;

    ContactPickerPorts m_ports;
    analytics::AnalyticsFlow m_flow;
    QString m_query;
    bool m_isLoading = true;
    std::vector<ContactEntry> m_entries;
    std::vector<ContactEntry> m_results;
    std::map<QString, ChatRoom> m_avatarRooms;
    std::optional<QString> m_expandedUid;
    std::map<QString, std::vector<ResolvedIdentifier>> m_resolvedByUid;
    bool m_isResolving = false;
    std::optional<QString> m_typedNumber;
    bool m_isCheckingNumber = false;
    std::optional<ResolvedIdentifier> m_newNumberResult;
    std::optional<QString> m_openingValue;
    int m_contactsExpanded = 0;
    int m_notOnWhatsappCount = 0;
    std::uint64_t m_searchToken = 0;
    bool m_disposed = false;

    QString expandedUidText() const { return m_expandedUid.value_or(QString()); }
    QString typedNumberText() const { return m_typedNumber.value_or(QString()); }
    QString openingValueText() const { return m_openingValue.value_or(QString()); }
};

} // namespace pellum::chat
