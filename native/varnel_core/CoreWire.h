#pragma once

// The core's own reader and writer of the wire form (little-endian, i32 lengths).

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnel {

class WireError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class Writer
{
public:
    void u8(uint8_t v) { m_bytes.push_back(v); }
    void boolean(bool v) { u8(v ? 1 : 0); }
    void i32(int32_t v);
    void i64(int64_t v);
    void str(const std::string& s);
    void bytes(const std::vector<uint8_t>& b);
    void optStr(const std::optional<std::string>& s);
    void raw(const uint8_t* data, std::size_t len) { m_bytes.insert(m_bytes.end(), data, data + len); }
    std::vector<uint8_t>& data() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

class Reader
{
public:
    Reader(const uint8_t* data, std::size_t len) : m_data(data), m_len(len) {}
    explicit Reader(const std::vector<uint8_t>& v) : Reader(v.data(), v.size()) {}
    bool boolean() { return take(1)[0] != 0; }
    int32_t i32();
    int64_t i64();
    std::string str();
    std::vector<uint8_t> bytes();
    std::optional<std::string> optStr();
    std::size_t remaining() const { return m_len - m_pos; }

private:
    const uint8_t* take(std::size_t n);
    const uint8_t* m_data;
    std::size_t m_len;
    std::size_t m_pos = 0;
};

// Reply frames.
std::vector<uint8_t> valueFrame(const std::vector<uint8_t>& payload = {});
//! An error of \a kind (VC_ERROR_KIND_*, VarnelCoreAbi.h); the program acts on the kind, the
//! message is only reported.
std::vector<uint8_t> errorFrame(int32_t kind, const std::string& message);
//! An error the program only reports (VC_ERROR_KIND_OTHER).
std::vector<uint8_t> errorFrame(const std::string& message);
std::vector<uint8_t> endFrame();
std::vector<uint8_t> panicFrame(const std::string& message);
//! A value frame of one bool, one string or a list of strings.
std::vector<uint8_t> boolFrame(bool value);
std::vector<uint8_t> stringFrame(const std::string& value);
std::vector<uint8_t> stringListFrame(const std::vector<std::string>& values);

} // namespace varnel
