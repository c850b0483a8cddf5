// A line's colours: counted, ranked by frequency, and merged down to what the registers hold.
//
// The merge procedure works on a list of colours with their pixel counts, most frequent first.
// Starting from the rarest entry it merges each colour into the first earlier entry that lies
// within the merge threshold (9, then 11, 13, ... after every pass that leaves the list too
// long), rewriting the line's pixels of that colour, until the list is no longer than the target.
// The first `protectedCount` entries are never removed or moved; entry 0 is never examined.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "formats/indexed_picture.h"
#include "slicer/working_data.h"

namespace gtia {

// Fills `ranked` with every colour of the census by descending count, equal counts by ascending
// palette index. Counts above MaxLineWidth cannot occur and are not listed.
void RankLineColours(const LineCensus& lineCensus, ColourList& ranked);

// The picture's `count` (>= 1) most used palette indices, most pixels first, ties to the lower
// index; fewer when fewer colours have pixels, but never none (0 for a picture without pixels).
// They are the candidates for a fixed border's colour: held on every line, such a colour
// serves many pixels without a register spent or changed for it.
std::vector<int16_t> MostUsedColours(const IndexedPicture& picture, size_t count);

// Moves `colour` to the front of `ranked`, keeping the others' order; a colour the line lacks
// is put there with no pixel. The fixed border's colour leads every list it is merged in.
void PutColourFirst(ColourList& ranked, int16_t colour);

// Shortens `list` to at most `targetCount` entries and rewrites `linePixels` (the line's width
// pixels) as the merges say; returns the new length, which is also left in `list.length`.
// The result is that of the pass-by-pass procedure, but passes that could merge nothing are
// skipped and each entry's closest earlier colour is kept between passes, so the time does not
// grow with the threshold that the line needs.
int16_t MergeLineColours(ColourList& list, int16_t protectedCount, int16_t targetCount,
                         std::span<int16_t> linePixels, const DistanceTable& distances);

// The two callers' forms: line 0 merges the ranked list down to MaxLineColours (behind the
// fixed border's colour, when `ranked` leads with it and `border` is Fixed); a later line merges
// its candidate list behind `carriedCount` carried colours down to two new ones.
int16_t MergeFirstLine(ColourList& ranked, std::span<int16_t> linePixels,
                       const DistanceTable& distances, Border border = Border::Changing);
int16_t MergeLaterLine(ColourList& candidates, int16_t carriedCount, std::span<int16_t> linePixels,
                       const DistanceTable& distances);

// The later-line target count: the carried colours plus MaxChangesPerLine, at most MaxLineColours.
int16_t LaterLineTarget(int16_t carriedCount);

}  // namespace gtia
