/*
 * Works out the card grid from plain numbers, without state: the usable width gives the columns,
 * and these give the card width and the lines.
 */
#include "features/collection/views/GalleryGrid.h"

#include <algorithm>
#include <cmath>

namespace pellum::collection {

namespace {

double finiteOrZero(double value)
{
    return std::isfinite(value) && value > 0 ? value : 0;
}

} // namespace

double GalleryGrid::usableWidth(double available, double endInset)
{
    return finiteOrZero(available - 2 * kSideMargin - endInset);
}

int GalleryGrid::columns(double usable, bool narrowShell)
{
    if (narrowShell)
        return 1;
    // One gap is added because n cards have only n - 1 gaps: 1000 gives 1012 / 312, so 3 columns,
    // and 0 gives 0, raised to 2.
    const double fit = std::floor((finiteOrZero(usable) + kGap) / (kMinCardWidth + kGap));
    // A huge width stays a count the view can draw.
    return int(std::clamp(fit, 2.0, 1000.0));
}

double GalleryGrid::cardWidth(double usable, int columns)
{
    if (columns < 1)
        return 0;
    return finiteOrZero((usable - (columns - 1) * kGap) / columns);
}

std::vector<std::vector<int>> GalleryGrid::lines(int count, int columns)
{
    std::vector<std::vector<int>> out;
    if (count <= 0 || columns < 1)
        return out;
    for (int first = 0; first < count; first += columns) {
        std::vector<int> line;
        line.reserve(std::size_t(columns));
        // Five cards in 3 columns give {0, 1, 2} and {3, 4, -1}, so every line has the same
        // length.
        for (int slot = 0; slot < columns; ++slot)
            line.push_back(first + slot < count ? first + slot : -1);
        out.push_back(std::move(line));
    }
    return out;
}

} // namespace pellum::collection
