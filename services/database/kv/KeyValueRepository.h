#pragma once

#include "core/async/Future.h"
#include "core/errors/Errors.h"
#include "services/database/kv/KvField.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::database {

//! \brief Gives a repository named, typed, cached settings over its key-value table.
//!
//! `initKv` runs once per instance, from the repository's own initialisation after the
//! database service has started: it builds the data access, then loads every field of
//! `fields` at the same time.
class KeyValueRepository
{
public:
    virtual ~KeyValueRepository() = default;

    //! The stored value of \a key when it is a T; nothing otherwise.
    template<typename T>
    Future<std::optional<T>> readKv(std::string key)
    {
        return access().getAs<T>(std::move(key));
    }
    //! Stores \a value under \a key, or removes the key for nothing.
    Future<void> writeKv(std::string key, std::optional<KvValue> value);
    //! Deletes every row of the table.
    Future<void> wipeKv();

protected:
    //! The fields `initKv` loads, in order; each created on its first use.
    virtual std::vector<KvFieldBase*> fields() = 0;
    virtual Future<std::shared_ptr<KeyValueDataAccess>> createKvDataAccess() = 0;

    //! Fails with StateError on a second call on the same instance.
    Future<void> initKv();

    //! A new field bound to the data access; StateError before `initKv` has set it.
    template<typename T>
    std::unique_ptr<KvField<T>> kvField(std::string key)
    {
        if (!m_access)
            throw StateError("The key-value data access is not initialised");
        return std::make_unique<KvField<T>>(m_access, std::move(key));
    }

    //! Creates \a field on its first use.
    template<typename T>
    KvField<T>& lazyField(std::unique_ptr<KvField<T>>& field, const char* key)
    {
        if (!field)
            field = kvField<T>(key);
        return *field;
    }

    bool hasKvAccess() const { return m_access != nullptr; }

private:
    KeyValueDataAccess& access();

    std::shared_ptr<KeyValueDataAccess> m_access;
};

} // namespace pellum::database
