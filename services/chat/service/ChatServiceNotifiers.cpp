/*
 * Backs small observable values that store a change first and then emit, so a listener that reads
 * back sees the new one. Setting an equal value is silent, except through setAndNotify.
 */
#include "services/chat/service/ChatServiceNotifiers.h"

namespace pellum::chat {

std::string toString(ChatServiceStatus status)
{
    switch (status) {
    case ChatServiceStatus::disconnected:
        return "ChatServiceStatus.disconnected";
    case ChatServiceStatus::connected:
        return "ChatServiceStatus.connected";
    case ChatServiceStatus::connectionError:
        return "ChatServiceStatus.connectionError";
    }
    // Reached for a value outside the enumerators, for example one made by a cast.
    return "ChatServiceStatus.disconnected";
}

void E2eeInitializedNotifier::setValue(bool value)
{
    if (m_value == value)
        return;
    m_value = value;
    emit valueChanged(value);
}

void E2eeInitializedNotifier::setError(std::optional<QString> error)
{
    if (m_error == error)
        return;
    // The parameter is the method's own copy, so it can be moved in.
    m_error = std::move(error);
    emit errorChanged();
}

void E2eeInitializedNotifier::setAndNotify(bool value)
{
    m_value = value;
    emit valueChanged(value);
}

void BoolNotifier::setValue(bool value)
{
    if (m_value == value)
        return;
    m_value = value;
    emit valueChanged(value);
}

} // namespace pellum::chat
