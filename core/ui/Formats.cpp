/*
 * Forwards QML calls to the colour, initials and text helpers, and keeps no state of its own.
 */
#include "core/ui/Formats.h"

#include "core/themes/StringColor.h"
#include "core/ui/Initials.h"
#include "core/utils/CountryDetector.h"
#include "core/utils/TextFormat.h"

namespace pellum::ui {

QColor Formats::nameColor(const QString& name) const
{
    return themes::StringColor(name).color();
}

QColor Formats::nameForeground(const QString& name) const
{
    return themes::StringColor(name).fg();
}

double Formats::luminance(const QColor& color) const
{
    return themes::StringColor::relativeLuminance(color);
}

QString Formats::initials(const QString& name) const
{
    return Initials::of(name);
}

QString Formats::capitalized(const QString& text) const
{
    return utils::TextFormat::toCapitalized(text);
}

QString Formats::humanDate(const QDateTime& time, bool showTime) const
{
    // Converts to local time so that both times are in the same zone. The current time is read per
    // call, so text already shown does not age by itself.
    return utils::TextFormat::toHumanString(time.toLocalTime(), QDateTime::currentDateTime(), showTime);
}

QString Formats::number(double value, bool alwaysGroup) const
{
    // The country is looked up on each call, not cached here.
    return utils::TextFormat::formatNumber(value, alwaysGroup, utils::CountryDetector::getCurrentCountryCode());
}

} // namespace pellum::ui
