#pragma once

#include "features/assistant/state/VarnelTurnDrafts.h"
#include "services/dorvik/agents/RecordSearch.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace pellum::collection {
struct CollectionEnvironment;
} // namespace pellum::collection

namespace pellum::assistant {

class RecordSearchMatchesState;

//! \brief A collection's drafts for review (one of them, or the list) or its records.
struct VarnelCollectionDetail
{
    QString collectionId;
    bool showDrafts = false;
    //! The one draft shown (drafts only).
    std::optional<QString> draftUid;
    //! With drafts the queue the single-draft view steps through; without, the only records
    //! the collection lists.
    std::optional<QStringList> uids;
    //! The list reopened on the way back from a single draft: it closes the pane at once when
    //! nothing is left to review.
    bool backToList = false;
};

//! \brief Every match of a search: the page keeps its loaded rows while a record opened from
//! it stands in front.
struct VarnelMatchesDetail
{
    std::shared_ptr<RecordSearchMatchesState> matches;
    std::optional<QString> traceId;
};

//! \brief One record, remembering the matches pane it was opened from.
struct VarnelRecordDetail
{
    QString recordUid;
    QString collectionId;
    std::optional<VarnelMatchesDetail> from;
};

using VarnelDetail = std::variant<VarnelCollectionDetail, VarnelRecordDetail, VarnelMatchesDetail>;

//! \brief An opened result as the assistant's analytics report it ("ai_result_opened").
struct VarnelResultOpened
{
    //! The active conversation's id; none while the assistant is not active.
    std::optional<QString> conversationId;
    std::optional<QString> traceId;
    //! "search_record", "search_more", "search_collection" or "collection_card".
    QString kind;
    //! "collection_id" and, by kind, "from_matches" or "unreviewed_only".
    QVariantMap properties;
};

//! \brief The one detail pane of an assistant screen: what the user opened of what the
//! assistant found or made (a record, a search's matches, a collection's drafts or records),
//! where it shows, and the way back.
//!
//! Only one pane at a time; opening another replaces it. Where it shows follows the screen's
//! form: beside the chat in a second column on the wide shell's full page ("pane"), in a
//! bottom sheet on the narrow shell's full page ("sheet"), over the chat in the side panel and
//! in the assistant's sheet ("over"), where the system back walks the panes before it leaves.
//! `back` goes from a record to the matches it came from and from one draft to the drafts
//! list; anything else closes. Leaving for a collection's page closes the pane, hides the
//! assistant's sheet first, and hands the search along when one is given. A different
//! active conversation closes the pane.
class VarnelDetailState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the assistant screen's host")
    Q_MOC_INCLUDE("features/assistant/state/RecordSearchMatchesState.h")
    //! "", "drafts", "draft", "collection", "record" or "matches".
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    //! A new value for every pane opened: a new drafts list is a new view.
    Q_PROPERTY(QString key READ key NOTIFY changed)
    Q_PROPERTY(QString collectionId READ collectionId NOTIFY changed)
    Q_PROPERTY(QString draftUid READ draftUid NOTIFY changed)
    Q_PROPERTY(QStringList uids READ uids NOTIFY changed)
    Q_PROPERTY(bool hasUids READ hasUids NOTIFY changed)
    Q_PROPERTY(bool backToList READ backToList NOTIFY changed)
    Q_PROPERTY(QString recordUid READ recordUid NOTIFY changed)
    //! The record came from a matches pane: its view shows a back arrow.
    Q_PROPERTY(bool hasFrom READ hasFrom NOTIFY changed)
    Q_PROPERTY(pellum::assistant::RecordSearchMatchesState* matches READ matches NOTIFY changed)
    //! "fullscreen", "sidebar" or "sheet".
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY placementChanged)
    Q_PROPERTY(bool narrowShell READ narrowShell WRITE setNarrowShell NOTIFY placementChanged)
    //! "pane", "sheet" or "over" (see the class comment).
    Q_PROPERTY(QString placement READ placement NOTIFY placementChanged)
    //! The pane covers the chat (anywhere but beside it): its views show a back arrow.
    Q_PROPERTY(bool overChat READ overChat NOTIFY placementChanged)

public:
    struct Ports
    {
        //! The active conversation's id; none while the assistant is not active.
        std::function<std::optional<QString>()> conversationId;
        //! Where "ai_result_opened" goes. Unset: nothing is recorded.
        std::function<void(const VarnelResultOpened& opened)> resultOpened;
        //! A collection is being opened from the assistant ("ask_ai"). Unset: not recorded.
        std::function<void()> openingCollection;
        //! Leaves for the collection's page (recording the opening itself), the assistant hidden first when \a hideFirst,
        //! with \a search's filters and text query applied when given.
        std::function<void(const QString& collectionId, const std::optional<dorvik::RecordSearch>& search,
                           bool hideFirst)>
            openCollectionPage;
        //! What the matches pages write values with. Unset: titles only.
        std::shared_ptr<const collection::CollectionEnvironment> environment;
        //! The conversation's unreviewed draft records and pending AI changes, read around
        //! each turn. Unset (either): drafts never open by themselves.
        std::function<Future<std::vector<VarnelTurnDrafts::Draft>>(QString conversation)> drafts;
        std::function<Future<std::vector<VarnelTurnDrafts::Draft>>(QString conversation)> pendingChanges;
    };

    explicit VarnelDetailState(Ports ports, QObject* parent = nullptr);
    ~VarnelDetailState() override;

    const std::optional<VarnelDetail>& detail() const { return m_detail; }
    QString kind() const;
    QString key() const;
    QString collectionId() const;
    QString draftUid() const;
    QStringList uids() const;
    bool hasUids() const;
    bool backToList() const;
    QString recordUid() const;
    bool hasFrom() const;
    RecordSearchMatchesState* matches() const;
    QString mode() const { return m_mode; }
    void setMode(const QString& mode);
    bool narrowShell() const { return m_narrowShell; }
    void setNarrowShell(bool narrow);
    QString placement() const;
    bool overChat() const { return placement() != QLatin1String("pane"); }
    //! The wide full page shows panes beside the chat (the only place drafts open by
    //! themselves).
    bool detailsInPane() const { return placement() == QLatin1String("pane"); }

    Q_INVOKABLE void showDrafts(const QString& collectionId);
    Q_INVOKABLE void showDraft(const QString& collectionId, const QString& draftUid, const QStringList& uids);
    Q_INVOKABLE void showDraftList(const QString& collectionId);
    Q_INVOKABLE void openAdded(const QString& collectionId, const QStringList& uids);
    //! Opens a record; \a fromMatches remembers the matches pane open now as the way back.
    //! Reported as "search_record" under \a traceId, else the matches pane's trace id.
    Q_INVOKABLE void openRecord(const QString& collectionId, const QString& recordUid, bool fromMatches,
                                const QString& traceId);
    //! Every match of \a search ("search_more").
    void openMatches(const dorvik::RecordSearch& search, const std::optional<QString>& traceId);
    //! From QML: every match of a results card's search (a RecordSearchCardState).
    Q_INVOKABLE void openCardMatches(QObject* card, const QString& traceId);
    //! A collection card's drafts ("collection_card"); the same pane either way.
    Q_INVOKABLE void openReview(const QString& collectionId, const QString& traceId, bool unreviewedOnly);
    //! Leaves for the search's collection with the search applied ("search_collection").
    void openSearchCollection(const dorvik::RecordSearch& search, const std::optional<QString>& traceId);
    //! From QML: the open matches pane's search, or a results card's (a RecordSearchCardState).
    Q_INVOKABLE void openSearchCollectionOf(QObject* card, const QString& traceId);
    Q_INVOKABLE void openMatchesCollection();
    Q_INVOKABLE void openCollectionPage(const QString& collectionId);
    //! The controller shows a search result while the user is elsewhere.
    void openShownSearch(const dorvik::RecordSearch& search);
    //! One step back; false when no pane was open (the back then leaves the screen).
    Q_INVOKABLE bool back();
    Q_INVOKABLE void closeDetail();
    //! The active conversation is now \a conversationId: a different one closes the pane.
    void conversationChanged(const QString& conversationId);
    //! The controller's running flag changed: beside the chat, the drafts a turn made open
    //! when it ends.
    void runningChanged(bool running);
    //! A fill of \a conversationId reading into \a collectionId started: beside the chat, that
    //! collection's drafts open while it is the active conversation.
    void fillStarted(const QString& conversationId, const QString& collectionId);
    //! Null without the drafts ports.
    VarnelTurnDrafts* turnDrafts() const { return m_turnDrafts; }

signals:
    void changed();
    void placementChanged();
    //! A pane that takes keyboard input opened: the screen's input lets go of the focus.
    void unfocusRequested();

private:
    void set(std::optional<VarnelDetail> detail, bool unfocus);
    void report(const QString& kind, const std::optional<QString>& traceId, QVariantMap properties);
    void leave(const QString& collectionId, const std::optional<dorvik::RecordSearch>& search);
    static std::optional<QString> optionalText(const QString& text);

    Ports m_ports;
    std::optional<VarnelDetail> m_detail;
    int m_serial = 0;
    QString m_mode = QStringLiteral("fullscreen");
    bool m_narrowShell = false;
    QString m_conversationId;
    VarnelTurnDrafts* m_turnDrafts = nullptr;
};

} // namespace pellum::assistant
