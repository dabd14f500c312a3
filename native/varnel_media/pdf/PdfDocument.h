#pragma once
// Opening documents and reading their objects and streams through qpdf, within the limits
// one call may use.

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnel::pdf {

class FontTable;

//! \brief What one export may read and write at most.
//!
//! PDF files come from chats; a small deflated stream can unpack to gigabytes. Every stream
//! read (raw or decoded, inflated images included) is held to kMaxStreamBytes and to what
//! is left of the call's read allowance; image files are held to the call's write allowance.
class CallBudget
{
public:
    static constexpr size_t kMaxStreamBytes = size_t{128} << 20;
    static constexpr size_t kMaxReadBytes = size_t{512} << 20;
    static constexpr size_t kMaxWrittenBytes = size_t{512} << 20;

    //! The most one more stream read may yield.
    size_t readLimit() const { return m_readLeft < kMaxStreamBytes ? m_readLeft : kMaxStreamBytes; }
    void spendRead(size_t n) { m_readLeft -= n < m_readLeft ? n : m_readLeft; }
    //! Takes `n` bytes of the write allowance; false (and nothing taken) when they do not fit.
    bool takeWrite(size_t n);

private:
    size_t m_readLeft = kMaxReadBytes;
    size_t m_writtenLeft = kMaxWrittenBytes;
};

enum class OpenMode {
    Repair, //!< damaged files are repaired where qpdf can
    Strict, //!< no repair: the first damage fails the open
};

//! Opens a document with the caller's password (or none), silently: warnings and repairs go
//! to a logger that discards them. Throws on failure.
std::unique_ptr<QPDF> openDocument(const char* path, const char* password, OpenMode mode = OpenMode::Repair);

//! The page of `index` (from 0), or nothing when there is no such page.
std::optional<QPDFObjectHandle> pageAt(QPDF& document, int index);

enum class StreamRead { Raw, Decoded };

//! The stream's bytes: raw (decrypted, filters left alone) or decoded (the general filters:
//! Flate, LZW, ASCII85, ASCIIHex). Nothing when the stream cannot be read or decoded, or
//! when its bytes would pass the budget, which is charged with what was read.
//! `limit` narrows the read further.
std::optional<std::string> readStream(QPDFObjectHandle stream, StreamRead mode, CallBudget& budget,
                                      size_t limit = CallBudget::kMaxStreamBytes);

//! The entry `key` of `dict` when it is a dictionary (in place or through a reference),
//! else a null handle.
QPDFObjectHandle dictionaryEntry(QPDFObjectHandle dict, const char* key);
//! True when `dict` has `key` naming `name` (both with their slash).
bool hasName(QPDFObjectHandle dict, const char* key, const char* name);
//! The page's content streams in order (its Contents as one stream or an array).
std::vector<QPDFObjectHandle> pageContentStreams(QPDFObjectHandle page);
//! The page's own Font resources, each with its ToUnicode map.
void loadFontTable(QPDFObjectHandle page, FontTable& fonts, CallBudget& budget);

} // namespace varnel::pdf
