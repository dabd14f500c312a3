#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace pellum::standin {

//! The command line of a stand-in server: named flags and options with values, "--help",
//! and the same messages and exit codes for every server.
class CommandLine
{
public:
    CommandLine(std::string program, std::string usage);

    //! An option without a value.
    void flag(const std::string& name, std::function<void()> set);
    //! An option followed by its value; \a set may throw std::exception for a bad value.
    void option(const std::string& name, std::function<void(const std::string&)> set);

    //! Applies the arguments. None to go on, else the exit code (0 after "--help", 2 for a
    //! missing or bad value or an unknown option, with a message on standard error).
    std::optional<int> parse(int argc, char** argv) const;

private:
    struct Entry
    {
        bool takesValue = false;
        std::function<void()> setFlag;
        std::function<void(const std::string&)> setValue;
    };

    std::string m_program;
    std::string m_usage;
    std::map<std::string, Entry> m_entries;
};

} // namespace pellum::standin
