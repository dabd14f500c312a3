#pragma once

#include "core/async/Future.h"
#include "features/chat/new_chat/ContactPickerPorts.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace pellum::chat {

class ContactPickerController;

//! \brief Opens the new-chat picker: it makes one controller per opening and announces
//! it; the chat screen's presenter shows it as a dialog, or as a page on the narrow shell,
//! and says when it closed. A chat opened from the picker closes it first and then goes to
//! the room. The program builds one for its window and gives it to the window's QML engine
//! (`ui::QmlProgramObjects`), where QML finds it as this singleton.
class ContactPickerModal : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    //! The picker on show; null when none.
    Q_PROPERTY(pellum::chat::ContactPickerController* picker READ picker NOTIFY pickerChanged)

public:
    //! The modal the program gave \a js.
    static ContactPickerModal* create(QQmlEngine* engine, QJSEngine* js);

    explicit ContactPickerModal(ContactPickerPorts ports, QObject* parent = nullptr);
    ~ContactPickerModal() override;

    ContactPickerController* picker() const;

    //! Shows the picker opened from \a entryPoint ("chat_list", "empty_chat_panel",
    //! "loading_panel"); completes when it closes. While one is on show, a second opening
    //! completes at once and changes nothing.
    Future<void> open(QString entryPoint);
    Q_INVOKABLE void openFrom(const QString& entryPoint);
    //! The presenter closed the picker (back, close, barrier or escape).
    Q_INVOKABLE void close();

signals:
    void pickerChanged();

private:
    void onRoomOpened(const QString& roomId);

    ContactPickerPorts m_ports;
    QPointer<ContactPickerController> m_picker;
    std::optional<Completer<void>> m_closed;
};

} // namespace pellum::chat
