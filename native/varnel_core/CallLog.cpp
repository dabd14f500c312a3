/*
 * Guards the list of calls with one mutex; entries() returns a copy, which later calls leave
 * unchanged.
 */
#include "native/varnel_core/CallLog.h"

namespace varnel {

void CallLog::add(Entry entry)
{
    std::lock_guard lock(m_mutex);
    m_entries.push_back(std::move(entry));
}

std::vector<CallLog::Entry> CallLog::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

void CallLog::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

} // namespace varnel
