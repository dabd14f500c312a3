#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

namespace pellum::collection {

class CollectionScopeState;

//! \brief What the pagination bar draws, read from the scope each time page, page size or
//! count change; it keeps nothing else and changes them only through the scope.
class PaginationState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pellum::collection::CollectionScopeState* scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(bool mobile READ mobile WRITE setMobile NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY changed)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY changed)
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    Q_PROPERTY(QVariantList pageSizes READ pageSizes NOTIFY changed)
    Q_PROPERTY(int pageSize READ pageSize NOTIFY changed)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)
    Q_PROPERTY(bool canGoOn READ canGoOn NOTIFY changed)

public:
    static constexpr int kShownFrom = 25;

    using QObject::QObject;

    CollectionScopeState* scope() const { return m_scope; }
    void setScope(CollectionScopeState* scope);
    bool mobile() const { return m_mobile; }
    void setMobile(bool mobile);
    bool shown() const;
    int currentPage() const;
    int pageCount() const;
    QVariantList items() const;
    QVariantList pageSizes() const;
    int pageSize() const;
    bool canGoBack() const { return currentPage() >= 2; }
    bool canGoOn() const { return currentPage() < pageCount(); }

    //! Page \a page (one-based).
    Q_INVOKABLE void choose(int page);
    //! The page the gap at \a position of `items` jumps to.
    Q_INVOKABLE int jumpTarget(int position) const;
    Q_INVOKABLE void choosePageSize(int size);

signals:
    void scopeChanged();
    void changed();

private:
    QPointer<CollectionScopeState> m_scope;
    bool m_mobile = false;
};

} // namespace pellum::collection
