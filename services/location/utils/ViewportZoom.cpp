#include "services/location/utils/ViewportZoom.h"

#include <QtCore/QString>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace pellum::location {

std::optional<int> ViewportZoom::zoomLevel(const Viewport& viewport, double width)
{
    const double west = viewport.first.longitude;
    const double east = viewport.second.longitude;
    double span = east - west;
    if (span < 0)
        span += 360;
    if (!(width > 0) || !(span > 0) || !std::isfinite(span))
        return std::nullopt;
    const double level = std::floor(std::log2(width * 360.0 / (256.0 * span)));
    if (!std::isfinite(level))
        return std::nullopt;
    return int(std::clamp(level, 0.0, double(kMaxZoom)));
}

QString shortestDecimalText(double value)
{
    std::array<char, 32> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error != std::errc())
        return {};
    return QString::fromLatin1(buffer.data(), end - buffer.data());
}

QString coordinatesText(double latitude, double longitude)
{
    return shortestDecimalText(latitude) + QStringLiteral(", ") + shortestDecimalText(longitude);
}

} // namespace pellum::location
