#pragma once

#include "corelink/host/PermissionStatus.h"
#include "core/async/Future.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtQuick/QQuickWindow>

#include <memory>

class QQmlEngine;


namespace pellum::corelink::host {

//! \brief The native alert on Linux: a small modal Qt Quick window with two buttons.
//!
//! The confirm button gives confirmed, the cancel button cancelled, and closing the
//! window any other way dismissed.
class QmlAlertPresenter : public QObject
{
    Q_OBJECT

public:
    QmlAlertPresenter();
    ~QmlAlertPresenter() override;

    Future<AlertResult> show(const QString& title, const QString& message, const QString& confirmText,
                             const QString& cancelText);

    //! The window of the alert shown last, while it is open. For tests.
    QQuickWindow* currentWindow() const { return m_current; }

private:
    QQmlEngine& engine();

    std::unique_ptr<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_current;
};

} // namespace pellum::corelink::host
