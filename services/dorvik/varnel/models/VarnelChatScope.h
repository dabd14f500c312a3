#pragma once

#include "core/async/Future.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QLocale>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace pellum::dorvik::varnel {

//! \brief From when a read of chats starts.
enum class VarnelSpan
{
    //! What is new in each chat since each collection last read it.
    onlyNew,
    //! From the local midnight seven days before today.
    last7Days,
    //! From the local midnight thirty days before today.
    last30Days,
    //! From the local midnight of a chosen day.
    since,
};

//! "only_new", "last_7_days", "last_30_days" or "since".
QString varnelSpanValue(VarnelSpan span);
//! The span of a wire value; none for anything else.
std::optional<VarnelSpan> varnelSpanFromValue(const QString& value);

//! Where \a span starts, seen at \a now: none for `onlyNew` (and for `since` without
//! \a day); else the local midnight of today's date less 7 or 30 calendar days, or of
//! \a day. Months and years roll over on the calendar: the 3rd of March less seven days
//! is the 24th of February, or the 25th in a leap year.
std::optional<QDateTime> varnelSpanStart(VarnelSpan span, const QDateTime& now, std::optional<QDate> day = std::nullopt);

//! \brief Which chats a read of chats goes through.
enum class VarnelChatSelect
{
    all,
    groups,
    //! One-to-one chats.
    individuals,
    //! The chats the user picked.
    selected,
};

//! The "chats" argument of read_chats: "all", "groups" or "one_to_one"; none for picked
//! chats, which go as "room_ids".
std::optional<QString> varnelChatsValue(VarnelChatSelect chats);

//! \brief A picked chat with its display name.
struct VarnelPickedRoom
{
    QString id;
    QString name;
    bool operator==(const VarnelPickedRoom&) const = default;
};

//! \brief What the user chose so far about which chats to read and from when.
struct VarnelChatScopeSelection
{
    VarnelChatSelect chats = VarnelChatSelect::all;
    //! The picked chats in pick order; empty unless `chats` is `selected`.
    std::vector<VarnelPickedRoom> rooms;
    //! None until chosen.
    std::optional<VarnelSpan> span;
    //! The chosen day of `since`.
    std::optional<QDate> since;

    //! The chats are settled: not `selected`, or some chats were picked.
    bool chatsChosen() const;
    //! Chats chosen and a span set; `since` only with its day.
    bool isComplete() const;
    //! The same chats with \a span and \a since in place of this one's, each kept where
    //! the given one is none.
    VarnelChatScopeSelection copyWith(std::optional<VarnelSpan> span, std::optional<QDate> since = std::nullopt) const;

    //! Rooms compare in order: the same picks in another order are another selection.
    bool operator==(const VarnelChatScopeSelection&) const = default;
};

std::size_t qHash(const VarnelChatScopeSelection& selection, std::size_t seed = 0);

//! \brief How much a read would go through: chats with a message in range, and the
//! messages in range.
struct VarnelScopeSize
{
    int chats = 0;
    std::int64_t messages = 0;
    bool operator==(const VarnelScopeSize&) const = default;
};

//! Each count above 0 is one chat and adds at most \a cap messages.
VarnelScopeSize varnelSizeOfLatest(const std::map<QString, std::int64_t>& counts, std::int64_t cap);
//! `varnelSizeOfLatest` with a cap of 2^30, which leaves every count whole.
VarnelScopeSize varnelSizeOf(const std::map<QString, std::int64_t>& counts);
//! The earliest of \a times; none for none.
std::optional<QDateTime> varnelReachOf(const std::map<QString, QDateTime>& times);

//! \brief The confirmed choice of the which-chats and from-when question.
struct VarnelChatScopeAnswer
{
    VarnelChatSelect chats = VarnelChatSelect::all;
    std::vector<VarnelPickedRoom> rooms;
    VarnelSpan span = VarnelSpan::onlyNew;
    //! The start of the span; none for `onlyNew`.
    std::optional<QDateTime> from;
    VarnelScopeSize size;

    //! {"room_ids": [...]} for picked chats, else {"chats": ...}; then "from" as the local
    //! date YYYY-MM-DD when set.
    nlohmann::ordered_json readChatsArguments() const;
    //! What the model is told: the choice in words, the size, and the read_chats
    //! arguments to use with \a collectionNames first.
    QString toToolText(const QStringList& collectionNames) const;
};

//! \brief The texts a choice's label is made of.
struct VarnelScopeTexts
{
    //! A text of the text table by key.
    std::function<QString(const QString& key)> text;
    //! The plural form of \a key for \a count, "{}" filled with the count, named arguments
    //! left as written.
    std::function<QString(const QString& key, qint64 count)> plural;
    QLocale locale;
};

//! The chats part and the span part of \a selection joined by " · ", as the from-when
//! card records its answer; a `since` without a day reads as \a today.
QString varnelChatScopeChoiceLabel(const VarnelChatScopeSelection& selection, const VarnelScopeTexts& texts,
                                   const QDate& today);

//! \brief What counting a chat scope reads: the chat store and when collections last read.
struct VarnelScopeReads
{
    //! Visible rooms: one-to-one (true), groups (false) or all (none).
    std::function<Future<std::vector<QString>>(std::optional<bool> direct)> visibleRooms;
    //! When each of \a collections last read \a rooms, by collection uid; StateError "No
    //! organisation is currently selected" without a workspace.
    std::function<Future<std::map<QString, QDateTime>>(QStringList collections, QSet<QString> rooms)> lastRead;
    //! Messages per room from \a from on (all without).
    std::function<Future<QHash<QString, std::int64_t>>(QSet<QString> rooms, std::optional<QDateTime> from)>
        messageCounts;
    //! Each room's time of its \a n-th newest message, notices not counted.
    std::function<Future<QHash<QString, QDateTime>>(QSet<QString> rooms, int n)> nthNewest;
    std::function<QDateTime()> now;
};

//! The rooms \a selection reads: the visible groups, one-to-one chats or all of them, or
//! the picked ones.
Future<QSet<QString>> varnelScopeRooms(const VarnelScopeReads& reads, VarnelChatScopeSelection selection);
//! Where \a selection's span starts; none for none or `onlyNew`.
std::optional<QDateTime> varnelScopeFrom(const VarnelChatScopeSelection& selection, const QDateTime& now);
//! How much \a selection would read for \a collections (uids). "Only what is new" counts
//! from the earliest last read of the collections, and is (0, 0) when one of them never
//! read these chats or there are no collections.
Future<VarnelScopeSize> varnelScopeSize(VarnelScopeReads reads, VarnelChatScopeSelection selection,
                                        QStringList collections);
//! Where a first read of the newest \a n messages of each of \a rooms starts: the earliest
//! of their n-th newest messages, now when none has messages.
Future<QDateTime> varnelReachOfRooms(VarnelScopeReads reads, QSet<QString> rooms, int n);

} // namespace pellum::dorvik::varnel
