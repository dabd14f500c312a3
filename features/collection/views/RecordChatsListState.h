#pragma once

#include "core/async/Future.h"
#include "features/collection/views/RecordChatSections.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace pellum::chat {
class ChatTexts;
}

namespace pellum::collection {

class CollectionScope;
class CollectionFeatureHost;
class Record;
class RecordChatAttach;
class RecordChatsNavigator;
struct RecordChatsPorts;
struct RecordViewPorts;

//! \brief The chats behind one record as the record chats list draws them: one row per
//! message of each section (a room on one local day, newest section first) or one card per
//! link that cannot be shown, with the section headers' rooms and days.
//!
//! It reads the record's chats (its own and those of its pending AI change), resolves them
//! through the chat service and follows the collection store under "record_chats_list_"
//! and its identity, re-resolving only when the chats changed; the sections shown stay
//! while a newer resolution runs. In conversation mode each section shows its day around
//! the linked messages, read once per section key and kept while the links stay the same.
//! It hands the linked messages to the navigator, reveals the first one once per record,
//! gathers the text selected across sections, builds each row's menu and carries out its
//! entries (attach, copy, go to message).
class RecordChatsListState : public QAbstractListModel
{
    Q_OBJECT
    Q_MOC_INCLUDE("features/collection/state/CollectionScope.h")
    Q_MOC_INCLUDE("features/collection/state/CollectionFeatureHost.h")
    Q_MOC_INCLUDE("features/collection/views/RecordChatsNavigator.h")
    QML_ELEMENT
    Q_PROPERTY(pellum::collection::CollectionScope* scope READ scope WRITE setScope NOTIFY inputsChanged)
    //! The ports when there is no open collection (a host that shows a record alone).
    Q_PROPERTY(pellum::collection::CollectionFeatureHost* host READ host WRITE setHost NOTIFY inputsChanged)
    Q_PROPERTY(QString recordUid READ recordUid WRITE setRecordUid NOTIFY inputsChanged)
    Q_PROPERTY(bool showAll READ showAll WRITE setShowAll NOTIFY inputsChanged)
    Q_PROPERTY(pellum::collection::RecordChatsNavigator* navigator READ navigator WRITE setNavigator NOTIFY inputsChanged)
    //! The record was read.
    Q_PROPERTY(bool loaded READ loaded NOTIFY chatsChanged)
    Q_PROPERTY(bool hasChats READ hasChats NOTIFY chatsChanged)
    //! A resolution completed with sections.
    Q_PROPERTY(bool hasSections READ hasSections NOTIFY rowsRebuilt)
    //! The record is a draft or has a change waiting: the panel opens in conversation mode.
    Q_PROPERTY(bool inReview READ inReview NOTIFY chatsChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    //! Counts the rebuilds; bindings that read sectionInfo depend on it.
    Q_PROPERTY(int revision READ revision NOTIFY rowsRebuilt)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        SectionKeyRole,
        MessageRole,
        EventIdRole,
        LinkedRole,
        HighlightedRole,
        AttachableRole,
        RecededRole,
        SpaceAboveRole,
        SectionFirstRole,
        SectionLastRole,
        ViewKeyRole,
        BusyRole,
        SelectedRole,
        SelectionRangeRole,
        CardTitleRole,
        CardTimeRole,
    };

    explicit RecordChatsListState(QObject* parent = nullptr);
    ~RecordChatsListState() override;

    CollectionScope* scope() const;
    void setScope(CollectionScope* scope);
    CollectionFeatureHost* host() const;
    void setHost(CollectionFeatureHost* host);
    const QString& recordUid() const { return m_recordUid; }
    void setRecordUid(const QString& uid);
    bool showAll() const { return m_showAll; }
    void setShowAll(bool showAll);
    RecordChatsNavigator* navigator() const;
    void setNavigator(RecordChatsNavigator* navigator);
    bool loaded() const { return m_loaded; }
    bool hasChats() const { return !m_chats.empty(); }
    bool hasSections() const { return m_sections.has_value() && !m_sections->empty(); }
    bool inReview() const { return m_inReview; }
    int selectedCount() const;
    int revision() const { return m_revision; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    //! What the pinned header of \a sectionKey shows: {hasRoom, roomName, dayLabel,
    //! avatarUrl, avatarHeaders, roomId, eventId (the first linked message)}.
    Q_INVOKABLE QVariantMap sectionInfo(const QString& sectionKey) const;
    //! The entries of row \a row's menu: {action ("attach", "copy", "goToMessage"), label,
    //! icon, fieldUid, disabledReason}.
    Q_INVOKABLE QVariantList menuFor(int row) const;
    //! Carries out a chosen entry of row \a row's menu.
    Q_INVOKABLE void choose(int row, const QString& action, const QString& fieldUid = {});
    //! Opens the chat at the first linked message of \a sectionKey (the header's tap).
    Q_INVOKABLE void openSection(const QString& sectionKey);
    //! The text selection over whole messages, from row \a anchor to row \a focus.
    Q_INVOKABLE void select(int anchor, int focus);
    //! The text selection from character \a anchorPos of row \a anchor to character
    //! \a focusPos of row \a focus, the rows between them whole; a position of -1 takes its
    //! row whole (a message without text positions, such as a picture).
    Q_INVOKABLE void selectText(int anchor, int anchorPos, int focus, int focusPos);
    //! The part of row \a row's text the selection covers: [start, end] in the characters
    //! of its text, end -1 for up to its end; empty when the row is not selected.
    Q_INVOKABLE QVariantList selectionRange(int row) const;
    //! The text of row \a row's part [start, end] as its view lays the text out; copying
    //! takes it over the message's plain text while that part is selected.
    Q_INVOKABLE void setSelectedPart(int row, int start, int end, const QString& text);
    Q_INVOKABLE void clearSelection();
    //! The selected messages' texts: one line per message, sections in order.
    Q_INVOKABLE QString selectedText() const;
    //! Copies the selection (Ctrl+C); nothing without one.
    Q_INVOKABLE void copySelection();
    //! The answer of the replace confirmation.
    Q_INVOKABLE void answerConfirm(bool confirmed);
    Q_INVOKABLE QString t(const QString& key) const;
    //! The plural form of \a key for \a count.
    Q_INVOKABLE QString plural(const QString& key, int count) const;
    //! "2 of 3".
    Q_INVOKABLE QString positionText(int position, int count) const;
    //! Ends the list: removes its listener, and nothing it started changes it any more.
    Q_INVOKABLE void dispose();

    // Tests.
    const std::optional<std::vector<RecordChatSection>>& sections() const { return m_sections; }
    const std::vector<RecordChat>& chats() const { return m_chats; }
    int conversationReads() const { return m_conversationReads; }
    //! The shown messages of the sections in order, by id.
    QStringList shownIds() const;
    //! Re-reads the record as a store notification does.
    Future<void> storeChanged();
    //! Completes when the running resolution and conversation reads ended.
    Future<void> settled();

signals:
    void inputsChanged();
    void chatsChanged();
    void rowsRebuilt();
    void selectionChanged();
    //! Asks the view to confirm replacing a one-file field's file.
    void confirmRequested(const QString& title, const QString& message, const QString& confirmLabel);
    //! Asks the view to open the chat of \a roomId at \a eventId.
    void openChatRequested(const QString& roomId, const QString& eventId);

private:
    struct Row;
    struct Conversation;

    const RecordChatsPorts* ports() const;
    const RecordViewPorts* viewPorts() const;
    QString text(const QString& key, const QStringList& args = {}) const;
    void maybeStart();
    void followScopeHost();
    void takeChats(std::vector<RecordChat> chats, bool clearCache);
    void resolve();
    void loadConversations();
    void rebuild();
    void revealFirst();
    std::vector<RecordChat> chatsOf(const Record& record) const;
    const Row* rowAt(int row) const;
    std::shared_ptr<RecordChatAttach> attachTool() const;
    void attachRow(int row, const QString& fieldUid);
    void openChat(const QString& roomId, const QString& eventId);

    QPointer<CollectionScope> m_scope;
    QPointer<CollectionFeatureHost> m_host;
    //! The open collection's host, followed on its own so that a host gone first at the
    //! program's end is not used.
    QPointer<CollectionFeatureHost> m_scopeHost;
    QString m_collectionUid;
    QString m_recordUid;
    bool m_showAll = false;
    QPointer<RecordChatsNavigator> m_navigator;
    std::string m_listenerKey;
    bool m_listening = false;
    bool m_loaded = false;
    bool m_inReview = false;
    bool m_disposed = false;
    bool m_revealFirst = true;
    std::vector<RecordChat> m_chats;
    std::optional<std::vector<RecordChatSection>> m_sections;
    std::optional<Future<std::vector<RecordChatSection>>> m_resolving;
    unsigned m_resolveGeneration = 0;
    unsigned m_recordGeneration = 0;
    unsigned m_cacheGeneration = 0;
    QHash<QString, std::shared_ptr<Conversation>> m_conversations;
    int m_conversationReads = 0;
    int m_revision = 0;
    std::vector<Row> m_rows;
    QHash<QString, QVariantMap> m_sectionInfo;
    QSet<QString> m_busy;
    int m_selectionAnchor = -1;
    int m_selectionFocus = -1;
    int m_anchorPos = -1;
    int m_focusPos = -1;
    struct SelectedPart
    {
        int start = 0;
        int end = -1;
        QString text;
    };
    QHash<int, SelectedPart> m_selectedParts;
    std::shared_ptr<Completer<bool>> m_confirm;
    //! The words of the message rows, read through the record view's text port (text()).
    std::unique_ptr<chat::ChatTexts> m_chatTexts;
};

} // namespace pellum::collection
