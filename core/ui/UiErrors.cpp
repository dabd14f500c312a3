/*
 * Turns a script failure into a log line, a captured RecoverableError and a signal.
 */
#include "core/ui/UiErrors.h"

#include "core/errors/ErrorReporting.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"

namespace pellum::ui {

void UiErrors::reportUnhandled(const QString& where, const QJSValue& error)
{
    // A script can throw any value; one that is not an error object, such as a plain string, is
    // reported by its string form.
    const QString message = error.isError() ? error.property(QStringLiteral("message")).toString() : error.toString();
    qCWarning(lcUi) << "unhandled failure in" << where << ":" << message;
    ErrorReporting::captureException(std::make_exception_ptr(RecoverableError(message.toStdString())));
    emit reported(where, message);
}

} // namespace pellum::ui
