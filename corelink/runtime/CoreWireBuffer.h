#pragma once

#include "corelink/codec/WireBuffer.h"
#include "corelink/runtime/NativeBinding.h"

namespace pellum::corelink {

//! \brief A request buffer that lives in the core's memory, so that the request is
//! handed over without a copy. Frees it unless `release` handed it over.
class CoreWireBuffer : public WireBuffer
{
public:
    explicit CoreWireBuffer(const NativeBinding& binding) : m_binding(binding)
    {
        m_vector = binding.newVector(8);
        sync();
    }
    ~CoreWireBuffer() override
    {
        if (m_vector.ptr)
            m_binding.freeVector(m_vector);
    }
    CoreWireBuffer(const CoreWireBuffer&) = delete;
    CoreWireBuffer& operator=(const CoreWireBuffer&) = delete;

    void reserve(int32_t needed) override
    {
        if (needed <= m_capacity)
            return;
        m_vector.length = m_length;
        m_binding.resizeVector(m_vector, needed);
        sync();
    }

    //! The filled buffer; the caller passes it to the core, which owns it from then on.
    NativeBinding::Vector release()
    {
        auto v = m_vector;
        v.length = m_length;
        m_vector = {};
        return v;
    }

private:
    void sync()
    {
        m_data = m_vector.ptr;
        m_capacity = m_vector.capacity;
    }

    const NativeBinding& m_binding;
    NativeBinding::Vector m_vector;
};

} // namespace pellum::corelink
