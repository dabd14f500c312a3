#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <array>
#include <optional>

namespace pellum::themes {

//! \brief An accent with the colours drawn on and around it.
struct AccentColorRole
{
    Q_GADGET
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(QColor onColor MEMBER onColor)
    Q_PROPERTY(QColor container MEMBER container)
    Q_PROPERTY(QColor onContainer MEMBER onContainer)

public:
    QColor color;
    QColor onColor;
    QColor container;
    QColor onContainer;

    bool operator==(const AccentColorRole&) const = default;
    //! Channel-wise interpolation of all four colours.
    static AccentColorRole lerp(const AccentColorRole& a, const AccentColorRole& b, double t);
};

//! \brief The thirteen accents of one brightness: twelve option colours, then the chat accent.
class AccentColors
{
public:
    static constexpr std::size_t kOptionCount = 12;
    static constexpr std::size_t kChatPrimary = 12;
    using Roles = std::array<AccentColorRole, 13>;

    static const AccentColors& light();
    static const AccentColors& dark();
    static const AccentColors& forBrightness(bool dark) { return dark ? AccentColors::dark() : light(); }

    //! The option names in their fixed order (the order roleAt cycles through).
    static const std::array<QString, kOptionCount>& optionNames();

    const Roles& roles() const { return m_roles; }
    const AccentColorRole& chatPrimary() const { return m_roles[kChatPrimary]; }

    //! The role of an option name (exact case); the old misspelling "emarald" still finds emerald.
    std::optional<AccentColorRole> roleByName(const QString& name) const;
    //! The role at |index| mod 12 of the option names; always a role.
    const AccentColorRole& roleAt(qint64 index) const;
    //! The first option name whose colour equals \a color in all four channels.
    std::optional<QString> nameOf(const std::optional<QColor>& color) const;

    AccentColors lerp(const AccentColors& other, double t) const;

private:
    explicit AccentColors(const Roles& roles)
        : m_roles(roles)
    {
    }

    Roles m_roles;
};

QColor lerpColor(const QColor& a, const QColor& b, double t);

} // namespace pellum::themes
