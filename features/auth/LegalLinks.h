#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace pellum::auth {

//! \brief The terms and privacy links under the sign-in form: each tap is tracked as
//! "legal_document_opened" and the page opens in the system browser.
class LegalLinks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    //! \a document is "terms" or "privacy"; the address comes from the text table. True
    //! when the browser was asked to open it.
    Q_INVOKABLE static bool open(const QString& document);
    //! Tracks the tap, then opens \a address when it is an https address the system can
    //! open; otherwise writes "Could not launch <address>" to the debug log.
    static bool openAddress(const QString& document, const QString& address);
};

} // namespace pellum::auth
