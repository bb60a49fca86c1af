#include "infrastructure/providers/sse_line_splitter.h"

#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

/// The first byte from @p p on with its high bit set, or @p end. Replies are mostly ASCII, so
/// this passes 64 bytes per round while none is set, and then goes straight to the first that is.
const unsigned char *asciiEnd(const unsigned char *p, const unsigned char *end)
{
#if defined(__SSE2__)
    const auto load = [](const unsigned char *at) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at)); };
    while (end - p >= 64) {
        const __m128i a = load(p);
        const __m128i b = load(p + 16);
        const __m128i c = load(p + 32);
        const __m128i d = load(p + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)))) {
            const std::uint64_t high = std::uint64_t(unsigned(_mm_movemask_epi8(a)))
                | std::uint64_t(unsigned(_mm_movemask_epi8(b))) << 16
                | std::uint64_t(unsigned(_mm_movemask_epi8(c))) << 32
                | std::uint64_t(unsigned(_mm_movemask_epi8(d))) << 48;
            return p + std::countr_zero(high);
        }
        p += 64;
    }
    while (end - p >= 16) {
        if (const unsigned high = unsigned(_mm_movemask_epi8(load(p))))
            return p + std::countr_zero(high);
        p += 16;
    }
#else
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        if (const std::uint64_t high = w & 0x8080808080808080u) {
            if constexpr (std::endian::native == std::endian::little)
                return p + std::countr_zero(high) / 8;
            else
                return p + std::countl_zero(high) / 8;
        }
        p += 8;
    }
#endif
    while (p < end && *p < 0x80)
        ++p;
    return p;
}

} // namespace

bool SseLineSplitter::isValidUtf8(QByteArrayView bytes)
{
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

void SseLineSplitter::feed(QByteArrayView bytes)
{
    m_input = bytes;
}

SseLineSplitter::Result SseLineSplitter::nextLine(QUtf8StringView &line)
{
    if (m_unfinishedHandedOut) {
        m_unfinished.clear(); // keeps its capacity for the next joined line
        m_unfinishedHandedOut = false;
    }
    if (m_input.isEmpty())
        return Result::needMore;

    const auto *start = m_input.data();
    const auto *feed = static_cast<const char *>(std::memchr(start, '\n', size_t(m_input.size())));
    if (!feed) {
        m_unfinished.append(m_input);
        m_input = {};
        return Result::needMore;
    }
    const QByteArrayView head(start, feed - start);
    m_input = m_input.sliced(head.size() + 1);
    if (m_unfinished.isEmpty())
        return handOut(head, line);

    m_unfinished.append(head);
    m_unfinishedHandedOut = true;
    return handOut(m_unfinished, line);
}

SseLineSplitter::Result SseLineSplitter::finish(QUtf8StringView &line)
{
    Q_ASSERT(m_input.isEmpty());
    if (m_unfinishedHandedOut || m_unfinished.isEmpty())
        return Result::needMore;
    m_unfinishedHandedOut = true;
    return handOut(m_unfinished, line);
}

SseLineSplitter::Result SseLineSplitter::handOut(QByteArrayView bytes, QUtf8StringView &line)
{
    // A character cut by the end of the reply, or bytes that are not UTF-8 at all, end the reply.
    if (!isValidUtf8(bytes))
        return Result::malformed;
    line = QUtf8StringView(bytes.data(), bytes.size());
    return Result::line;
}
