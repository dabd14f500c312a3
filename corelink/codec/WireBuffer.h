#pragma once

#include <cstdint>
#include <vector>

namespace pellum::corelink {

//! \brief Storage that a WireWriter fills: a pointer, a capacity and a used length.
//! Subclasses decide who owns the bytes and how they grow.
class WireBuffer
{
public:
    virtual ~WireBuffer() = default;

    uint8_t* data() const { return m_data; }
    int32_t capacity() const { return m_capacity; }
    int32_t length() const { return m_length; }
    void setLength(int32_t length) { m_length = length; }

    //! Makes room for at least \a needed bytes in total; throws when it cannot.
    virtual void reserve(int32_t needed) = 0;

protected:
    uint8_t* m_data = nullptr;
    int32_t m_capacity = 0;
    int32_t m_length = 0;
};

//! \brief A WireBuffer on the program's heap (tests, callback outputs before hand-over).
class HeapWireBuffer : public WireBuffer
{
public:
    HeapWireBuffer() { reserve(8); }
    void reserve(int32_t needed) override
    {
        if (needed <= m_capacity)
            return;
        m_bytes.resize(static_cast<std::size_t>(needed));
        m_data = m_bytes.data();
        m_capacity = needed;
    }
    std::vector<uint8_t> bytes() const { return {m_bytes.begin(), m_bytes.begin() + m_length}; }

private:
    std::vector<uint8_t> m_bytes;
};

} // namespace pellum::corelink
