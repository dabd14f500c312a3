#pragma once

#include "core/async/Async.h"
#include "services/database/kv/KeyValueDataAccess.h"

#include <memory>
#include <optional>
#include <string>

namespace pellum::database {

//! \brief What the key-value start loads: one named field of a repository.
class KvFieldBase
{
public:
    virtual ~KvFieldBase() = default;
    virtual const std::string& key() const = 0;
    //! Replaces the cached value with the stored one (nothing when absent or of
    //! another type).
    virtual Future<void> load() = 0;
};

//! \brief One named setting: the cached value of \a key, written through to its table.
//!
//! Reads never touch the database. A write changes the cache at once and then queues the
//! row's write (or its deletion, for nothing) behind the other writes without waiting;
//! a failed write is logged and the cache keeps the new value. Lives as long as the
//! repository that owns it.
template<typename T>
class KvField : public KvFieldBase
{
public:
    KvField(std::shared_ptr<KeyValueDataAccess> access, std::string key)
        : m_access(std::move(access)), m_key(std::move(key))
    {
    }

    const std::string& key() const override { return m_key; }
    const std::optional<T>& value() const { return m_value; }

    void setValue(std::optional<T> value)
    {
        m_value = value;
        if (value)
            async::detach(m_access->set(m_key, KvValue(std::move(*value))), "KvField write of " + m_key);
        else
            async::detach(m_access->remove(m_key), "KvField removal of " + m_key);
    }

    Future<void> load() override
    {
        Future<std::optional<T>> read = m_access->getAs<T>(m_key);
        m_value = co_await read;
    }

private:
    std::shared_ptr<KeyValueDataAccess> m_access;
    std::string m_key;
    std::optional<T> m_value;
};

} // namespace pellum::database
