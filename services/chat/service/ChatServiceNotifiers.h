#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>
#include <string>

namespace pellum::chat {

//! The connection state of the chat sync.
enum class ChatServiceStatus { disconnected, connected, connectionError };

//! "ChatServiceStatus.disconnected", ...
std::string toString(ChatServiceStatus status);

//! \brief Whether the encryption start has ended (successfully or not), and the text of
//! the failure that ended it.
class E2eeInitializedNotifier : public QObject
{
    Q_OBJECT
public:
    bool value() const { return m_value; }
    const std::optional<QString>& error() const { return m_error; }

    void setValue(bool value);
    void setError(std::optional<QString> error);
    //! Sets the value and tells the listeners even when it was already \a value: every
    //! end of an encryption step is news to the screens, not only the first.
    void setAndNotify(bool value);

signals:
    void valueChanged(bool value);
    void errorChanged();

private:
    bool m_value = false;
    std::optional<QString> m_error;
};

//! \brief A bool that screens listen to.
class BoolNotifier : public QObject
{
    Q_OBJECT
public:
    explicit BoolNotifier(bool value) : m_value(value) {}
    bool value() const { return m_value; }
    void setValue(bool value);

signals:
    void valueChanged(bool value);

private:
    bool m_value;
};

} // namespace pellum::chat
