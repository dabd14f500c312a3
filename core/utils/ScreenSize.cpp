/*
 * Classifies window widths against kMinWidths and names the classes, using enum values as array
 * indexes.
 */
#include "core/utils/ScreenSize.h"

namespace pellum::utils {

ScreenSize::Value ScreenSize::fromWidth(double width)
{
    Value result = Xs;
    // The last minimum reached wins: 900 passes 0, 600 and 840, giving Md.
    for (std::size_t i = 0; i < kMinWidths.size(); ++i)
        if (width >= kMinWidths[i])
            result = Value(i);
    return result;
}

QString ScreenSize::toString(Value size)
{
    static const std::array<const char*, 5> kNames{"xs", "sm", "md", "lg", "xl"};
    return QStringLiteral("ScreenSize.") + QLatin1String(kNames[std::size_t(size)]);
}

} // namespace pellum::utils
