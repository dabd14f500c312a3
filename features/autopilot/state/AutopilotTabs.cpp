/*
 * Plain functions that arrange collection uids for the page's tabs. They build new lists and leave
 * their input as it is, and they rely on the order of that input to settle ties.
 */
#include "features/autopilot/state/AutopilotTabs.h"

#include <algorithm>

namespace pellum::autopilot::AutopilotTabs {

std::vector<QString> draftsOrder(const std::vector<QString>& uids, const QHash<QString, int>& unreviewed,
                                 const std::function<bool(const QString&)>& isOn)
{
    struct Entry
    {
        QString uid;
        int rank = 0;
        int count = 0;
        std::size_t position = 0;
    };
    std::vector<Entry> entries;
    entries.reserve(uids.size());
    for (std::size_t i = 0; i < uids.size(); ++i) {
        const int count = unreviewed.value(uids[i], 0);
        // The rank goes before all else: 0 for items to review, 1 for on, 2 for the rest. isOn is
        // asked only when the count is not above 0.
        const int rank = count > 0 ? 0 : isOn(uids[i]) ? 1 : 2;
        entries.push_back({uids[i], rank, count, i});
    }
    // std::sort does not keep equal entries in order, so the position decides last. With A on, B
    // holding 2 items, C holding 5 and D off, the result is C, B, A, D.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.rank == 0 && a.count != b.count)
            return a.count > b.count;
        return a.position < b.position;
    });
    std::vector<QString> out;
    out.reserve(entries.size());
    for (Entry& entry : entries)
        out.push_back(std::move(entry.uid));
    return out;
}

std::vector<QString> collectionsOrder(const std::vector<QString>& uids,
                                      const std::optional<extraction::ExtractionAgent>& agent)
{
    std::vector<QString> watched;
    std::vector<QString> others;
    for (const QString& uid : uids) {
        // With no agent or a disabled one all uids land in the second list and the order stays as
        // given.
        if (agent && agent->enabled() && agent->reads(uid))
            watched.push_back(uid);
        else
            others.push_back(uid);
    }
    watched.insert(watched.end(), others.begin(), others.end());
    return watched;
}

std::vector<std::vector<QString>> gridRows(const std::vector<QString>& uids, double width)
{
    // Five uids at width 760 give three rows, the last with an empty second cell; at 759 they give
    // five rows of one. No uids give no rows.
    const std::size_t columns = width >= kTwoColumnsFrom ? 2 : 1;
    std::vector<std::vector<QString>> rows;
    for (std::size_t i = 0; i < uids.size(); i += columns) {
        std::vector<QString> row;
        for (std::size_t j = 0; j < columns; ++j)
            row.push_back(i + j < uids.size() ? uids[i + j] : QString());
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace pellum::autopilot::AutopilotTabs
