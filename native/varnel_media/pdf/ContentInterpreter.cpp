#include "native/varnel_media/pdf/ContentInterpreter.h"

#include "native/varnel_media/pdf/ContentTokenizer.h"
#include "native/varnel_media/pdf/FontTable.h"
#include "native/varnel_media/pdf/GraphicsRecord.h"
#include "native/varnel_media/pdf/TextBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

namespace varnel::pdf {
namespace {

constexpr double kUnset = -1.0;
constexpr size_t kMaxPieces = 64;
constexpr size_t kSlotCount = 8;
constexpr size_t kMaxHexBytes = 1024;
constexpr size_t kLiteralPieceStop = 250;
constexpr size_t kHexPieceStop = 252;
constexpr size_t kMaxLabelText = 255;

bool isUnset(double v)
{
    return v == kUnset;
}

bool isAsciiLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

double asciiWidthFactor(unsigned char c)
{
    if (c == '\t' || c == ' ' || c == 'f' || c == 'i' || c == 'l' || c == 't')
        return 0.25;
    if (c == 'm' || c == 'w')
        return 0.7;
    if (c >= 'a' && c <= 'z')
        return 0.45;
    if (c == 'M' || c == 'W')
        return 0.75;
    if (c >= 'A' && c <= 'Z')
        return 0.55;
    if (c == '1')
        return 0.3;
    if (c >= '0' && c <= '9')
        return 0.5;
    return 0.4;
}

// Estimated advance of a piece in text-space units of a font of size 1.
double estimateWidth(std::string_view piece)
{
    double width = 0;
    for (size_t i = 0; i < piece.size();) {
        const auto c = static_cast<unsigned char>(piece[i]);
        if (c < 0x80) {
            width += asciiWidthFactor(c);
            ++i;
            continue;
        }
        size_t length = 1;
        if (c >= 0xC0 && c <= 0xDF)
            length = 2;
        else if (c >= 0xE0 && c <= 0xEF)
            length = 3;
        else if (c >= 0xF0 && c <= 0xF7)
            length = 4;
        width += 0.5;
        if (i + length > piece.size())
            break;
        i += length;
    }
    return width;
}

struct Piece
{
    char bytes[ContentTokenizer::kTokenSize];
    size_t length;
    double width; //!< advance in units of the font size from the font's widths; NaN if unknown
};

constexpr double kUnknownWidth = std::numeric_limits<double>::quiet_NaN();

// The advance of `n` bytes of codes under `font`'s widths, or NaN when the font does not
// give a width for every code.
double fontWidth(const FontEntry* font, const unsigned char* bytes, size_t n)
{
    if (!font || !font->widths.known())
        return kUnknownWidth;
    const size_t step = static_cast<size_t>(font->widths.codeBytes);
    double sum = 0;
    for (size_t i = 0; i + step <= n; i += step) {
        const uint16_t code = step == 2 ? static_cast<uint16_t>(bytes[i] << 8 | bytes[i + 1]) : bytes[i];
        const auto w = font->widths.width(code);
        if (!w)
            return kUnknownWidth;
        sum += *w / 1000.0;
    }
    return sum;
}

class Interpreter
{
public:
    Interpreter(TextBuffer& text, const FontTable& fonts, GraphicsRecord* record)
        : m_text(text), m_fonts(fonts), m_record(record)
    {
        for (auto& slot : m_slots)
            slot[0] = '\0';
    }

    void run(const unsigned char* data, size_t size)
    {
        ContentTokenizer tokens(data, size);
        char token[ContentTokenizer::kTokenSize];
        while (tokens.next(token)) {
            handle(token);
            m_head = (m_head + kSlotCount - 1) % kSlotCount;
            std::strcpy(m_slots[m_head], token);
        }
    }

private:
    const char* slot(size_t i) const { return m_slots[(m_head + i) % kSlotCount]; }
    double number(size_t i) const { return parsePdfNumber(slot(i)); }

    void handle(const char* token);
    bool handleText(const char* token);
    void handleGraphics(const char* token);

    void lineBreak()
    {
        if (!m_text.empty() && m_text.lastByte() != '\n')
            m_text.appendChar('\n');
    }
    void spaceRule(double gap);
    void separateTm(double x, double y);
    void separateTd(double tx, double ty);
    void showPieces();
    void clearPieces() { m_pieceCount = 0; }
    Piece* newPiece()
    {
        if (m_pieceCount >= kMaxPieces)
            return nullptr;
        Piece* piece = &m_pieces[m_pieceCount++];
        piece->length = 0;
        piece->width = kUnknownWidth;
        return piece;
    }
    void decodeLiteral(const char* content);
    void decodeHex(const char* digits);
    static void appendCode(Piece& piece, uint32_t code);

    TextBuffer& m_text;
    const FontTable& m_fonts;
    GraphicsRecord* m_record;

    char m_slots[kSlotCount][ContentTokenizer::kTokenSize];
    size_t m_head = 0;

    double m_fontSize = 10.0;
    const FontEntry* m_font = nullptr;
    double m_hScale = 1.0;
    double m_vScale = 1.0;
    double m_originX = 0, m_originY = 0;
    double m_anchorX = kUnset, m_anchorY = kUnset;
    double m_endX = kUnset;
    Piece m_pieces[kMaxPieces];
    size_t m_pieceCount = 0;
    bool m_inArray = false;
};

void Interpreter::handle(const char* token)
{
    if (handleText(token))
        return;
    if (m_record)
        handleGraphics(token);
}

bool Interpreter::handleText(const char* token)
{
    const std::string_view op(token);
    if (op == "Tf") {
        m_fontSize = number(0);
        if (slot(1)[0] == '/')
            m_font = m_fonts.find(slot(1) + 1);
    } else if (token[0] == '(') {
        decodeLiteral(token + 1);
    } else if (token[0] == '<') {
        decodeHex(token + 1);
    } else if (op == "[") {
        m_inArray = true;
    } else if (op == "]") {
        m_inArray = false;
    } else if (m_inArray && (token[0] == '-' || (token[0] >= '0' && token[0] <= '9'))) {
        if (parsePdfNumber(token) <= -100.0) {
            if (Piece* piece = newPiece()) {
                piece->bytes[0] = ' ';
                piece->length = 1;
            }
        }
    } else if (op == "Tj" || op == "TJ") {
        showPieces();
        clearPieces();
    } else if (op == "BT") {
        m_originX = m_originY = 0;
        m_anchorX = m_anchorY = 0;
        m_endX = 0;
        clearPieces();
    } else if (op == "T*" || op == "'" || op == "\"") {
        lineBreak();
        m_anchorX = m_anchorY = m_endX = kUnset;
        if (op != "T*")
            showPieces();
        clearPieces();
    } else if (op == "Tm") {
        const double a = std::fabs(number(5));
        const double d = std::fabs(number(2));
        m_hScale = a < 0.001 ? 1.0 : a;
        m_vScale = d < 0.001 ? 1.0 : d;
        const double e = number(1);
        const double f = number(0);
        separateTm(e, f);
        m_originX = m_anchorX = m_endX = e;
        m_originY = m_anchorY = f;
        clearPieces();
    } else if (op == "Td" || op == "TD") {
        const double tx = number(1);
        const double ty = number(0);
        const double x = m_originX + tx * m_hScale;
        const double y = m_originY + ty * m_vScale;
        separateTd(tx, ty);
        m_originX = m_anchorX = m_endX = x;
        m_originY = m_anchorY = y;
        clearPieces();
    } else {
        return false;
    }
    return true;
}

void Interpreter::handleGraphics(const char* token)
{
    GraphicsRecord& r = *m_record;
    const std::string_view op(token);
    RecordedPath& path = r.path;
    auto closePath = [&] {
        r.pathOpen = 0;
        path.pointCount = 0;
    };
    auto storePath = [&](const Colour& colour, uint8_t stroked) {
        if (r.pathOpen && path.pointCount >= 2 && r.pathCount < GraphicsRecord::kMaxPaths) {
            RecordedPath& stored = r.paths[r.pathCount++];
            std::copy_n(path.points, path.pointCount, stored.points);
            stored.pointCount = path.pointCount;
            stored.colour = colour;
            stored.stroked = stroked;
        }
    };
    if (op == "rg") {
        r.fill = {number(2), number(1), number(0)};
    } else if (op == "RG") {
        r.stroke = {number(2), number(1), number(0)};
    } else if (op == "g") {
        r.fill = {number(0), number(0), number(0)};
    } else if (op == "G") {
        r.stroke = {number(0), number(0), number(0)};
    } else if (op == "re") {
        r.pendingX = number(3);
        r.pendingY = number(2);
        r.pendingW = number(1);
        r.pendingH = number(0);
        r.pending = 1;
    } else if (op == "m") {
        tryPathAsRect(r);
        storePath(path.colour, 0);
        r.pathOpen = 1;
        path.points[0] = {number(1), number(0)};
        path.pointCount = 1;
    } else if (op == "l" || op == "c" || op == "v" || op == "y") {
        if (r.pathOpen && path.pointCount < RecordedPath::kMaxPoints)
            path.points[path.pointCount++] = {number(1), number(0)};
    } else if (op == "h") {
        if (r.pathOpen && path.pointCount >= 1 && path.pointCount < RecordedPath::kMaxPoints) {
            path.points[path.pointCount] = path.points[0];
            ++path.pointCount;
        }
    } else if (op == "S") {
        commitPendingRect(r, false);
        storePath(r.stroke, 1);
        closePath();
    } else if (op == "f" || op == "F" || op == "f*" || op == "b" || op == "B" || op == "b*" || op == "B*") {
        commitPendingRect(r, true);
        tryPathAsRect(r);
        closePath();
    } else if (op == "n") {
        closePath();
        r.pending = 0;
    }
}

void Interpreter::spaceRule(double gap)
{
    const double size = m_fontSize * m_hScale;
    const unsigned char last = m_text.lastByte();
    if (isAsciiLetter(last)) {
        if (gap >= std::max(4.0, 0.35 * size))
            m_text.appendChar(' ');
    } else if (gap >= std::max(2.0, 0.18 * size) && !m_text.empty() && last != '\n' && last != ' ') {
        m_text.appendChar(' ');
    }
}

void Interpreter::separateTm(double x, double y)
{
    if (isUnset(m_anchorY))
        return;
    const double dy = std::fabs(m_anchorY - y);
    if (dy > 1.0) {
        lineBreak();
        return;
    }
    if (dy == 1.0 || isUnset(m_anchorX) || isUnset(m_endX))
        return;
    spaceRule(x - m_endX);
}

void Interpreter::separateTd(double tx, double ty)
{
    if (std::fabs(ty) > 1.0) {
        lineBreak();
        return;
    }
    if (isUnset(m_anchorX) || isUnset(m_endX))
        return;
    spaceRule(m_anchorX + tx * m_hScale - m_endX);
}

void Interpreter::showPieces()
{
    if (m_pieceCount == 0)
        return;
    char label[kMaxLabelText + 1];
    size_t labelLength = 0;
    for (size_t i = 0; i < m_pieceCount; ++i) {
        const Piece& piece = m_pieces[i];
        if (piece.length == 0)
            continue;
        const std::string_view bytes(piece.bytes, piece.length);
        if (bytes[0] != ' ' || (!m_text.empty() && m_text.lastByte() != '\n' && m_text.lastByte() != ' '))
            m_text.append(bytes);
        const double width = std::isnan(piece.width) ? estimateWidth(bytes) : piece.width;
        if (!isUnset(m_endX))
            m_endX += width * m_fontSize * m_hScale;
        if (labelLength + piece.length < kMaxLabelText) {
            std::memcpy(label + labelLength, piece.bytes, piece.length);
            labelLength += piece.length;
        }
    }
    if (m_record && labelLength > 0 && !isUnset(m_anchorX) && !isUnset(m_anchorY)
        && m_record->labelCount < GraphicsRecord::kMaxLabels) {
        RecordedLabel& recorded = m_record->labels[m_record->labelCount++];
        const size_t n = std::min(labelLength, sizeof recorded.text - 1);
        std::memcpy(recorded.text, label, n);
        recorded.text[n] = '\0';
        recorded.x = m_anchorX;
        recorded.y = m_anchorY;
    }
}

void Interpreter::appendCode(Piece& piece, uint32_t code)
{
    // A zero byte would end the C string the caller receives, so U+0000 is left out.
    if (code == 0)
        return;
    piece.length += encodeUtf8(code, piece.bytes + piece.length);
}

void Interpreter::decodeLiteral(const char* content)
{
    Piece* piece = newPiece();
    if (!piece)
        return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(content);
    const size_t n = std::strlen(content);
    piece->width = fontWidth(m_font, bytes, n);
    if (!m_font || m_font->map.empty()) {
        std::memcpy(piece->bytes, content, n);
        piece->length = n;
        return;
    }
    for (size_t i = 0; i < n && piece->length < kLiteralPieceStop; ++i)
        appendCode(*piece, m_font->map.lookup(bytes[i]).value_or(bytes[i]));
}

void Interpreter::decodeHex(const char* digits)
{
    unsigned char bytes[kMaxHexBytes];
    size_t n = 0;
    for (const char* p = digits; *p && n < kMaxHexBytes;) {
        while (*p && isPdfWhiteSpace(static_cast<unsigned char>(*p)))
            ++p;
        if (!*p)
            break;
        const int high = hexDigitValue(static_cast<unsigned char>(*p++));
        int low = 0;
        if (*p)
            low = hexDigitValue(static_cast<unsigned char>(*p++));
        if (high >= 0 && low >= 0)
            bytes[n++] = static_cast<unsigned char>(high << 4 | low);
    }
    if (n == 0)
        return;
    if (m_font && !m_font->map.empty()) {
        Piece* piece = newPiece();
        if (!piece)
            return;
        piece->width = fontWidth(m_font, bytes, n);
        const bool twoByte = n % 2 == 0;
        for (size_t i = 0; i < n && piece->length < kHexPieceStop; i += twoByte ? 2 : 1) {
            const uint16_t code = twoByte ? static_cast<uint16_t>(bytes[i] << 8 | bytes[i + 1]) : bytes[i];
            uint32_t value = m_font->map.lookup(code).value_or(code);
            if (value == 13)
                value = 10;
            appendCode(*piece, value);
        }
        return;
    }
    size_t start = 0;
    bool utf16 = false;
    if (n >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        start = 2;
        utf16 = true;
        if (n < 4)
            return;
    } else if (n >= 4 && bytes[0] == 0 && bytes[2] == 0) {
        utf16 = true;
    }
    Piece* piece = newPiece();
    if (!piece)
        return;
    piece->width = fontWidth(m_font, bytes, n);
    if (!utf16) {
        for (size_t i = 0; i < n && piece->length < kHexPieceStop; ++i)
            appendCode(*piece, bytes[i]);
        return;
    }
    for (size_t i = start; i + 1 < n && piece->length < kHexPieceStop; i += 2) {
        uint32_t unit = static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
        // Surrogate pairs are joined so that the text stays valid UTF-8; a lone half has no
        // character and becomes U+FFFD.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < n) {
            const uint32_t low = static_cast<uint32_t>(bytes[i + 2] << 8 | bytes[i + 3]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF)
            unit = 0xFFFD;
        appendCode(*piece, unit);
    }
}

} // namespace

void commitPendingRect(GraphicsRecord& record, bool filled)
{
    if (!record.pending || record.rectCount >= GraphicsRecord::kMaxRects)
        return;
    RecordedRect& rect = record.rects[record.rectCount++];
    rect = {record.pendingX, record.pendingY, record.pendingW, record.pendingH, filled ? record.fill : record.stroke,
            static_cast<uint8_t>(filled ? 1 : 0)};
    record.pending = 0;
}

void tryPathAsRect(GraphicsRecord& record)
{
    const RecordedPath& path = record.path;
    if (!record.pathOpen || path.pointCount < 4 || path.pointCount > 5)
        return;
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (int i = 0; i < path.pointCount; ++i) {
        minX = std::min(minX, path.points[i].x);
        maxX = std::max(maxX, path.points[i].x);
        minY = std::min(minY, path.points[i].y);
        maxY = std::max(maxY, path.points[i].y);
    }
    const double w = maxX - minX;
    const double h = maxY - minY;
    if (!(w >= 0.5) || !(h >= 0.5))
        return;
    for (int i = 0; i < path.pointCount; ++i) {
        const PathPoint& p = path.points[i];
        const bool onX = std::fabs(p.x - minX) < 0.5 || std::fabs(p.x - maxX) < 0.5;
        const bool onY = std::fabs(p.y - minY) < 0.5 || std::fabs(p.y - maxY) < 0.5;
        if (!onX || !onY)
            return;
    }
    if (record.rectCount < GraphicsRecord::kMaxRects)
        record.rects[record.rectCount++] = {minX, minY, w, h, record.fill, 1};
}

void interpretContentStream(const unsigned char* data, size_t size, TextBuffer& text, const FontTable& fonts,
                            GraphicsRecord* record)
{
    // About 33 KB of fixed working tables: kept off the caller's stack.
    auto interpreter = std::make_unique<Interpreter>(text, fonts, record);
    interpreter->run(data, size);
}

double parsePdfNumber(const char* text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    double sign = 1.0;
    if (*p == '+' || *p == '-') {
        if (*p == '-')
            sign = -1.0;
        ++p;
    }
    double value = 0;
    while (*p >= '0' && *p <= '9')
        value = value * 10 + (*p++ - '0');
    if ((*p == '.' || *p == ',') && p[1] >= '0' && p[1] <= '9') {
        ++p;
        double factor = 0.1;
        while (*p >= '0' && *p <= '9') {
            value += (*p++ - '0') * factor;
            factor *= 0.1;
        }
    }
    return sign * value;
}

} // namespace varnel::pdf
