#include "features/chat/new_chat/ContactPickerModal.h"

#include "core/async/Async.h"
#include "core/ui/QmlProgramObjects.h"
#include "features/chat/new_chat/ContactPickerController.h"

#include <QtCore/QCoreApplication>
#include <QtQml/QQmlEngine>

namespace pellum::chat {

ContactPickerModal* ContactPickerModal::create(QQmlEngine*, QJSEngine* js)
{
    return ui::QmlProgramObjects::singleton<ContactPickerModal>(js);
}

ContactPickerModal::ContactPickerModal(ContactPickerPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports))
{
}

ContactPickerModal::~ContactPickerModal()
{
    // The program's modal ends after the application: what it still shows then is left to
    // the process's end.
    if (QCoreApplication::instance())
        delete m_picker.data();
}

ContactPickerController* ContactPickerModal::picker() const
{
    return m_picker.data();
}

Future<void> ContactPickerModal::open(QString entryPoint)
{
    if (m_picker)
        return Future<void>::ready();
    auto* picker = new ContactPickerController(m_ports, std::move(entryPoint), this);
    QQmlEngine::setObjectOwnership(picker, QQmlEngine::CppOwnership);
    connect(picker, &ContactPickerController::roomOpened, this, &ContactPickerModal::onRoomOpened);
    m_picker = picker;
    m_closed.emplace();
    Future<void> closed = m_closed->future();
    emit pickerChanged();
    return closed;
}

void ContactPickerModal::openFrom(const QString& entryPoint)
{
    async::detach(open(entryPoint), "CHAT: contact picker");
}

void ContactPickerModal::close()
{
    ContactPickerController* picker = m_picker.data();
    if (!picker)
        return;
    m_picker = nullptr;
    picker->dispose();
    emit pickerChanged();
    // Its list may still be on screen for this turn of the event loop.
    picker->deleteLater();
    if (m_closed) {
        auto closed = std::move(*m_closed);
        m_closed.reset();
        closed.complete();
    }
}

void ContactPickerModal::onRoomOpened(const QString& roomId)
{
    close();
    if (m_ports.openRoom)
        m_ports.openRoom(roomId);
}

} // namespace pellum::chat
