/*
 * Checks a component's dependencies in one pass, so a single failure names all the unset ports.
 */
#include "core/errors/RequiredPorts.h"

#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"

namespace pellum {

void requirePorts(const std::string& owner, std::initializer_list<PortCheck> ports)
{
    std::string missing;
    for (const auto& [name, set] : ports) {
        if (set)
            continue;
        // The separator goes in only before the second and later names: b and c unset give "b, c".
        if (!missing.empty())
            missing += ", ";
        missing += name;
    }
    if (missing.empty())
        return;
    const std::string text = owner + ": required ports unset: " + missing;
    // Logged before the throw, so the message is recorded even if a caller swallows the exception.
    qCCritical(lcLifecycle).noquote() << QString::fromStdString(text);
    throw ArgumentError(text);
}

} // namespace pellum
