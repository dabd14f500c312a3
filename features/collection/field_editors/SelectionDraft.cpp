/*
 * Holds the uids ticked in a choice list, in order and without repeats. open() copies the stored
 * list, toggle() edits the copy and close() compares it with the stored list to tell whether there
 * is anything to save.
 */
#include "features/collection/field_editors/SelectionDraft.h"

#include <algorithm>

namespace pellum::collection {

namespace {

//! Insertion-ordered and without repeats, as the draft holds them.
std::vector<QString> distinctInOrder(const std::vector<QString>& uids)
{
    std::vector<QString> out;
    for (const QString& uid : uids)
        if (std::find(out.begin(), out.end(), uid) == out.end())
            out.push_back(uid);
    return out;
}

} // namespace

bool SelectionDraft::holds(const QString& uid) const
{
    return std::find(m_uids.begin(), m_uids.end(), uid) != m_uids.end();
}

void SelectionDraft::follow(const std::vector<QString>& stored)
{
    if (!m_open)
        m_uids = distinctInOrder(stored);
}

void SelectionDraft::replace(const std::vector<QString>& uids)
{
    m_uids = distinctInOrder(uids);
}

void SelectionDraft::open(const std::vector<QString>& stored)
{
    m_uids = distinctInOrder(stored);
    m_open = true;
}

void SelectionDraft::toggle(const QString& uid)
{
    const auto at = std::find(m_uids.begin(), m_uids.end(), uid);
    if (at != m_uids.end())
        m_uids.erase(at);
    else
        m_uids.push_back(uid);
}

std::optional<std::vector<QString>> SelectionDraft::close(const std::vector<QString>& stored)
{
    // The draft counts as closed even when nothing changed, so follow() works again from here.
    m_open = false;
    const std::vector<QString> storedSet = distinctInOrder(stored);
    // Neither list has repeats, so equal sizes and one-way containment prove equal sets. Stored
    // {a, b} against draft {b, a} gives none; against {a, c} it gives {a, c}.
    const bool same = storedSet.size() == m_uids.size()
                      && std::all_of(m_uids.begin(), m_uids.end(), [&storedSet](const QString& uid) {
                             return std::find(storedSet.begin(), storedSet.end(), uid) != storedSet.end();
                         });
    if (same)
        return std::nullopt;
    return m_uids;
}

} // namespace pellum::collection
