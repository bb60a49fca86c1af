#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/// The byte scanning the stream readers share: looking at eight bytes per word or sixteen per
/// vector for the first byte of a kind, and the UTF-8 check built on it. Replies are mostly ASCII
/// and their JSON strings mostly plain, so these loops carry the bulk of the reading.
namespace byteScan {

/// A word with @p b in each of its eight bytes.
constexpr std::uint64_t everyByte(unsigned char b)
{
    return 0x0101010101010101u * b;
}

/// The high bit of each byte of @p x that is below @p limit (at most 0x80); exact for the first
/// such byte in memory (the borrow may flag later ones too).
constexpr std::uint64_t bytesBelow(std::uint64_t x, unsigned char limit)
{
    return (x - everyByte(limit)) & ~x & everyByte(0x80);
}

/// The high bit of each byte of @p x that equals @p b; exact for the first such byte in memory.
constexpr std::uint64_t bytesEqual(std::uint64_t x, unsigned char b)
{
    return bytesBelow(x ^ everyByte(b), 1);
}

/// The eight bytes at @p p as one word, in memory order.
Q_ALWAYS_INLINE std::uint64_t loadWord(const void *p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

/// The position in memory of the first byte flagged (by its high bit) in @p flags, not zero.
constexpr int firstFlagged(std::uint64_t flags)
{
    if constexpr (std::endian::native == std::endian::little)
        return std::countr_zero(flags) / 8;
    else
        return std::countl_zero(flags) / 8;
}

#if defined(__SSE2__)
/// The sixteen bytes at @p p.
Q_ALWAYS_INLINE __m128i load16(const void *p)
{
    return _mm_loadu_si128(static_cast<const __m128i *>(p));
}

/// Four sixteen-bit masks of consecutive blocks as one 64-bit mask, the first block lowest.
constexpr std::uint64_t joinMasks(unsigned a, unsigned b, unsigned c, unsigned d)
{
    return std::uint64_t(a) | std::uint64_t(b) << 16 | std::uint64_t(c) << 32 | std::uint64_t(d) << 48;
}
#endif

/// The first byte from @p p on with its high bit set, or @p end. This passes 64 bytes per round
/// while none is set, and then goes straight to the first that is.
Q_ALWAYS_INLINE const unsigned char *asciiEnd(const unsigned char *p, const unsigned char *end)
{
#if defined(__SSE2__)
    while (end - p >= 64) {
        const __m128i a = load16(p);
        const __m128i b = load16(p + 16);
        const __m128i c = load16(p + 32);
        const __m128i d = load16(p + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)))) {
            return p + std::countr_zero(joinMasks(unsigned(_mm_movemask_epi8(a)), unsigned(_mm_movemask_epi8(b)),
                                                  unsigned(_mm_movemask_epi8(c)), unsigned(_mm_movemask_epi8(d))));
        }
        p += 64;
    }
    while (end - p >= 16) {
        if (const unsigned high = unsigned(_mm_movemask_epi8(load16(p))))
            return p + std::countr_zero(high);
        p += 16;
    }
#else
    while (end - p >= 8) {
        if (const std::uint64_t high = loadWord(p) & everyByte(0x80))
            return p + firstFlagged(high);
        p += 8;
    }
#endif
    while (p < end && *p < 0x80)
        ++p;
    return p;
}

/// Where @p needle (at least two bytes) first stands in @p text, or nullptr. Sixteen places at a
/// time are tested for the needle's first two bytes, and only those places are compared in full:
/// for a needle like `"error"` in JSON, whose first two bytes rarely meet, this passes a line in
/// a fraction of glibc's memmem time.
inline const char *find(QByteArrayView text, QByteArrayView needle)
{
    const qsizetype n = needle.size();
    if (n < 2 || text.size() < n)
        return nullptr;
    const char *p = text.data();
    const char *const last = text.data() + text.size() - n; // the last place it may start
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i second = _mm_set1_epi8(needle[1]);
    while (last - p >= 16) {
        auto pairs = unsigned(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(load16(p), first), _mm_cmpeq_epi8(load16(p + 1), second))));
        while (pairs) {
            const char *at = p + std::countr_zero(pairs);
            if (std::memcmp(at + 2, needle.data() + 2, std::size_t(n - 2)) == 0)
                return at;
            pairs &= pairs - 1;
        }
        p += 16;
    }
#endif
    for (; p <= last; ++p) {
        if (*p == needle[0] && std::memcmp(p, needle.data(), std::size_t(n)) == 0)
            return p;
    }
    return nullptr;
}

/// Whether @p bytes are well-formed UTF-8: no stray continuation bytes, no overlong forms, no
/// encoded surrogates, nothing beyond U+10FFFF, no sequence cut short.
inline bool isValidUtf8(QByteArrayView bytes)
{
    const auto isContinuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = p + bytes.size();
    while (p < end) {
        p = asciiEnd(p, end);
        if (p == end)
            break;
        const unsigned char c = *p;
        if (c < 0xC2) { // a continuation byte, or an overlong two-byte form
            return false;
        } else if (c < 0xE0) {
            if (end - p < 2 || !isContinuation(p[1]))
                return false;
            p += 2;
        } else if (c < 0xF0) {
            if (end - p < 3 || !isContinuation(p[1]) || !isContinuation(p[2]))
                return false;
            if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0)) // overlong, or a surrogate
                return false;
            p += 3;
        } else if (c < 0xF5) {
            if (end - p < 4 || !isContinuation(p[1]) || !isContinuation(p[2]) || !isContinuation(p[3]))
                return false;
            if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90)) // overlong, or past U+10FFFF
                return false;
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace byteScan
