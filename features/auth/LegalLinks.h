#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace pellum::ui {
class UrlOpener;
} // namespace pellum::ui

namespace pellum::auth {

//! \brief The terms and privacy links under the sign-in form: each tap is tracked as
//! "legal_document_opened" and the page opens in the system browser, through the opener
//! of the QML engine it runs in, or the one it was built with.
class LegalLinks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    //! For QML: opens through its engine's opener.
    explicit LegalLinks(QObject* parent = nullptr);
    //! Opens through \a opener, which outlives it.
    explicit LegalLinks(ui::UrlOpener& opener, QObject* parent = nullptr);

    //! \a document is "terms" or "privacy"; the address comes from the text table. True
    //! when the browser was asked to open it.
    Q_INVOKABLE bool open(const QString& document) const;
    //! Tracks the tap, then opens \a address when it is an https address the system can
    //! open; otherwise writes "Could not launch <address>" to the debug log.
    bool openAddress(const QString& document, const QString& address) const;

private:
    ui::UrlOpener* m_opener = nullptr;
};

} // namespace pellum::auth
