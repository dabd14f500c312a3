#pragma once

#include <QtCore/QList>

namespace pellum::collection {

//! \brief The arithmetic of the pagination bar: one-based pages, gaps written as 0.
class PaginationMath
{
public:
    static constexpr int kWindow = 5;
    static constexpr int kMobileWindow = 4;

    //! 1 when \a total is 0, else ceil(total / size).
    static int pageCount(int total, int size);
    //! \a page + 1 clamped to 1 and \a count.
    static int currentPage(int page, int count);
    //! Every page when they fit in window + 2; else 1..window, gap, count; or 1, gap, the
    //! last window pages; or 1, gap, current - 1..current + 1, gap, count.
    static QList<int> pageItems(int current, int count, int window);
    //! The page halfway between the numbers around the gap at \a position (1 before a
    //! first gap; \a count after a last one), rounded down and clamped to 1..count.
    static int ellipsisJumpTo(const QList<int>& items, int position, int count);
    //! 25, 50, 75 and 100, with \a current added in order when it is none of them.
    static QList<int> pageSizes(int current);
};

} // namespace pellum::collection
