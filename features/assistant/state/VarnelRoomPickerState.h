#pragma once

#include "core/async/Future.h"
#include "features/assistant/state/AssistantTexts.h"
#include "services/chat/models/ChatRoom.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QLocale>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::chat {
class ChatModelContext;
} // namespace pellum::chat

namespace pellum::assistant {

//! \brief One chat of the chat picker's list.
struct VarnelPickerRow
{
    Q_GADGET
    QML_VALUE_TYPE(varnelPickerRow)
    Q_PROPERTY(QString roomId MEMBER roomId)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString avatarSeed MEMBER avatarSeed)
    Q_PROPERTY(QString avatarUrl MEMBER avatarUrl)
    Q_PROPERTY(QVariantMap avatarHeaders MEMBER avatarHeaders)
    Q_PROPERTY(bool chosen MEMBER chosen)
    Q_PROPERTY(QString secondLine MEMBER secondLine)

public:
    QString roomId;
    QString name;
    QString avatarSeed;
    QString avatarUrl;
    QVariantMap avatarHeaders;
    bool chosen = false;
    //! The chat's message count, when counts are shown.
    QString secondLine;

    bool operator==(const VarnelPickerRow&) const = default;
};

//! \brief The searchable, paged list of the chat pickers and the chats ticked in it.
//!
//! Every change of the search text runs a search; an answer of an older search, and pages
//! asked for it, are dropped (a generation counter). The chats given at the start are
//! listed first; rooms load 20 at a time as the list nears its end. The ticked chats keep
//! the order they were ticked in. Lives while its popover is open.
class VarnelRoomPickerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the assistant host")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QList<pellum::assistant::VarnelPickerRow> rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY rowsChanged)
    //! Ids of the search remain to be loaded (the list ends in a loading row).
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY rowsChanged)
    Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY selectionChanged)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY selectionChanged)
    //! Open the popover below its anchor (else above it, growing upwards).
    Q_PROPERTY(bool below READ below CONSTANT)

public:
    static constexpr int kPage = 20;
    static constexpr double kWidth = 340;

    //! What the picker reads of the chat service; the first two are required.
    struct Ports
    {
        //! The visible chats matching the trimmed text (all for none), the latest activity
        //! first, pinned chats not first.
        std::function<Future<std::vector<QString>>(QString query)> searchRoomIds;
        std::function<Future<std::map<QString, chat::ChatRoom>>(QSet<QString> roomIds)> fetchRoomsByIds;
        //! The chats' message counts over their whole history. Unset: no counts.
        std::function<Future<QHash<QString, std::int64_t>>(QSet<QString> roomIds)> fetchMessageCounts;
        //! How the message counts write their numbers (with its grouping separators).
        QLocale locale;
        std::function<std::shared_ptr<const chat::ChatModelContext>()> modelContext;
        AssistantTexts texts;
    };

    struct Options
    {
        //! The chats ticked at the start, listed first.
        std::vector<chat::ChatRoom> initial;
        bool showCounts = true;
        bool below = false;
        //! The confirm button's label for a number of ticked chats; unset: the plural text
        //! of "varnel.chat_scope.picker_confirm".
        std::function<QString(int count)> confirmLabel;
    };

    //! Runs the first search at once. \a done gets the ticked chats in tick order on
    //! confirm, none when dismissed; it runs once.
    VarnelRoomPickerState(Ports ports, Options options,
                          std::function<void(std::optional<std::vector<chat::ChatRoom>>)> done, QObject* parent = nullptr);
    ~VarnelRoomPickerState() override;

    QString query() const { return m_query; }
    void setQuery(const QString& query);
    QList<VarnelPickerRow> rows() const { return m_rows; }
    bool searching() const { return m_searching; }
    bool hasMore() const { return m_offset < static_cast<int>(m_ids.size()); }
    QString confirmLabel() const;
    bool canConfirm() const { return !m_selection.empty(); }
    bool below() const { return m_options.below; }
    //! The ticked chats in tick order.
    std::vector<chat::ChatRoom> selection() const;

    //! Ticks the chat of \a roomId, or unticks it; a ticked one goes to the end.
    Q_INVOKABLE void toggle(const QString& roomId);
    //! Loads the next page unless one is on its way.
    Q_INVOKABLE void loadMore();
    //! The list scrolled to \a position of \a extent: within 56 of its end, the next page.
    Q_INVOKABLE void scrolled(double position, double extent);
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void dismiss();

    //! The popover's left edge for an anchor from \a anchorLeft to \a anchorRight in an
    //! overlay \a overlayWidth wide: under the anchor's start (its right edge less the width
    //! in right-to-left text), kept 8 inside the overlay.
    Q_INVOKABLE static double leftFor(double anchorLeft, double anchorRight, double overlayWidth, bool rightToLeft);

signals:
    void queryChanged();
    void rowsChanged();
    void selectionChanged();
    //! The popover closes (confirmed or dismissed).
    void closed();

private:
    void search();
    void publish();
    void finish(std::optional<std::vector<chat::ChatRoom>> result);

    Ports m_ports;
    Options m_options;
    std::function<void(std::optional<std::vector<chat::ChatRoom>>)> m_done;
    QSet<QString> m_initialIds;
    QString m_query;
    std::vector<QString> m_ids;
    std::vector<chat::ChatRoom> m_loaded;
    QHash<QString, std::int64_t> m_counts;
    int m_offset = 0;
    bool m_searching = true;
    bool m_loading = false;
    int m_generation = 0;
    //! Ticked chats in tick order.
    std::vector<chat::ChatRoom> m_selection;
    QList<VarnelPickerRow> m_rows;
};

} // namespace pellum::assistant
