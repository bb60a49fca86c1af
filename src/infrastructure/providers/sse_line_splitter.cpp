#include "infrastructure/providers/sse_line_splitter.h"

#include <cstring>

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
    if (!bytes.isValidUtf8())
        return Result::malformed;
    line = QUtf8StringView(bytes.data(), bytes.size());
    return Result::line;
}
