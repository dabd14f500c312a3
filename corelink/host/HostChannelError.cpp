/*
 * Builds the exception's text from the code and, when present, the message.
 */
#include "corelink/host/HostChannelError.h"

namespace pellum::corelink::host {

namespace {

std::string whatText(const QString& code, const std::optional<QString>& message)
{
    QString text = code;
    if (message)
        text += QStringLiteral(": ") + *message;
    return text.toStdString();
}

} // namespace

// The base is initialised before the members, so whatText() reads code and message before they are
// moved from.
HostChannelError::HostChannelError(QString code, std::optional<QString> message, std::optional<HostValue> details)
    : RecoverableError(whatText(code, message)),
      m_code(std::move(code)),
      m_message(std::move(message)),
      m_details(std::move(details))
{
}

} // namespace pellum::corelink::host
