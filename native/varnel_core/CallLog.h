#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace varnel {

//! Every call the core received, in arrival order, with its request and decoded arguments.
class CallLog
{
public:
    struct Entry
    {
        int32_t id;
        std::string name;
        std::vector<uint8_t> request;
        std::vector<std::string> args;
    };

    void add(Entry entry);
    std::vector<Entry> entries() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

} // namespace varnel
