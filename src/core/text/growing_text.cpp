#include "core/text/growing_text.h"

#include <utility>

void GrowingText::append(QStringView piece)
{
    // Nobody shares the whole text: it grows in place.
    if (_later.isEmpty() && !_whole.isNull() && _whole.isDetached())
        _whole.append(piece);
    else
        _later.append(piece);
}

const QString &GrowingText::whole() const
{
    if (_later.isEmpty())
        return _whole;
    if (!_whole.isNull() && _whole.isDetached()) {
        _whole.append(_later);
    } else {
        QString grown = joined({});
        _whole = std::move(grown); // the reader's copy is the reader's alone from here on
    }
    _later.resize(0);
    return _whole;
}

QString GrowingText::joined(QStringView end) const
{
    QString text;
    text.reserve(size() + end.size());
    text.append(_whole).append(_later).append(end);
    return text;
}
