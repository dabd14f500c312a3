/*
 * Holds the light and dark accent tables and answers lookups in them by name, by number and by
 * colour. A role and its name are tied together only by position, since optionNames and the role
 * arrays share one index. The chat accent sits after the named options, so the lookups, which stop
 * at kOptionCount, do not return its entry. Blending two sets goes from AccentColors::lerp through
 * each role down to single 8-bit channels.
 */
#include "core/themes/AccentColors.h"

#include <cmath>
#include <cstdlib>

namespace pellum::themes {

namespace {
AccentColorRole role(QRgb color, QRgb onColor, QRgb container, QRgb onContainer)
{
    // QColor::fromRgba keeps the alpha byte, whereas constructing a QColor from a QRgb would
    // ignore it.
    return {QColor::fromRgba(color), QColor::fromRgba(onColor), QColor::fromRgba(container), QColor::fromRgba(onContainer)};
}

// qRgba keeps only the low eight bits of a channel, so the clamp prevents wrapping when t leaves
// 0..1: 0 to 255 at t = 1.1 gives 281, which would otherwise turn into 25.
int lerpChannel(int a, int b, double t) { return std::clamp(int(std::lround(a + (b - a) * t)), 0, 255); }
} // namespace

QColor lerpColor(const QColor& a, const QColor& b, double t)
{
    const QRgb x = a.rgba();
    const QRgb y = b.rgba();
    return QColor::fromRgba(qRgba(lerpChannel(qRed(x), qRed(y), t), lerpChannel(qGreen(x), qGreen(y), t),
                                  lerpChannel(qBlue(x), qBlue(y), t), lerpChannel(qAlpha(x), qAlpha(y), t)));
}

AccentColorRole AccentColorRole::lerp(const AccentColorRole& a, const AccentColorRole& b, double t)
{
    return {lerpColor(a.color, b.color, t), lerpColor(a.onColor, b.onColor, t), lerpColor(a.container, b.container, t),
            lerpColor(a.onContainer, b.onContainer, t)};
}

const AccentColors& AccentColors::light()
{
    // Built on first use and shared by reference afterwards. The entries must follow the order of
    // optionNames, with the chat accent last; leaving one out would still compile and give the
    // final role invalid colours.
    static const AccentColors kLight(Roles{
        role(0xFFE03E3E, 0xFFFFFFFF, 0xFFFBE4E4, 0xFFE03E3E), role(0xFFD9730D, 0xFFFFFFFF, 0xFFFAEBDD, 0xFFD9730D),
        role(0xFFC88A00, 0xFFFFFFFF, 0xFFFBF0D0, 0xFF9A6B00), role(0xFFDFAB01, 0xFFFFFFFF, 0xFFFBF3DB, 0xFF9A7600),
        role(0xFF6F8F23, 0xFFFFFFFF, 0xFFEAF2D5, 0xFF526A1B), role(0xFF2F8F6B, 0xFFFFFFFF, 0xFFDDEDE6, 0xFF267255),
        role(0xFF0F7B6C, 0xFFFFFFFF, 0xFFDDEDEA, 0xFF0F7B6C), role(0xFF2B7F9E, 0xFFFFFFFF, 0xFFDCEEF3, 0xFF24677F),
        role(0xFF0B6E99, 0xFFFFFFFF, 0xFFDDEBF1, 0xFF0B6E99), role(0xFF9B3A91, 0xFFFFFFFF, 0xFFF0DFF0, 0xFF7C2F74),
        role(0xFFAD1A72, 0xFFFFFFFF, 0xFFF4DFEB, 0xFFAD1A72), role(0xFF4A4A47, 0xFFFFFFFF, 0xFFE5E5E2, 0xFF37352F),
        role(0xFF0865FE, 0xFFF8FAFD, 0xFF00429B, 0xFFF8FAFD)});
    return kLight;
}

const AccentColors& AccentColors::dark()
{
    static const AccentColors kDark(Roles{
        role(0xFFFF7369, 0xFF191919, 0xFF594141, 0xFFFF7369), role(0xFFFFA344, 0xFF191919, 0xFF594A3A, 0xFFFFA344),
        role(0xFFE0AE55, 0xFF191919, 0xFF51462F, 0xFFE0AE55), role(0xFFFFDC49, 0xFF191919, 0xFF59563B, 0xFFFFDC49),
        role(0xFFA8C96B, 0xFF191919, 0xFF465033, 0xFFA8C96B), role(0xFF63B38F, 0xFF191919, 0xFF344B40, 0xFF63B38F),
        role(0xFF4DAB9A, 0xFF191919, 0xFF354C4B, 0xFF4DAB9A), role(0xFF62B5C9, 0xFF191919, 0xFF354B51, 0xFF62B5C9),
        role(0xFF529CCA, 0xFF191919, 0xFF364954, 0xFF529CCA), role(0xFFC06BB5, 0xFF191919, 0xFF503C4D, 0xFFC06BB5),
        role(0xFFE255A1, 0xFF191919, 0xFF533B4C, 0xFFE255A1), role(0xFFB0B1AE, 0xFF191919, 0xFF3A3D3D, 0xFFB0B1AE),
        role(0xFF0058CB, 0xFFF8FAFD, 0xFF337BF2, 0xFFF8FAFD)});
    return kDark;
}

const std::array<QString, AccentColors::kOptionCount>& AccentColors::optionNames()
{
    static const std::array<QString, kOptionCount> kNames{
        QStringLiteral("red"),     QStringLiteral("orange"), QStringLiteral("amber"), QStringLiteral("yellow"),
        QStringLiteral("lime"),    QStringLiteral("emerald"), QStringLiteral("teal"), QStringLiteral("cyan"),
        QStringLiteral("blue"),    QStringLiteral("magenta"), QStringLiteral("pink"), QStringLiteral("charcoal")};
    return kNames;
}

std::optional<AccentColorRole> AccentColors::roleByName(const QString& name) const
{
    // Options saved under the misspelt name keep their colour.
    const QString wanted = name == QLatin1String("emarald") ? QStringLiteral("emerald") : name;
    // The comparison is case-sensitive, and an unknown name ends in nullopt rather than a default
    // role.
    for (std::size_t i = 0; i < kOptionCount; ++i)
        if (optionNames()[i] == wanted)
            return m_roles[i];
    return std::nullopt;
}

const AccentColorRole& AccentColors::roleAt(qint64 index) const
{
    // Negative numbers count by their magnitude, so -1 selects entry 1 (orange) and -13 does too.
    // Adding 1 before negating avoids overflow for the smallest qint64, which cannot be negated
    // directly.
    const quint64 magnitude = index < 0 ? quint64(-(index + 1)) + 1 : quint64(index);
    return m_roles[std::size_t(magnitude % kOptionCount)];
}

std::optional<QString> AccentColors::nameOf(const std::optional<QColor>& color) const
{
    if (!color)
        return std::nullopt;
    // Comparing packed 8-bit values lets colours match even if their QColor objects use different
    // internal colour models.
    for (std::size_t i = 0; i < kOptionCount; ++i)
        if (m_roles[i].color.rgba() == color->rgba())
            return optionNames()[i];
    return std::nullopt;
}

AccentColors AccentColors::lerp(const AccentColors& other, double t) const
{
    Roles roles;
    // Runs over the whole array, so the chat accent is blended as well.
    for (std::size_t i = 0; i < roles.size(); ++i)
        roles[i] = AccentColorRole::lerp(m_roles[i], other.m_roles[i], t);
    return AccentColors(roles);
}

} // namespace pellum::themes
