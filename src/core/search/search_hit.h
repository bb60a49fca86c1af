#pragma once

#include "core/time/date_time.h"

#include <QString>

#include <cstdint>

/// One chat or message that a search found.
struct SearchHit {
    std::uint64_t sessionId = 0;
    /// 0 when the match is in the chat's title.
    std::uint64_t messageId = 0;
    QString title;
    /// The message's time; the chat's creation for a match in the title.
    DateTime time;
    /// The text around the match, on one line.
    QString snippet;
    /// Where the match stands in `snippet`.
    qsizetype matchStart = 0;
    qsizetype matchLength = 0;
};
