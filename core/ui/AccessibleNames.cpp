#include "core/ui/AccessibleNames.h"

#include "core/logging/LogCategories.h"

#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>

namespace pellum::ui {

void AccessibleNames::require(QObject* control, const QString& name, const QString& type) const
{
    if (!m_warns || !name.trimmed().isEmpty())
        return;
    // Where the control was written, so the warning points at the screen to mend.
    const QQmlContext* context = control ? QQmlEngine::contextForObject(control) : nullptr;
    const QString where = context ? context->baseUrl().toString() : QStringLiteral("an unknown place");
    const QString id = control && !control->objectName().isEmpty() ? control->objectName() : QStringLiteral("(no objectName)");
    qCWarning(lcUi).noquote() << type << id << "in" << where
                              << "has no accessible name: give it a tooltip or a label";
}

} // namespace pellum::ui
