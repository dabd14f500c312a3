/*
 * Keeps a table from option names to callbacks and runs the command line through it. flag and
 * option fill the table first; parse then looks up each argument and runs its callback at once, in
 * the order given. A repeated option therefore ends with its last value, and callbacks already run
 * keep their effect when a later argument is refused.
 */
#include "testing/common/CommandLine.h"

#include <iostream>
#include <utility>

namespace pellum::standin {

CommandLine::CommandLine(std::string program, std::string usage)
    : m_program(std::move(program))
    , m_usage(std::move(usage))
{
}

void CommandLine::flag(const std::string& name, std::function<void()> set)
{
    Entry entry;
    entry.setFlag = std::move(set);
    // Registering a name again replaces its earlier entry.
    m_entries[name] = std::move(entry);
}

void CommandLine::option(const std::string& name, std::function<void(const std::string&)> set)
{
    Entry entry;
    entry.takesValue = true;
    entry.setValue = std::move(set);
    m_entries[name] = std::move(entry);
}

std::optional<int> CommandLine::parse(int argc, char** argv) const
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << m_usage;
            return 0;
        }
        const auto found = m_entries.find(arg);
        if (found == m_entries.end()) {
            std::cerr << m_program << ": unknown option " << arg << "\n" << m_usage;
            return 2;
        }
        const Entry& entry = found->second;
        if (!entry.takesValue) {
            entry.setFlag();
            continue;
        }
        if (i + 1 >= argc) {
            std::cerr << m_program << ": " << arg << " needs a value\n";
            return 2;
        }
        try {
            // Takes the next argument as the value whatever it looks like, even one starting with
            // "--".
            entry.setValue(argv[++i]);
        } catch (const std::exception&) {
            std::cerr << m_program << ": bad value for " << arg << "\n";
            return 2;
        }
    }
    return std::nullopt;
}

} // namespace pellum::standin
