/*
 * Exposes the width-class helpers to QML, clamping plain integers first so that 7 is treated as 4
 * and -1 as 0.
 */
#include "core/ui/ScreenSizeQml.h"

#include <algorithm>

namespace pellum::ui {

namespace {
utils::ScreenSize::Value clampSize(int size) { return utils::ScreenSize::Value(std::clamp(size, 0, 4)); }
} // namespace

qreal ScreenSizeQml::minWidth(int size) const { return utils::ScreenSize::minWidth(clampSize(size)); }

QString ScreenSizeQml::name(int size) const { return utils::ScreenSize::toString(clampSize(size)); }

QVariant ScreenSizeQml::responsiveValue(int size, const QVariantMap& values) const
{
    static const std::array<QString, 5> kKeys{QStringLiteral("xs"), QStringLiteral("sm"), QStringLiteral("md"),
                                              QStringLiteral("lg"), QStringLiteral("xl")};
    // Walks down to the nearest class given: for size 3 with just xs and md set, lg is missing and
    // md's value is returned. Without xs the result may be an invalid variant.
    for (int i = clampSize(size); i >= 0; --i)
        if (const auto it = values.constFind(kKeys[std::size_t(i)]); it != values.constEnd())
            return *it;
    return {};
}

} // namespace pellum::ui
