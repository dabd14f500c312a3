#include "services/collection/service/CollectionService.h"

#include <QtCore/QHash>

#include <algorithm>

namespace pellum::collection {

// The settings pages each change one thing of a collection while another page's save may
// still be on its way. Each edit therefore names only what it changes and is applied, in
// turn, to the copy stored by the writes before it: a rename followed at once by a
// reorder keeps both.

Future<Collection> CollectionService::editCollection(QString uid, Collection::Changes changes)
{
    Future<Collection> stored = m_writes.run([this, uid, changes] { return editStored(uid, changes); });
    Collection written = co_await stored;
    Future<void> done = changed();
    co_await done;
    co_return written;
}

Future<Collection> CollectionService::editStored(QString uid, Collection::Changes changes)
{
    Future<Collection> read = requireStored(uid);
    const Collection stored = co_await read;
    Future<Collection> written = pushAndStore(stored.copyWith(changes));
    co_return co_await written;
}

Future<Collection> CollectionService::reorderFields(QString uid, QStringList fieldUids)
{
    Future<Collection> stored = m_writes.run([this, uid, fieldUids] { return reorderStored(uid, fieldUids); });
    Collection written = co_await stored;
    Future<void> done = changed();
    co_await done;
    co_return written;
}

Future<Collection> CollectionService::reorderStored(QString uid, QStringList fieldUids)
{
    Future<Collection> read = requireStored(uid);
    const Collection stored = co_await read;
    std::vector<SchemaFieldPtr> ordered = stored.fields();
    std::stable_sort(ordered.begin(), ordered.end(), [](const SchemaFieldPtr& a, const SchemaFieldPtr& b) {
        return a->index() < b->index();
    });
    QHash<QString, qsizetype> named;
    for (qsizetype i = 0; i < fieldUids.size(); ++i)
        named.insert(fieldUids[i], i);
    const auto rank = [&named](const SchemaFieldPtr& f) { return named.value(f->uid(), named.size()); };
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&rank](const SchemaFieldPtr& a, const SchemaFieldPtr& b) { return rank(a) < rank(b); });
    std::vector<SchemaFieldPtr> changedFields;
    for (int i = 0; i < int(ordered.size()); ++i) {
        if (ordered[std::size_t(i)]->index() == i)
            continue;
        SchemaField::Changes changes;
        changes.index = i;
        changedFields.push_back(ordered[std::size_t(i)]->copyWith(changes));
    }
    if (changedFields.empty())
        co_return stored;
    Future<Collection> written = reshapeNow(stored, {}, {}, std::move(changedFields));
    co_return co_await written;
}

} // namespace pellum::collection
