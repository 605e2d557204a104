// Written by hand: no library in both builds matches these rules. std::regex
// backtracks (exponential on `*a*a*a*b`-like patterns) and needs escaping;
// fnmatch is POSIX-only and works on bytes, PathMatchSpecW is Windows-only and
// treats `.` specially; none folds only a-z.
//
// How: the pattern is cut at its stars into segments. Without a star the one
// segment must cover the whole text. With stars, the first segment must match
// at the start, the last at the end, and the ones between are placed left to
// right, each at its leftmost occurrence after the one before: taking the
// leftmost occurrence never loses a match, since it leaves the most text for
// the segments after it, so nothing is ever tried twice (no backtracking).
//
// Cost: each searched segment is found with a shift-and search (bit masks, one
// bit per segment position, so a `?` inside costs nothing extra), and the
// searches scan disjoint stretches of the text. For a pattern of m and a text
// of n code points whose longest searched segment has s, a match costs
// O(m log m + n (log s + ceil(s / 64))): linear in the text for segments of up
// to 64 characters, and at most four mask words per character for any segment
// that can fit in a window text of 255 units. (KMP would be linear for any
// literal segment, but no linear search is known once `?` may stand inside
// one.)
#include "window_catalogue/wildcard_match.h"

#include <algorithm>

namespace unitWindowFinder {
namespace {

// Stands for `?` in a segment; no code point or lone surrogate is this large.
constexpr char32_t kAnyOne = 0xFFFFFFFF;
constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

bool isHighSurrogate(char16_t aUnit) { return aUnit >= 0xD800 && aUnit <= 0xDBFF; }
bool isLowSurrogate(char16_t aUnit) { return aUnit >= 0xDC00 && aUnit <= 0xDFFF; }

char32_t foldAscii(char32_t aCodePoint) {
    return (aCodePoint >= U'a' && aCodePoint <= U'z') ? aCodePoint - (U'a' - U'A') : aCodePoint;
}

// Calls aSink with each code point of aText, a-z folded; a lone surrogate is
// passed on as itself.
template <class Sink>
void forEachFoldedCodePoint(std::u16string_view aText, Sink aSink) {
    for (std::size_t i = 0; i < aText.size(); ++i) {
        const char16_t unit = aText[i];
        if (isHighSurrogate(unit) && i + 1 < aText.size() && isLowSurrogate(aText[i + 1])) {
            aSink(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(aText[i + 1]) - 0xDC00));
            ++i;
        } else {
            aSink(foldAscii(unit));
        }
    }
}

std::vector<char32_t> foldedCodePoints(std::u16string_view aText) {
    std::vector<char32_t> codePoints;
    codePoints.reserve(aText.size());
    forEachFoldedCodePoint(aText, [&](char32_t aCodePoint) { codePoints.push_back(aCodePoint); });
    return codePoints;
}

}  // namespace

TWildcardPattern::TWildcardPattern(std::u16string_view aPattern) {
    std::vector<std::vector<char32_t>> runs(1);
    forEachFoldedCodePoint(aPattern, [&](char32_t aCodePoint) {
        if (aCodePoint == U'*') {
            runs.emplace_back();
        } else {
            runs.back().push_back(aCodePoint == U'?' ? kAnyOne : aCodePoint);
        }
    });
    fHasStar = runs.size() > 1;
    fSegments.reserve(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const bool searched = i > 0 && i + 1 < runs.size();
        fSegments.push_back(makeSegment(std::move(runs[i]), searched));
    }
}

TWildcardPattern::Segment TWildcardPattern::makeSegment(std::vector<char32_t> someCodePoints, bool aSearched) {
    Segment segment;
    segment.codePoints = std::move(someCodePoints);
    if (!aSearched || segment.codePoints.empty()) return segment;

    const std::vector<char32_t>& points = segment.codePoints;
    segment.words = (points.size() + 63) / 64;
    for (const char32_t point : points) {
        if (point != kAnyOne) segment.alphabet.push_back(point);
    }
    std::sort(segment.alphabet.begin(), segment.alphabet.end());
    segment.alphabet.erase(std::unique(segment.alphabet.begin(), segment.alphabet.end()), segment.alphabet.end());

    // Mask of a character: the positions it matches, its own and every `?`.
    const std::size_t anyOneMask = segment.alphabet.size();
    segment.masks.assign((segment.alphabet.size() + 1) * segment.words, 0);
    for (std::size_t position = 0; position < points.size(); ++position) {
        const std::uint64_t bit = std::uint64_t{1} << (position % 64);
        const std::size_t word = position / 64;
        if (points[position] == kAnyOne) {
            for (std::size_t entry = 0; entry <= anyOneMask; ++entry) segment.masks[entry * segment.words + word] |= bit;
        } else {
            const auto found = std::lower_bound(segment.alphabet.begin(), segment.alphabet.end(), points[position]);
            const auto entry = static_cast<std::size_t>(found - segment.alphabet.begin());
            segment.masks[entry * segment.words + word] |= bit;
        }
    }
    return segment;
}

bool TWildcardPattern::matchesAt(const Segment& aSegment, const std::vector<char32_t>& aText, std::size_t aStart) {
    const std::vector<char32_t>& points = aSegment.codePoints;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (points[i] != kAnyOne && points[i] != aText[aStart + i]) return false;
    }
    return true;
}

std::size_t TWildcardPattern::find(const Segment& aSegment, const std::vector<char32_t>& aText, std::size_t aFrom,
                                   std::size_t anEnd) {
    const std::size_t length = aSegment.codePoints.size();
    if (anEnd < aFrom || anEnd - aFrom < length) return kNotFound;
    const std::size_t words = aSegment.words;
    const std::size_t lastWord = (length - 1) / 64;
    const std::uint64_t lastBit = std::uint64_t{1} << ((length - 1) % 64);
    // Bit j of the state: the segment's first j + 1 positions match the text
    // ending at the current character.
    std::vector<std::uint64_t> state(words, 0);
    for (std::size_t i = aFrom; i < anEnd; ++i) {
        const auto found = std::lower_bound(aSegment.alphabet.begin(), aSegment.alphabet.end(), aText[i]);
        const std::size_t entry = (found != aSegment.alphabet.end() && *found == aText[i])
                                      ? static_cast<std::size_t>(found - aSegment.alphabet.begin())
                                      : aSegment.alphabet.size();
        const std::uint64_t* mask = aSegment.masks.data() + entry * words;
        std::uint64_t carry = 1;  // a match may start at every character
        for (std::size_t word = 0; word < words; ++word) {
            const std::uint64_t shiftedOut = state[word] >> 63;
            state[word] = ((state[word] << 1) | carry) & mask[word];
            carry = shiftedOut;
        }
        if ((state[lastWord] & lastBit) != 0) return i + 1 - length;
    }
    return kNotFound;
}

bool TWildcardPattern::matches(std::u16string_view aText) const {
    const std::vector<char32_t> text = foldedCodePoints(aText);
    const Segment& first = fSegments.front();
    if (!fHasStar) return first.codePoints.size() == text.size() && matchesAt(first, text, 0);

    const Segment& last = fSegments.back();
    if (first.codePoints.size() + last.codePoints.size() > text.size()) return false;
    const std::size_t end = text.size() - last.codePoints.size();
    if (!matchesAt(first, text, 0) || !matchesAt(last, text, end)) return false;
    std::size_t position = first.codePoints.size();
    for (std::size_t i = 1; i + 1 < fSegments.size(); ++i) {
        if (fSegments[i].codePoints.empty()) continue;  // from `**`
        const std::size_t found = find(fSegments[i], text, position, end);
        if (found == kNotFound) return false;
        position = found + fSegments[i].codePoints.size();
    }
    return true;
}

bool wildcardMatches(std::u16string_view aPattern, std::u16string_view aText) {
    return TWildcardPattern(aPattern).matches(aText);
}

}  // namespace unitWindowFinder
