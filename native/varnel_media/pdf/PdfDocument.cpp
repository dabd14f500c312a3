/*
 * Opens PDF files through qpdf and pulls out pages, streams and font tables while holding stream
 * reads to a shared CallBudget. Stream bytes flow from qpdf into a BoundedSink, which aborts the
 * read at its limit; readStream then charges the budget and decides whether the bytes can be used.
 * loadFontTable builds on this: it walks the page's Font resources, reads glyph widths straight
 * from the objects and takes each ToUnicode map through readStream. Failed stream reads and
 * malformed width data yield nothing or a partial table, while a failed open throws.
 */
#include "native/varnel_media/pdf/PdfDocument.h"

#include "native/varnel_media/pdf/FontTable.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFLogger.hh>

#include <algorithm>
#include <stdexcept>

namespace varnel::pdf {
namespace {

// Thrown by BoundedSink to break out of qpdf's pipeline in the middle of a stream; readStream
// turns it into an empty result.
struct OverLimit : std::runtime_error
{
    OverLimit() : std::runtime_error("stream over the read limit") {}
};

// Collects stream bytes and stops the read as soon as they pass the limit.
class BoundedSink : public Pipeline
{
public:
    // There is no next pipeline: the bytes end here.
    explicit BoundedSink(size_t limit) : Pipeline("bounded sink", nullptr), m_limit(limit) {}

    void write(unsigned char const* data, size_t len) override
    {
        // m_bytes never exceeds m_limit, so the subtraction cannot wrap, whereas adding len to the
        // size could. A chunk is taken whole or not at all: with a limit of 10 and 8 bytes held, a
        // chunk of 3 is refused and the 8 stay. m_over keeps the refusal known even if the
        // exception is swallowed on its way up.
        if (m_over || len > m_limit - m_bytes.size()) {
            m_over = true;
            throw OverLimit();
        }
        m_bytes.append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override {}

    bool over() const { return m_over; }
    std::string take() { return std::move(m_bytes); }

private:
    size_t m_limit;
    std::string m_bytes;
    bool m_over = false;
};

// An empty filter array counts as no filter, so raw bytes of such a stream are already its decoded
// data.
bool hasFilters(QPDFObjectHandle stream)
{
    QPDFObjectHandle filter = stream.getDict().getKey("/Filter");
    return filter.isName() || (filter.isArray() && filter.getArrayNItems() > 0);
}

// A logger of its own is created, so discarding output here does not silence qpdf's shared default
// logger.
std::shared_ptr<QPDFLogger> silentLogger()
{
    auto logger = QPDFLogger::create();
    logger->setInfo(logger->discard());
    logger->setWarn(logger->discard());
    logger->setError(logger->discard());
    return logger;
}

} // namespace

bool CallBudget::takeWrite(size_t n)
{
    if (n > m_writtenLeft)
        return false;
    m_writtenLeft -= n;
    return true;
}

std::unique_ptr<QPDF> openDocument(const char* path, const char* password, OpenMode mode)
{
    auto document = std::make_unique<QPDF>();
    document->setLogger(silentLogger());
    // These settings must come before processFile, which parses the file and would otherwise warn
    // or attempt recovery under the defaults.
    document->setSuppressWarnings(true);
    document->setAttemptRecovery(mode == OpenMode::Repair);
    document->processFile(path, password);
    return document;
}

std::optional<QPDFObjectHandle> pageAt(QPDF& document, int index)
{
    const std::vector<QPDFObjectHandle>& pages = document.getAllPages();
    // The negative check comes first because the cast would turn -1 into a huge index.
    if (index < 0 || static_cast<size_t>(index) >= pages.size())
        return std::nullopt;
    return pages[static_cast<size_t>(index)];
}

std::optional<std::string> readStream(QPDFObjectHandle stream, StreamRead mode, CallBudget& budget, size_t limit)
{
    if (!stream.isStream())
        return std::nullopt;
    // The smallest of the caller's limit, the 128 MiB stream cap and the remaining allowance wins.
    // After four full 128 MiB reads the 512 MiB allowance is gone, and only empty streams still
    // fit.
    BoundedSink sink(std::min(limit, budget.readLimit()));
    bool filtered = false;
    bool ok = false;
    try {
        ok = stream.pipeStreamData(&sink, &filtered, 0, mode == StreamRead::Raw ? qpdf_dl_none : qpdf_dl_generalized,
                                   true, false);
    } catch (...) {
        // Any exception, OverLimit included, means an unreadable stream to the caller, not an
        // error that ends the export.
        ok = false;
    }
    std::string bytes = sink.take();
    // Charged before the result is judged, so failed and cut-off reads use up the allowance too.
    budget.spendRead(bytes.size());
    // A decoded read of a stream whose filters qpdf cannot undo hands over the raw bytes
    // with filtering not attempted; those are not the decoded data.
    if (!ok || sink.over() || (mode == StreamRead::Decoded && !filtered && hasFilters(stream)))
        return std::nullopt;
    return bytes;
}

// A null handle is accepted as `dict`, so calls can be nested without checks in between, as
// loadFontTable does.
QPDFObjectHandle dictionaryEntry(QPDFObjectHandle dict, const char* key)
{
    if (!dict.isDictionary())
        return QPDFObjectHandle::newNull();
    QPDFObjectHandle entry = dict.getKey(key);
    return entry.isDictionary() ? entry : QPDFObjectHandle::newNull();
}

bool hasName(QPDFObjectHandle dict, const char* key, const char* name)
{
    return dict.isDictionary() && dict.getKey(key).isNameAndEquals(name);
}

std::vector<QPDFObjectHandle> pageContentStreams(QPDFObjectHandle page)
{
    std::vector<QPDFObjectHandle> streams;
    QPDFObjectHandle contents = page.getKey("/Contents");
    if (contents.isStream()) {
        streams.push_back(contents);
    } else if (contents.isArray()) {
        // Array items are passed on without a type check; readStream answers nothing for one that
        // is not a stream.
        for (int i = 0; i < contents.getArrayNItems(); ++i)
            streams.push_back(contents.getArrayItem(i));
    }
    return streams;
}

namespace {

// Entries of a W array: "c [w1 w2 ...]" or "c_first c_last w".
void readCompositeWidths(QPDFObjectHandle w, GlyphWidths& widths)
{
    const int n = w.getArrayNItems();
    // Each entry takes two or three items. [10 [500 600] 20 22 700] sets 10 to 500, 11 to 600 and
    // 20 through 22 to 700, with i going 0, 2, 5. A malformed entry ends the walk, but widths
    // already set stay.
    for (int i = 0; i + 1 < n;) {
        QPDFObjectHandle first = w.getArrayItem(i);
        QPDFObjectHandle next = w.getArrayItem(i + 1);
        if (!first.isNumber())
            return;
        const double start = first.getNumericValue();
        // Written as a negation so that NaN is refused too, before the cast to an integer.
        if (!(start >= 0 && start <= 0xFFFF))
            return;
        auto code = static_cast<uint32_t>(start);
        if (next.isArray()) {
            // A non-numeric item is skipped but still uses up its code, which keeps later widths
            // aligned.
            for (int k = 0; k < next.getArrayNItems() && code <= 0xFFFF; ++k, ++code) {
                if (next.getArrayItem(k).isNumber())
                    widths.set(code, next.getArrayItem(k).getNumericValue());
            }
            i += 2;
        } else if (i + 2 < n && next.isNumber() && w.getArrayItem(i + 2).isNumber()) {
            // The clamp bounds the loop below to the two-byte code range, however large the number
            // in the file. A last code below the first sets nothing.
            const double last = std::min(next.getNumericValue(), 65535.0);
            const double value = w.getArrayItem(i + 2).getNumericValue();
            for (; code <= last; ++code)
                widths.set(code, value);
            i += 3;
        } else {
            return;
        }
    }
}

void readWidths(QPDFObjectHandle font, GlyphWidths& widths)
{
    if (hasName(font, "/Subtype", "/Type0")) {
        widths.codeBytes = 2;
        QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
        QPDFObjectHandle cid = descendants.isArray() && descendants.getArrayNItems() > 0
            ? descendants.getArrayItem(0)
            : QPDFObjectHandle::newNull();
        if (!cid.isDictionary())
            return;
        QPDFObjectHandle dw = cid.getKey("/DW");
        // 1000 is the default width the PDF format gives when DW is absent.
        widths.setDefault(dw.isNumber() ? dw.getNumericValue() : 1000.0);
        if (QPDFObjectHandle w = cid.getKey("/W"); w.isArray())
            readCompositeWidths(w, widths);
    } else {
        QPDFObjectHandle firstChar = font.getKey("/FirstChar");
        QPDFObjectHandle list = font.getKey("/Widths");
        if (!firstChar.isNumber() || !list.isArray())
            return;
        const double first = firstChar.getNumericValue();
        if (!(first >= 0 && first <= 255))
            return;
        // Codes of these fonts are one byte: with a FirstChar of 250 and ten widths, only the
        // first six are used, for 250 through 255.
        for (int i = 0; i < list.getArrayNItems() && first + i <= 255; ++i) {
            if (list.getArrayItem(i).isNumber())
                widths.set(static_cast<uint32_t>(first) + static_cast<uint32_t>(i), list.getArrayItem(i).getNumericValue());
        }
    }
    widths.seal();
}

} // namespace

void loadFontTable(QPDFObjectHandle page, FontTable& fonts, CallBudget& budget)
{
    QPDFObjectHandle fontDict = dictionaryEntry(dictionaryEntry(page, "/Resources"), "/Font");
    if (!fontDict.isDictionary())
        return;
    // getKeys is ordered by key bytes: the same order as a sorted dictionary.
    for (const std::string& key : fontDict.getKeys()) {
        if (fonts.size() >= FontTable::kMaxFonts)
            break;
        QPDFObjectHandle font = fontDict.getKey(key);
        if (!font.isDictionary())
            continue;
        // qpdf keys keep their slash, so "/F1" is added as "F1".
        FontEntry* entry = fonts.add(std::string_view(key).substr(1));
        if (!entry)
            continue;
        readWidths(font, entry->widths);
        QPDFObjectHandle toUnicode = font.getKey("/ToUnicode");
        if (!toUnicode.isStream())
            continue;
        // All fonts draw on the same budget, so a large map can leave later ones unread. A font
        // whose map is missing or unreadable still keeps its widths.
        if (auto bytes = readStream(toUnicode, StreamRead::Decoded, budget))
            entry->map.parseToUnicode(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
    }
}

} // namespace varnel::pdf
