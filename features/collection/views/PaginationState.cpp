/*
 * Binds the page arithmetic to a collection scope for QML. The getters compute their answer from
 * the scope at each call, and the scope's signals are passed on as one changed signal that makes
 * bindings read them again. Choices go the other way, into the scope, and come back through those
 * signals.
 */
#include "features/collection/views/PaginationState.h"

#include "features/collection/state/CollectionScopeState.h"
#include "features/collection/views/PaginationMath.h"

namespace pellum::collection {

void PaginationState::setScope(CollectionScopeState* scope)
{
    if (scope == m_scope)
        return;
    // Without this the former scope would go on triggering redraws of a bar that no longer shows
    // it.
    if (m_scope)
        disconnect(m_scope, nullptr, this, nullptr);
    m_scope = scope;
    if (m_scope)
        for (auto signal : {&CollectionScopeState::pageChanged, &CollectionScopeState::pageSizeChanged,
                            &CollectionScopeState::totalCountChanged})
            connect(m_scope, signal, this, &PaginationState::changed);
    emit scopeChanged();
    emit changed();
}

void PaginationState::setMobile(bool mobile)
{
    if (mobile == m_mobile)
        return;
    m_mobile = mobile;
    emit changed();
}

bool PaginationState::shown() const
{
    // A missing scope hides the bar; the other getters then fall back to one page and a page size
    // of 0.
    return m_scope && m_scope->totalCount() >= kShownFrom;
}

int PaginationState::pageCount() const
{
    return m_scope ? PaginationMath::pageCount(m_scope->totalCount(), m_scope->pageSize()) : 1;
}

int PaginationState::currentPage() const
{
    return m_scope ? PaginationMath::currentPage(m_scope->page(), pageCount()) : 1;
}

QVariantList PaginationState::items() const
{
    QVariantList out;
    const int window = m_mobile ? PaginationMath::kMobileWindow : PaginationMath::kWindow;
    for (int item : PaginationMath::pageItems(currentPage(), pageCount(), window))
        out << item;
    return out;
}

QVariantList PaginationState::pageSizes() const
{
    QVariantList out;
    for (int size : PaginationMath::pageSizes(pageSize()))
        out << size;
    return out;
}

int PaginationState::pageSize() const
{
    return m_scope ? m_scope->pageSize() : 0;
}

void PaginationState::choose(int page)
{
    // The bar counts from 1 and the scope from 0, so page 3 of the bar is page 2 of the scope.
    if (m_scope)
        m_scope->goToPage(page - 1);
}

int PaginationState::jumpTarget(int position) const
{
    const int window = m_mobile ? PaginationMath::kMobileWindow : PaginationMath::kWindow;
    // Rebuilds the list with the same window as items(), so that a position seen in QML is the
    // same index here.
    return PaginationMath::ellipsisJumpTo(PaginationMath::pageItems(currentPage(), pageCount(), window), position,
                                          pageCount());
}

void PaginationState::choosePageSize(int size)
{
    if (m_scope)
        m_scope->choosePageSize(size);
}

} // namespace pellum::collection
