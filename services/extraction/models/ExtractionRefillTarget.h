#pragma once

namespace pellum::collection {
class Record;
}

namespace pellum::extraction {

//! \brief What a refill fills in: the fields of a collection that records should get,
//! and the fields whose options changed. Commits ask it only whether a record still
//! needs the refill; the refill itself lives with the runner.
class ExtractionRefillTarget
{
public:
    virtual ~ExtractionRefillTarget() = default;
    //! True when a field to fill is absent or empty on \a record, or a field with
    //! changed options still holds an option that is no longer valid.
    virtual bool needs(const collection::Record& record) const = 0;
};

} // namespace pellum::extraction
