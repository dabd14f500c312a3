/*
 * Turns a record total, a page size and a zero-based page into the one-based numbers and gaps that
 * a page bar shows. The functions share no state, but ellipsisJumpTo reads a list laid out by
 * pageItems, where 0 marks a gap.
 */
#include "features/collection/views/PaginationMath.h"

#include <algorithm>

namespace pellum::collection {

int PaginationMath::pageCount(int total, int size)
{
    if (total <= 0 || size <= 0)
        return 1;
    // Integer division rounded up: 51 records at 25 a page give 75 / 25 = 3, while 50 give 74 / 25
    // = 2.
    return (total + size - 1) / size;
}

int PaginationMath::currentPage(int page, int count)
{
    return std::clamp(page + 1, 1, std::max(1, count));
}

QList<int> PaginationMath::pageItems(int current, int count, int window)
{
    QList<int> items;
    // With window 5 and count 10, page 4 gives 1 2 3 4 5 0 10, page 5 gives 1 0 4 5 6 0 10 and
    // page 7 gives 1 0 6 7 8 9 10, so the neighbours of the current page stay in view.
    if (count <= window + 2) {
        for (int p = 1; p <= count; ++p)
            items << p;
    } else if (current <= window - 1) {
        for (int p = 1; p <= window; ++p)
            items << p;
        items << 0 << count;
    } else if (current >= count - window + 2) {
        items << 1 << 0;
        for (int p = count - window + 1; p <= count; ++p)
            items << p;
    } else {
        items << 1 << 0 << current - 1 << current << current + 1 << 0 << count;
    }
    return items;
}

int PaginationMath::ellipsisJumpTo(const QList<int>& items, int position, int count)
{
    int before = 1;
    for (int i = position - 1; i >= 0; --i)
        if (items.value(i) > 0) {
            before = items.value(i);
            break;
        }
    int after = count;
    for (int i = position + 1; i < items.size(); ++i)
        if (items.value(i) > 0) {
            after = items.value(i);
            break;
        }
    // In 1 0 4 5 6 0 10 the gap at index 1 leads to (1 + 4) / 2 = 2 and the one at index 5 to (6 +
    // 10) / 2 = 8.
    return std::clamp((before + after) / 2, 1, std::max(1, count));
}

QList<int> PaginationMath::pageSizes(int current)
{
    QList<int> sizes{25, 50, 75, 100};
    if (current > 0 && !sizes.contains(current)) {
        sizes << current;
        std::sort(sizes.begin(), sizes.end());
    }
    return sizes;
}

} // namespace pellum::collection
