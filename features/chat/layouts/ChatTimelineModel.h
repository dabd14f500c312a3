#pragma once

#include "features/chat/controllers/ChatTimelineLayout.h"
#include "services/chat/models/ChatRoom.h"
#include "services/chat/models/ChatTimeline.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QSet>

namespace pellum::chat {
class ChatTexts;
}

namespace pellum::chatui {

//! \brief The chat window's timeline as list rows, newest first, with each row's grouping
//! and the space above it. A new timeline changes only the rows between the unchanged
//! newest and oldest runs, so the list keeps its place while pages come in.
class ChatTimelineModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        KeyRole,
        EventIdRole,
        SenderNameRole,
        BodyRole,
        TimeRole,
        DateRole,
        UnreadCountRole,
        GroupStartRole,
        GroupEndRole,
        SpaceAboveRole,
        OwnRole,
        SelectedRole,
        EventCountRole,
        MessageRole, //!< the message view's MessageItem
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    //! The rows' message items read the session through \a context and their words from
    //! \a texts, which must outlive the rows (see MessageItem::build).
    void setItems(chat::ChatTimeline items, const std::optional<QString>& userId,
                  std::shared_ptr<const chat::ChatModelContext> context, const chat::ChatTexts& texts);
    void setSelected(const QSet<QString>& ids);
    //! The room the message views judge actions and group chats by.
    void setRoom(const std::optional<chat::ChatRoom>& room);
    const chat::ChatTimeline& items() const { return m_items; }

private:
    struct Row
    {
        ChatTimelineLayout::Grouping grouping;
        int spaceAbove = 0;
        bool selected = false;
    };
    Row rowFor(int index) const;
    bool selectedAt(int index) const;

    chat::ChatTimeline m_items;
    std::vector<Row> m_rows;
    std::optional<QString> m_userId;
    std::shared_ptr<const chat::ChatModelContext> m_context;
    const chat::ChatTexts* m_texts = nullptr; //!< set with the first items
    QSet<QString> m_selected;
    std::optional<chat::ChatRoom> m_room;
};

} // namespace pellum::chatui
