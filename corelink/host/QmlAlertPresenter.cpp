/*
 * Shows an alert as a QML window and gives the user's choice as a future. show() builds the window
 * from the embedded source, connects its signals and only then makes it visible. A button stores
 * its answer and closes the window; hiding it completes the future, and destruction is the
 * fallback.
 */
#include "corelink/host/QmlAlertPresenter.h"

#include "core/errors/Errors.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>

namespace pellum::corelink::host {

namespace {

// The answer numbers are AlertResult's order: 0 confirmed, 1 cancelled, 2 dismissed. It starts at
// 2, so closing the window without a button counts as dismissed. The buttons set it before
// close(), because onClosing and the C++ side read it from then on.
const char kAlertQml[] = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Window {
    id: alert
    property string alertTitle
    property string alertMessage
    property string confirmText
    property string cancelText
    property int answer: 2
    signal answered(int result)

    title: alertTitle
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    width: 420
    height: Math.max(160, content.implicitHeight + 32)

    onClosing: alert.answered(alert.answer)

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12
        Label {
            text: alert.alertTitle
            font.bold: true
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Label {
            text: alert.alertMessage
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button {
                objectName: "cancelButton"
                text: alert.cancelText
                onClicked: { alert.answer = 1; alert.close() }
            }
            Button {
                objectName: "confirmButton"
                text: alert.confirmText
                highlighted: true
                onClicked: { alert.answer = 0; alert.close() }
            }
        }
    }
}
)";

} // namespace

QmlAlertPresenter::QmlAlertPresenter() = default;
QmlAlertPresenter::~QmlAlertPresenter() = default;

// Created on first use and then shared by later alerts.
QQmlEngine& QmlAlertPresenter::engine()
{
    if (!m_engine)
        m_engine = std::make_unique<QQmlEngine>();
    return *m_engine;
}

Future<AlertResult> QmlAlertPresenter::show(const QString& title, const QString& message, const QString& confirmText,
                                            const QString& cancelText)
{
    QQmlComponent component(&engine());
    component.setData(QByteArray(kAlertQml), QUrl(QStringLiteral("qrc:/pellum/host/Alert.qml")));
    QObject* object = component.createWithInitialProperties({{QStringLiteral("alertTitle"), title},
                                                             {QStringLiteral("alertMessage"), message},
                                                             {QStringLiteral("confirmText"), confirmText},
                                                             {QStringLiteral("cancelText"), cancelText}});
    auto* window = qobject_cast<QQuickWindow*>(object);
    // Covers both a source that failed to load, where object is null and delete does nothing, and
    // a root object that is not a window.
    if (!window) {
        delete object;
        return Future<AlertResult>::failed(
            std::make_exception_ptr(StateError("alert window failed: " + component.errorString().toStdString())));
    }
    Completer<AlertResult> completer;
    // The signal exists only in the QML, so there is no member pointer to connect with.
    // deleteLater() keeps the window alive while it is still handling its close.
    QObject::connect(window, SIGNAL(answered(int)), window, SLOT(deleteLater()));
    // Completes the future if the window goes away without having been hidden first; after a
    // normal close the check stops a second completion.
    QObject::connect(window, &QObject::destroyed, this, [completer]() mutable {
        if (!completer.isCompleted())
            completer.complete(AlertResult::dismissed);
    });
    // The answer itself is read from the QML property once the window closes.
    QObject::connect(window, &QQuickWindow::visibleChanged, this, [completer, window]() mutable {
        if (!window->isVisible() && !completer.isCompleted())
            completer.complete(AlertResult(qBound(0, window->property("answer").toInt(), 2)));
    });
    m_current = window;
    window->show();
    window->requestActivate();
    return completer.future();
}

} // namespace pellum::corelink::host
