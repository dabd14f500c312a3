/*
 * Turns one HostValue into a self-describing byte message and back. encode() hands the value to a
 * Writer, whose value() picks the write() overload for the held type and is called again for list
 * elements and map entries; decode() runs a Reader whose value() recurses over the same layout.
 * Both sides measure alignment from the first byte of the message, so a change to padding or sizes
 * in one needs the same change in the other. The Reader checks how many bytes are left before it
 * takes them and reports a bad message with a FormatError.
 */
#include "corelink/host/HostChannelCodec.h"

#include "core/errors/Errors.h"

#include <cstring>
#include <type_traits>

namespace pellum::corelink::host {

namespace {

// These numbers are the bytes on the wire, so changing one breaks the exchange with the other
// side. 129 and 130 are negative in a signed char, which is why Reader::byte() casts back to
// quint8 before value() compares.
enum Type : quint8 {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kLargeInt = 5,
    kFloat64 = 6,
    kString = 7,
    kUint8List = 8,
    kInt32List = 9,
    kInt64List = 10,
    kFloat64List = 11,
    kList = 12,
    kMap = 13,
    kFloat32List = 14,
    kPermissionStatus = 129,
    kAlertResult = 130,
};

// Replies come from another program; a corrupt one must fail the call, not the stack.
constexpr int kMaxDepth = 256;

class Writer
{
public:
    QByteArray out;

    void value(const HostValue& v)
    {
        std::visit([this](const auto& x) { write(x); }, v.value);
    }

private:
    template<typename T>
    void raw(T number)
    {
        out.append(reinterpret_cast<const char*>(&number), sizeof(T));
    }
    void align(int alignment)
    {
        // A lone double shows the rule: its type byte leaves the size at 1, seven zeros bring it
        // to 8, and the message ends at 16 bytes.
        while (out.size() % alignment != 0)
            out.append('\0');
    }
    void type(Type t) { out.append(char(t)); }

    void write(std::monostate) { type(kNull); }
    void write(bool b) { type(b ? kTrue : kFalse); }
    void write(qint64 i)
    {
        // An int64 gets no padding, and the Reader expects its eight bytes right after the type
        // byte.
        type(kInt64);
        raw(i);
    }
    void write(double d)
    {
        type(kFloat64);
        align(8);
        raw(d);
    }
    void write(const QString& s)
    {
        type(kString);
        // The size counts UTF-8 bytes, not characters, so it can only be taken after the
        // conversion.
        const QByteArray utf8 = s.toUtf8();
        HostChannelCodec::writeSize(out, quint32(utf8.size()));
        out.append(utf8);
    }
    void write(const QByteArray& bytes)
    {
        type(kUint8List);
        HostChannelCodec::writeSize(out, quint32(bytes.size()));
        out.append(bytes);
    }
    template<typename T>
    void write(const std::vector<T>& numbers)
    {
        if constexpr (std::is_same_v<T, HostValue>) {
            // The list itself is not padded; its elements align themselves, still from the message
            // start. A list of one double is 12, 1, 6, five zeros, then the number at offset 8.
            type(kList);
            HostChannelCodec::writeSize(out, quint32(numbers.size()));
            for (const HostValue& e : numbers)
                value(e);
        } else if constexpr (std::is_same_v<T, HostMapEntry>) {
            type(kMap);
            HostChannelCodec::writeSize(out, quint32(numbers.size()));
            for (const HostMapEntry& e : numbers) {
                value(e.key);
                value(e.value);
            }
        } else {
            type(std::is_same_v<T, qint32> ? kInt32List
                     : std::is_same_v<T, qint64> ? kInt64List
                     : std::is_same_v<T, float>  ? kFloat32List
                                                 : kFloat64List);
            HostChannelCodec::writeSize(out, quint32(numbers.size()));
            // Padding comes after the size and is written for an empty list too, as
            // Reader::numbers() skips it before looking at the count. Two int32 take 9, 2, two
            // zeros and eight bytes.
            align(int(sizeof(T)));
            for (T n : numbers)
                raw(n);
        }
    }
    void write(PermissionStatus status)
    {
        // The index follows as a full value with its own type byte: 129, 4 and eight bytes, ten in
        // all.
        type(kPermissionStatus);
        write(qint64(status));
    }
    void write(AlertResult result)
    {
        type(kAlertResult);
        write(qint64(result));
    }
};

class Reader
{
public:
    explicit Reader(const QByteArray& in) : m_in(in) {}

    bool atEnd() const { return m_pos == m_in.size(); }

    HostValue value(int depth = 0)
    {
        // The outermost value has depth 0, so a value at depth 256 is still read and one at 257
        // fails.
        if (depth > kMaxDepth)
            throw FormatError("host message nested too deep");
        const quint8 t = byte();
        switch (t) {
        case kNull: return {};
        case kTrue: return true;
        case kFalse: return false;
        // Widened to qint64, so callers have one integer type to look for; encoding the value
        // again gives type 4.
        case kInt32: return qint64(raw<qint32>());
        case kInt64: return raw<qint64>();
        // The digits stay text, and encoding the result again writes an ordinary string.
        case kLargeInt:
        case kString: return QString::fromUtf8(bytes(size()));
        case kFloat64:
            align(8);
            return raw<double>();
        case kUint8List: return bytes(size());
        case kInt32List: return numbers<qint32>();
        case kInt64List: return numbers<qint64>();
        case kFloat32List: return numbers<float>();
        case kFloat64List: return numbers<double>();
        case kList: return list(depth);
        case kMap: return map(depth);
        // The first argument is the highest valid index and must grow with the enum: 4 stands for
        // five states.
        case kPermissionStatus: return enumeration<PermissionStatus>(4, depth);
        case kAlertResult: return enumeration<AlertResult>(2, depth);
        default: throw FormatError("host message has an unknown value type " + std::to_string(t));
        }
    }

private:
    void need(qint64 count) const
    {
        // Compares with the bytes left rather than adding count to m_pos, so a huge count cannot
        // overflow the sum.
        if (count < 0 || count > m_in.size() - m_pos)
            throw FormatError("host message ends early");
    }
    quint8 byte()
    {
        need(1);
        return quint8(m_in[m_pos++]);
    }
    template<typename T>
    T raw()
    {
        need(sizeof(T));
        T number;
        std::memcpy(&number, m_in.constData() + m_pos, sizeof(T));
        m_pos += sizeof(T);
        return number;
    }
    void align(int alignment)
    {
        // At position 3 with alignment 8 this gives 5; at position 8 the outer remainder turns 8
        // into 0.
        const qsizetype pad = (alignment - m_pos % alignment) % alignment;
        need(pad);
        m_pos += pad;
    }
    quint32 size()
    {
        const quint8 first = byte();
        if (first < 254)
            return first;
        // 254 and 255 are markers for a wider size, never sizes themselves.
        if (first == 254)
            return raw<quint16>();
        return raw<quint32>();
    }
    QByteArray bytes(quint32 count)
    {
        // Needed before mid(), which would quietly return fewer bytes instead of failing.
        need(count);
        const QByteArray out = m_in.mid(m_pos, count);
        m_pos += count;
        return out;
    }
    template<typename T>
    HostValue numbers()
    {
        const quint32 count = size();
        align(int(sizeof(T)));
        // Multiplied in 64 bits: 0x20000000 doubles are 2^32 bytes, which 32-bit arithmetic would
        // wrap to 0 and let through.
        need(qint64(count) * qint64(sizeof(T)));
        std::vector<T> out(count);
        // An empty vector may give a null data(), which memcpy must not receive even for zero
        // bytes.
        if (count > 0)
            std::memcpy(out.data(), m_in.constData() + m_pos, count * sizeof(T));
        m_pos += qsizetype(count * sizeof(T));
        return out;
    }
    HostValue list(int depth)
    {
        const quint32 count = size();
        // This also has to come before reserve(), so that a corrupt size fails here instead of
        // asking for memory for billions of elements.
        need(count); // every element takes at least its type byte
        HostList out;
        out.reserve(count);
        for (quint32 i = 0; i < count; ++i)
            out.push_back(value(depth + 1));
        return out;
    }
    HostValue map(int depth)
    {
        const quint32 count = size();
        // A key and a value take at least a type byte each. Entries keep their message order, and
        // repeated keys are all kept.
        need(qint64(count) * 2);
        HostMap out;
        out.reserve(count);
        for (quint32 i = 0; i < count; ++i) {
            HostValue key = value(depth + 1);
            HostValue val = value(depth + 1);
            out.push_back({std::move(key), std::move(val)});
        }
        return out;
    }
    template<typename E>
    HostValue enumeration(qint64 last, int depth)
    {
        // Read one level deeper, so a run of nested enumeration type bytes also ends at kMaxDepth.
        // A null index gives a null value.
        const HostValue index = value(depth + 1);
        if (index.isNull())
            return {};
        const qint64* i = index.get<qint64>();
        if (!i || *i < 0 || *i > last)
            throw FormatError("host message has an enumeration index out of range: " + describe(index).toStdString());
        return E(*i);
    }

    // Not a copy: the message has to outlive the Reader.
    const QByteArray& m_in;
    qsizetype m_pos = 0;
};

} // namespace

QByteArray HostChannelCodec::encode(const HostValue& value)
{
    Writer writer;
    writer.value(value);
    return writer.out;
}

HostValue HostChannelCodec::decode(const QByteArray& message)
{
    Reader reader(message);
    HostValue value = reader.value();
    // A message holds exactly one value. An empty one has already failed in byte(), since even
    // null takes a byte.
    if (!reader.atEnd())
        throw FormatError("host message has bytes after its value");
    return value;
}

void HostChannelCodec::writeSize(QByteArray& out, quint32 size)
{
    // 253 takes one byte, 254 takes three (254 and 16 bits) and 70000 takes five (255 and 32
    // bits).
    if (size < 254) {
        out.append(char(size));
    } else if (size <= 0xffff) {
        out.append(char(254));
        const quint16 s = quint16(size);
        out.append(reinterpret_cast<const char*>(&s), sizeof s);
    } else {
        out.append(char(255));
        out.append(reinterpret_cast<const char*>(&size), sizeof size);
    }
}

} // namespace pellum::corelink::host
