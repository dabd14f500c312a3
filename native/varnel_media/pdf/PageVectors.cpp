// The vector drawing of one page as JSON: bars, other filled shapes, polylines and labels.
#include "native/varnel_media/pdf/PdfInternal.h"

#include "native/varnel_media/pdf/FontTable.h"
#include "native/varnel_media/pdf/GraphicsRecord.h"
#include "native/varnel_media/pdf/PageText.h"
#include "native/varnel_media/pdf/PdfDocument.h"
#include "native/varnel_media/pdf/TextBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

using namespace varnel::pdf;

namespace {

constexpr size_t kVectorsCapacity = 4096;
constexpr size_t kScratchTextCapacity = 256;
constexpr size_t kMaxShapes = 100;
constexpr size_t kMaxLines = 50;
// Room kept for the brackets that close the document, so that it stays valid JSON even
// when objects had to be left out at the size limit.
constexpr size_t kClosingReserve = 512;

bool isBarCandidate(const RecordedRect& r)
{
    return r.filled && r.w >= 2 && r.h >= 2;
}

// Unlike bar candidates, stroked rectangles count here too, so outlines take part in the mean
// width without becoming bars.
bool inWidthSample(const RecordedRect& r)
{
    return r.w >= 2 && r.h >= 2;
}

// Accepts stroked paths of 2 to 50 points whose bounding box spans at least 10 units in one
// direction; a path of 9 by 9 is refused although its diagonal is longer than 10.
bool isDrawnLine(const RecordedPath& p)
{
    if (!p.stroked || p.pointCount < 2 || p.pointCount > 50)
        return false;
    double minX = p.points[0].x, maxX = minX, minY = p.points[0].y, maxY = minY;
    for (int i = 1; i < p.pointCount; ++i) {
        minX = std::min(minX, p.points[i].x);
        maxX = std::max(maxX, p.points[i].x);
        minY = std::min(minY, p.points[i].y);
        maxY = std::max(maxY, p.points[i].y);
    }
    return maxX - minX >= 10 || maxY - minY >= 10;
}

// Numbers that JSON cannot spell (NaN, infinities) are written as null.
void appendNumber(std::string& out, double value, int decimals)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // Large enough for the longest finite double, which has 309 digits before the point, plus
    // sign, point, decimal and terminator.
    char text[400];
    std::snprintf(text, sizeof text, decimals == 0 ? "%.0f" : "%.1f", value);
    out += text;
}

int colourByte(double component)
{
    // Rounds to the nearest byte: 0.5 gives 128. Values outside 0 to 1 are clamped, and the
    // negated test below turns NaN into 0 before the cast.
    const double scaled = component * 255 + 0.5;
    if (!(scaled > 0))
        return 0;
    return scaled >= 255 ? 255 : static_cast<int>(scaled);
}

void appendColour(std::string& out, const Colour& c)
{
    char text[16];
    std::snprintf(text, sizeof text, "\"#%02X%02X%02X\"", colourByte(c.r), colourByte(c.g), colourByte(c.b));
    out += text;
}

// Writes the objects of one array, each whole or not at all, with separators only between
// objects actually written.
class ArrayWriter
{
public:
    explicit ArrayWriter(TextBuffer& json) : m_json(json) {}
    void add(const std::string& object)
    {
        // The count grows only when the object went in, so the comma depends on what was really
        // written. If the second of three objects is refused and the third fits, the result is
        // still first, comma, third.
        if (m_json.appendKeeping((m_count > 0 ? "," : "") + object, kClosingReserve))
            ++m_count;
    }

private:
    TextBuffer& m_json;
    size_t m_count = 0;
};

// Holds pointers into the GraphicsRecord it was made from, which must therefore outlive it. The
// bars are a subset of the candidates.
struct Classified
{
    std::vector<const RecordedRect*> candidates;
    std::vector<const RecordedRect*> bars;
    std::vector<const RecordedPath*> lines;
};

Classified classify(const GraphicsRecord& record)
{
    Classified c;
    for (int i = 0; i < record.rectCount; ++i) {
        if (isBarCandidate(record.rects[i]))
            c.candidates.push_back(&record.rects[i]);
    }
    for (int i = 0; i < record.pathCount; ++i) {
        if (isDrawnLine(record.paths[i]))
            c.lines.push_back(&record.paths[i]);
    }
    // A single rectangle has nothing to be compared with, so there are no bars; candidates and
    // lines are already filled in.
    if (record.rectCount < 2)
        return c;
    double widthSum = 0;
    int sampleCount = 0;
    for (int i = 0; i < record.rectCount; ++i) {
        if (inWidthSample(record.rects[i])) {
            widthSum += record.rects[i].w;
            ++sampleCount;
        }
    }
    if (sampleCount < 2)
        return c;
    const double mean = widthSum / sampleCount;
    for (const RecordedRect* r : c.candidates) {
        // A bar's width lies within 20 percent of the mean. Widths 10, 10 and 13 have mean 11 and
        // tolerance 2.2, so all three pass. Widths 10, 10 and 40 have mean 20 and tolerance 4, so
        // none does and the page is reported as plain shapes.
        if (c.bars.size() < kMaxShapes && std::fabs(r->w - mean) <= 0.2 * mean)
            c.bars.push_back(r);
    }
    return c;
}

// Fills the shapes array its caller has opened, closes it and adds the baseline. Bar mode needs a
// non-empty bar list, because the baseline is divided by its size.
void writeShapes(TextBuffer& json, const Classified& c, bool barChart)
{
    ArrayWriter shapes(json);
    if (barChart) {
        double top = 0;
        double baseline = 0;
        for (const RecordedRect* r : c.bars) {
            top = std::max(top, r->h);
            baseline += r->y + r->h;
        }
        if (!(top > 0))
            top = 1.0;
        for (const RecordedRect* r : c.bars) {
            std::string o = "{\"kind\":\"bar\",\"x\":";
            appendNumber(o, r->x, 0);
            o += ",\"w\":";
            appendNumber(o, r->w, 0);
            o += ",\"value\":";
            // Heights are given as a percentage of the tallest bar: 50 and 200 become 25.0 and
            // 100.0.
            appendNumber(o, r->h / top * 100, 1);
            o += ",\"color\":";
            appendColour(o, r->colour);
            shapes.add(o + "}");
        }
        std::string tail = "],\"baseline\":";
        appendNumber(tail, baseline / static_cast<double>(c.bars.size()), 0);
        // Appended without the reserve that the objects must respect, since closing text like this
        // is what the reserve is kept for.
        json.append(tail);
        return;
    }
    for (size_t i = 0; i < c.candidates.size() && i < kMaxShapes; ++i) {
        const RecordedRect* r = c.candidates[i];
        std::string o = "{\"kind\":\"rect\",\"x\":";
        appendNumber(o, r->x, 0);
        o += ",\"y\":";
        appendNumber(o, r->y, 0);
        o += ",\"w\":";
        appendNumber(o, r->w, 0);
        o += ",\"h\":";
        appendNumber(o, r->h, 0);
        o += ",\"color\":";
        appendColour(o, r->colour);
        shapes.add(o + "}");
    }
    json.append("],\"baseline\":null");
}

// Continues the object after the baseline and ends the document, so it has to run last.
void writeLabelsAndLines(TextBuffer& json, const GraphicsRecord& record, const Classified& c)
{
    json.append(",\"labels\":[");
    ArrayWriter labels(json);
    for (int i = 0; i < record.labelCount; ++i) {
        const RecordedLabel& label = record.labels[i];
        std::string o = "{\"text\":\"";
        // Labels hold what the page showed, raw bytes and cut sequences included.
        appendJsonEscaped(o, validUtf8(label.text));
        o += "\",\"x\":";
        appendNumber(o, label.x, 0);
        o += ",\"y\":";
        appendNumber(o, label.y, 0);
        labels.add(o + "}");
    }
    json.append("],\"lines\":[");
    ArrayWriter lines(json);
    for (size_t i = 0; i < c.lines.size() && i < kMaxLines; ++i) {
        const RecordedPath& path = *c.lines[i];
        std::string o = "{\"color\":";
        appendColour(o, path.colour);
        o += ",\"pts\":[";
        for (int k = 0; k < path.pointCount; ++k) {
            o += k > 0 ? ",[" : "[";
            appendNumber(o, path.points[k].x, 0);
            o += ',';
            appendNumber(o, path.points[k].y, 0);
            o += ']';
        }
        // A polyline is built in full before it is offered, so one that does not fit is dropped
        // whole instead of losing points.
        lines.add(o + "]}");
    }
    json.append("]}");
}

char* vectorsOf(QPDFObjectHandle page)
{
    CallBudget budget;
    auto fonts = std::make_unique<FontTable>();
    loadFontTable(page, *fonts, budget);
    std::unique_ptr<GraphicsRecord> record(new (std::nothrow) GraphicsRecord());
    // Here the record is the whole result, so unlike text extraction nothing can be done without
    // it.
    if (!record)
        return nullptr;
    for (QPDFObjectHandle& stream : pageContentStreams(page)) {
        // The interpreter needs somewhere to put text, but this export throws it away; labels
        // reach the output through the record.
        TextBuffer scratch(kScratchTextCapacity);
        if (scratch.ok())
            interpretStream(stream, budget, scratch, *fonts, record.get());
    }
    fonts.reset();

    const Classified c = classify(*record);
    // One label is enough to go on. Without labels it takes two filled rectangles or eight lines,
    // so a page with one rectangle and seven lines gives null.
    if (c.candidates.size() < 2 && c.lines.size() < 8 && record->labelCount == 0)
        return nullptr;
    TextBuffer json(kVectorsCapacity);
    if (!json.ok())
        return nullptr;
    const bool barChart = c.bars.size() >= 2;
    // "lines" is also the type of a page that passed on its labels alone.
    const char* type = barChart ? "bar_chart" : c.candidates.size() >= 2 ? "shapes" : "lines";
    json.append(std::string("{\"type\":\"") + type + "\",\"shapes\":[");
    // The order of these calls is the order of the JSON text: each one starts inside what the
    // previous one left open.
    writeShapes(json, c, barChart);
    writeLabelsAndLines(json, *record, c);
    return json.release();
}

} // namespace

extern "C" char* pdf_extract_page_vectors_internal(const char* path, int page_index, const char* password)
{
    if (!path || page_index < 0)
        return nullptr;
    try {
        auto document = openDocument(path, password);
        const auto page = pageAt(*document, page_index);
        // A page index past the end and a page with too little drawing both come back as null, as
        // do errors caught below.
        return page ? vectorsOf(*page) : nullptr;
    } catch (...) {
        return nullptr;
    }
}
