#pragma once

#include "core/async/Future.h"
#include "features/search/GlobalSearchResult.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <vector>

namespace pellum::search {

//! \brief Opens the global search over the window, one at a time: the window's search host
//! shows it on `openRequested` and tells `closed` when it is gone.
//!
//! `open` completes when that search closes; asked while one is open, it waits for that
//! one instead of opening another.
class GlobalSearchOpener : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)

public:
    using QObject::QObject;
    ~GlobalSearchOpener() override;

    Future<void> open(GlobalSearchScope scope, bool lockedOnMobile = false);
    bool isOpen() const { return m_open; }

    //! The search the host showed has closed.
    Q_INVOKABLE void closed();

signals:
    //! \a scope is "all", "chat" or "collections"; \a lockedOnMobile hides the scope chips
    //! of the page form.
    void openRequested(const QString& scope, bool lockedOnMobile);
    void isOpenChanged();

private:
    bool m_open = false;
    std::vector<Completer<void>> m_waiting;
};

} // namespace pellum::search
