#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace pellum::ui {
class UrlOpener;
} // namespace pellum::ui

namespace pellum::auth {

class AuthAnalytics;

//! \brief The terms and privacy links under the sign-in form: each tap is tracked as
//! "legal_document_opened" and the page opens in the system browser, through the opener
//! and the sign-in analytics of the QML engine it runs in, or the ones it was built with.
class LegalLinks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    //! For QML: opens through its engine's opener and tracks through the analytics of the
    //! sign-in environment its engine was given (`AuthController::Ports`); none given,
    //! nothing is tracked.
    explicit LegalLinks(QObject* parent = nullptr);
    //! Opens through \a opener, which outlives it, and tracks through \a analytics (none:
    //! nothing is tracked).
    LegalLinks(ui::UrlOpener& opener, std::shared_ptr<AuthAnalytics> analytics, QObject* parent = nullptr);

    //! \a document is "terms" or "privacy"; the address comes from the text table. True
    //! when the browser was asked to open it.
    Q_INVOKABLE bool open(const QString& document) const;
    //! Tracks the tap, then opens \a address when it is an https address the system can
    //! open; otherwise writes "Could not launch <address>" to the debug log.
    bool openAddress(const QString& document, const QString& address) const;

private:
    AuthAnalytics* analytics() const;

    ui::UrlOpener* m_opener = nullptr;
    std::shared_ptr<AuthAnalytics> m_analytics;
};

} // namespace pellum::auth
