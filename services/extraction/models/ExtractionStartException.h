#pragma once

#include <QtCore/QString>

#include <stdexcept>

namespace pellum::extraction {

//! \brief Ends a start that must not go on: a stop, a lost agent lease, a read or refill
//! that cannot be started, or a run that could not be created (the message is then that
//! failure). Its text (`what`) is "ExtractionStartException: " and the message.
class ExtractionStartException : public std::runtime_error
{
public:
    explicit ExtractionStartException(const QString& message)
        : std::runtime_error("ExtractionStartException: " + message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace pellum::extraction
