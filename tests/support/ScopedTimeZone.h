#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace pellum::test {

//! \brief Pins the process's time zone to a TZ text ("<-0530>5:30" is five and a half
//! hours behind UTC) while it lives and puts the previous one back when it goes; Qt's
//! local time follows it.
class ScopedLocalZone
{
public:
    explicit ScopedLocalZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedLocalZone()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedLocalZone(const ScopedLocalZone&) = delete;
    ScopedLocalZone& operator=(const ScopedLocalZone&) = delete;

private:
    std::optional<std::string> m_old;
};

} // namespace pellum::test
