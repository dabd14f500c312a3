#pragma once

#include "features/assistant/state/VarnelAttachedCards.h"
#include "features/assistant/state/VarnelContextRow.h"
#include "features/assistant/state/VarnelTranscriptAnchor.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace pellum::assistant {

//! \brief One row of the transcript as the view draws it.
struct AssistantRow
{
    AssistantRow() = default;
    AssistantRow(QString kind, QString text, QString itemId = {})
        : kind(std::move(kind)), text(std::move(text)), itemId(std::move(itemId))
    {
    }

    //! "user", "text", "error", "thought", "step", "exchange", "edit", "plan", "setup",
    //! "search" (a results card, its search id the item id), "separator" (where
    //! the history before was summarised), "business" (the business a design took the user
    //! for), "fillFinished" (a finished fill: its collections in the text, what its run read
    //! as the answer, its run uid the item id), "nothingNew" (a fill found nothing new) or
    //! "run" (an extraction run: what it read as the text, its uid the item id), "created"
    //! (the collection an applied change changed: its name, its uid the item id) or "review"
    //! (what a step's drafting left: its review references as the details).
    QString kind;
    //! What the row says: the typed text, the reply as the model wrote it, the error, the
    //! thought or step label, the question of an exchange.
    QString text;
    //! The expansion id of a thought or step.
    QString itemId;
    //! The lines under a thought or step.
    QStringList lines;
    //! The messages attached to a user bubble, in attach order.
    QList<VarnelAttachedCard> cards;
    //! The chats attached as context of a user bubble.
    QList<VarnelChatChip> chats;
    //! The answer of an exchange; the line under the heading of an open set-up step.
    QString answer;
    bool expanded = false;
    //! A step whose call still runs.
    bool running = false;
    //! The sections of an edit card: maps with "kind" ("heading", "line", "note" or
    //! "warning") and "text"; the details of a step: maps with "kind" ("reasoning" or
    //! "line") and "text".
    QVariantList details;
    //! The state of an edit card: "proposed", "applying", "applied", "rejected",
    //! "changesRequested" or "failed"; of a set-up step: "open", "locked" or "folded"; "retry"
    //! for an error row that offers to try again.
    QString state;
    //! A reply's Markdown blocks (`MarkdownBlock` values), its links resolved at this build.
    QVariantList blocks;
    //! What a result, an outcome or a finished fill belongs to (a message, a call, a plan),
    //! and its place there: the subject of its arrival. None for rows that never wipe in.
    std::shared_ptr<const void> arrivalOwner;
    QString arrivalKey;
    //! Whether its arrival may play: it belongs to the latest reply or the last message.
    bool arrives = false;
    //! The row opens a further view of a list of outcomes: it stands twice as far from the
    //! view before it as rows stand from each other.
    bool apart = false;

    bool operator==(const AssistantRow& other) const = default;
};

//! \brief The transcript rows; replaced as a whole, changing only rows that differ, so the
//! view keeps its delegates while a reply streams.
class AssistantTranscriptModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the assistant host")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { KindRole = Qt::UserRole + 1, TextRole, ItemIdRole, LinesRole, ChatsRole, AnswerRole, ExpandedRole, RunningRole,
                DetailsRole, StateRole, CardsRole, BlocksRole, ArrivalRole, ArrivesRole, ApartRole };

    explicit AssistantTranscriptModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<AssistantRow>& rows() const { return m_rows; }
    void setRows(std::vector<AssistantRow> rows);

signals:
    void countChanged();

private:
    std::vector<AssistantRow> m_rows;
};

} // namespace pellum::assistant
