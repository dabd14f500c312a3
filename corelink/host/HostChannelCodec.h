#pragma once

#include "corelink/host/HostValue.h"

#include <QtCore/QByteArray>

namespace pellum::corelink::host {

//! \brief The binary message encoding of the host channels.
//!
//! A value is a type byte and its payload: 0 null, 1 true, 2 false, 3 int32 (read only),
//! 4 int64, 5 big integer as text (read only), 6 float64, 7 text, 8 bytes, 9 int32 list,
//! 10 int64 list, 11 float64 list, 12 list, 13 map, 14 float32 list, 129 PermissionStatus
//! and 130 AlertResult (their index as a value). Numbers are in the machine's byte order;
//! float and typed-list payloads are aligned to their element size from the start of
//! the message. Sizes take one byte below 254, else 254 and 16 bits, or 255 and 32 bits.
class HostChannelCodec
{
public:
    //! The message holding exactly \a value. Every integer is written as type 4.
    static QByteArray encode(const HostValue& value);

    //! The one value of \a message; fails with a FormatError on a corrupt message,
    //! bytes left over, or an enumeration index out of range.
    static HostValue decode(const QByteArray& message);

    //! Appends \a size in the size form.
    static void writeSize(QByteArray& out, quint32 size);
};

} // namespace pellum::corelink::host
