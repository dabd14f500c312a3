#pragma once

// The size and quality rules of the image calls, for their tests.

namespace varnel_media {

// Fits width x height into the box (no box when a side is 0 or less) without enlarging,
// then rounds both down to even numbers.
void fitIntoBox(int& width, int& height, int boxWidth, int boxHeight);

// The encoder's fixed quantiser for a quality of 0..100: 100 gives 1, 0 gives 31.
int imageQuantiser(int quality);

} // namespace varnel_media
