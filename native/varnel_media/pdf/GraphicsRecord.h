#pragma once
// What the interpreter records of a page's drawing, for the vector extractor.

#include <cstdint>

namespace varnel::pdf {

struct Colour
{
    double r = 0, g = 0, b = 0;
};

struct RecordedRect
{
    double x, y, w, h;
    Colour colour;
    uint8_t filled; //!< 1 filled, 0 stroked
};

struct PathPoint
{
    double x, y;
};

struct RecordedPath
{
    static constexpr int kMaxPoints = 1024;
    PathPoint points[kMaxPoints];
    int32_t pointCount;
    Colour colour;  //!< the stroke colour when stored by S; left as it was when stored by m
    uint8_t stroked; //!< 1 when stored by S, 0 when stored by m
};

struct RecordedLabel
{
    char text[64]; //!< at most 63 bytes, NUL-terminated
    double x, y;
};

//! \brief One page's geometry, shared by every interpreter call for that page.
//!
//! Zero-initialised; about 300 KB, so it lives on the heap.
struct GraphicsRecord
{
    static constexpr int kMaxRects = 512;
    static constexpr int kMaxPaths = 16;
    static constexpr int kMaxLabels = 64;

    RecordedRect rects[kMaxRects];
    int32_t rectCount;
    double pendingX, pendingY, pendingW, pendingH;
    uint8_t pending;
    Colour fill;
    Colour stroke;
    RecordedPath path;
    uint8_t pathOpen;
    RecordedPath paths[kMaxPaths];
    int32_t pathCount;
    RecordedLabel labels[kMaxLabels];
    int32_t labelCount;
};

//! Records the pending rectangle as filled (fill colour) or stroked (stroke colour).
void commitPendingRect(GraphicsRecord& record, bool filled);
//! Records the current subpath as a filled rectangle when its 4 or 5 points make one.
void tryPathAsRect(GraphicsRecord& record);

} // namespace varnel::pdf
