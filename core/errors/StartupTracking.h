#pragma once

#include "core/async/Future.h"

#include <QtCore/QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace pellum {

//! \brief One traced operation with its child spans, as error tracking records it.
class TraceSpan
{
public:
    virtual ~TraceSpan() = default;
    virtual void startChild(const QString& operation, const QString& description) = 0;
    virtual void finishChild(const QString& operation) = 0;
    //! \a status "ok" or "internal_error"; a second finish is ignored.
    virtual void finish(const QString& status) = 0;
};

//! \brief What the start-up reports to error tracking. The program binds it to its
//! error-tracking service; each hook may be empty (tracking off).
struct StartupTracking
{
    //! Opens the start-up trace; null when tracking is off.
    std::function<std::shared_ptr<TraceSpan>()> startTrace;
    //! Sets the user of later reports; true when set.
    std::function<Future<bool>(std::optional<QString> workspace, std::optional<QString> email, QString userId,
                               std::optional<QString> fullName)>
        identify;
    std::function<Future<void>(std::exception_ptr error)> captureException;
};

} // namespace pellum
