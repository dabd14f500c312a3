/*
 * Looks up texts in a table loaded on first use.
 */
#include "app/shell/ShellTexts.h"

#include "app/localization/TextTable.h"

#include <optional>

namespace pellum::app {

QString ShellTexts::t(const QString& key, const QString& arg)
{
    static const std::optional<TextTable> table = TextTable::load(QStringLiteral("en"));
    if (!table)
        return key;
    // An empty but non-null arg still fills the placeholder.
    return arg.isNull() ? table->tr(key) : table->tr(key, {arg});
}

} // namespace pellum::app
