#pragma once

#include <vector>

namespace pellum::collection {

//! \brief The arithmetic of the gallery's card grid and of its loading placeholder: the
//! width left for cards, the number of columns, the card width and the lines of cards.
//!
//! Columns are as many as fit at kMinCardWidth or more with kGap between them, never fewer
//! than two, and one on the narrow shell. A width that is negative or not a number counts
//! as 0, so a view that has not been laid out yet gets two empty columns, never a crash.
class GalleryGrid
{
public:
    static constexpr double kMinCardWidth = 300;
    //! Between the cards of a line and between lines.
    static constexpr double kGap = 12;
    static constexpr double kSideMargin = 16;
    static constexpr double kTopMargin = 12;
    static constexpr double kBottomMargin = 12;
    //! A cover is this part of the card width high.
    static constexpr double kCoverRatio = 0.35;
    static constexpr double kCornerRadius = 16;
    //! Lines of placeholder cards while the first page loads.
    static constexpr int kSkeletonLines = 2;

    //! \a available less both side margins and \a endInset; 0 when negative or not a number.
    static double usableWidth(double available, double endInset);
    //! 1 on the narrow shell; else floor((usable + gap) / (min + gap)), at least 2.
    static int columns(double usable, bool narrowShell);
    //! (usable - (columns - 1) * gap) / columns; 0 when negative or not a number.
    static double cardWidth(double usable, int columns);
    //! The card indexes 0..count-1 taken \a columns at a time; the last line is filled up
    //! with -1 (an empty slot of card width).
    static std::vector<std::vector<int>> lines(int count, int columns);
};

static_assert(GalleryGrid::kMinCardWidth + GalleryGrid::kGap == 312);

} // namespace pellum::collection
