#pragma once

#include <QtCore/QObject>
#include <QtCore/QUrl>

namespace pellum::ui {

//! \brief Opens addresses outside the program, in the system's browser or mail and phone
//! programs.
//!
//! The program builds the desktop's opener (`DesktopUrlOpener`) and gives it to its window's
//! QML engine (`QmlProgramObjects::provide<UrlOpener>`). The views that QML makes take the
//! one their engine holds each time they open an address, so a run may put a recorder in
//! its place; an object built in C++ is given one. An engine given none opens nothing.
class UrlOpener : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~UrlOpener() override = default;

    virtual bool canOpen(const QUrl& url) const = 0;
    //! True when the system took the address.
    virtual bool open(const QUrl& url) = 0;

    //! The opener given to the QML engine \a user runs in; null when none (or no engine).
    static UrlOpener* of(const QObject* user);
};

//! \brief The desktop's opener: any address goes to the desktop's handler for its scheme;
//! only https addresses count as openable.
class DesktopUrlOpener final : public UrlOpener
{
    Q_OBJECT

public:
    using UrlOpener::UrlOpener;

    bool canOpen(const QUrl& url) const override;
    bool open(const QUrl& url) override;
};

} // namespace pellum::ui
