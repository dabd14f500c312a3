#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pellum::collection {

//! The per-day collection usage counters that the collection screens add to.
enum class CollectionUsageCount {
    pageChanged,
    unreviewedFilterUsed,
    layoutSwitched,
    recordDeleted,
    recordDeleteCancelled,
    acceptAllCancelled,
    //! A chat opened at a message from a record's chats.
    sourceMessageOpened,
    //! The learn-more popover of what the AI reads was opened.
    aiReadsInfoOpened,
    //! A decline was undone in time.
    declineUndone
};

//! The member's name: "pageChanged", "unreviewedFilterUsed", "layoutSwitched", ...
QString toString(CollectionUsageCount count);

//! \brief What the collection screens report to the usage counters.
class CollectionUsage
{
public:
    virtual ~CollectionUsage() = default;
    virtual void countCollection(CollectionUsageCount member) = 0;
    //! Adds \a step to the member's counter at once.
    virtual void countCollectionBy(CollectionUsageCount member, int step)
    {
        for (int i = 0; i < step; ++i)
            countCollection(member);
    }
    virtual void filterChanged(const QString& fieldUid, bool added) = 0;
    virtual void collectionSearched(int totalCount) = 0;
    //! A collection screen showed \a collectionUid.
    virtual void collectionOpened(const QString& collectionUid) { (void)collectionUid; }
    //! Where the next collection opening comes from ("list").
    virtual void openingCollection(const QString& source) { (void)source; }
};

//! \brief Keeps every report as a line ("count pageChanged", "filterChanged f1 true",
//! "collectionSearched 12", "collectionOpened c1", "openingCollection list"), in order, for
//! the tests to read; the program counts with its usage counters.
class RecordingCollectionUsage : public CollectionUsage
{
public:
    void countCollection(CollectionUsageCount member) override;
    void countCollectionBy(CollectionUsageCount member, int step) override;
    void filterChanged(const QString& fieldUid, bool added) override;
    void collectionSearched(int totalCount) override;
    void collectionOpened(const QString& collectionUid) override;
    void openingCollection(const QString& source) override;

    const QStringList& lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
};

} // namespace pellum::collection
