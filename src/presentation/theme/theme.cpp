#include "presentation/theme/theme.h"

#include <cmath>

#include <map>

using namespace Qt::StringLiterals;

QList<ColourPair> Theme::colourPairs()
{
    using Use = ColourPair::Use;
    namespace s = vantor::scheme;
    const QColor page = pageBackground();
    const QColor sidebar = QColor::fromRgba(s::surfaceContainerLow); // also every card and panel
    const QColor cardHovered = QColor::fromRgba(s::surfaceContainer);
    const QColor dialog = dialogBackground();
    const QColor onSurface = QColor::fromRgba(s::onSurface);
    const QColor onSurfaceVariant = QColor::fromRgba(s::onSurfaceVariant);
    const QColor outline = QColor::fromRgba(s::outline);
    const QColor primary = QColor::fromRgba(s::primary);
    const QColor primaryContainer = QColor::fromRgba(s::primaryContainer);

    QList<ColourPair> pairs{
        // The chat area.
        {u"message text"_s, onSurface, page, page, Use::Text},
        {u"no-session hint, thinking"_s, onSurfaceVariant, page, page, Use::Text},
        {u"message meta line"_s, outline, page, page, Use::Text},
        {u"blocked input, failure notice"_s, blockedText(), page, page, Use::Text},
        {u"message field hint"_s, placeholderText(), page, page, Use::Text},
        {u"send icon, focus ring on the page"_s, focusRing(), page, page, Use::Graphic},
        {u"approaching banner"_s, onBanner(), bannerApproaching(), page, Use::Text},
        {u"exceeded banner"_s, onBanner(), bannerExceeded(), page, Use::Text},
        {u"user avatar icon"_s, onAccent(), avatarUser(), page, Use::Graphic},
        {u"assistant avatar icon"_s, onAccent(), avatarAssistant(), page, Use::Graphic},
        // The sidebar.
        {u"selected session"_s, onSurface, rowSelected(), sidebar, Use::Text},
        {u"other sessions"_s, onSurfaceVariant, sidebar, sidebar, Use::Text},
        {u"session under the pointer"_s, onSurfaceVariant, rowHovered(), sidebar, Use::Text},
        {u"collapsed session icon"_s, outline, sidebar, sidebar, Use::Graphic},
        {u"selected collapsed session mark"_s, focusRing(), sidebar, sidebar, Use::Graphic},
        {u"session cost"_s, sessionCost(), sidebar, sidebar, Use::Text},
        {u"session cost caption"_s, outline, sidebar, sidebar, Use::Text},
        {u"New Chat button"_s, QColor::fromRgba(s::onPrimaryContainer), primaryContainer, sidebar, Use::Text},
        {u"focus ring in the sidebar and on cards"_s, focusRing(), sidebar, sidebar, Use::Graphic},
        // The settings page.
        {u"section header"_s, textHint(), page, page, Use::Text},
        {u"card title"_s, onSurface, sidebar, sidebar, Use::Text},
        {u"card hint"_s, textHint(), sidebar, sidebar, Use::Text},
        {u"hovered card hint"_s, textHint(), cardHovered, cardHovered, Use::Text},
        {u"field caption"_s, textCaption(), sidebar, sidebar, Use::Text},
        {u"dollar prefix"_s, textSecondary(), sidebar, sidebar, Use::Text},
        {u"key field hint"_s, placeholderText(), sidebar, sidebar, Use::Text},
        {u"Configured badge"_s, gold(), configuredBadge(), sidebar, Use::Text},
        {u"configured provider icon"_s, gold(), sidebar, sidebar, Use::Graphic},
        {u"unconfigured provider icon"_s, providerUnconfigured(), sidebar, sidebar, Use::Graphic},
        {u"remove key icon"_s, red(), sidebar, sidebar, Use::Graphic},
        {u"Save button"_s, onSaveButton(), saveButton(), sidebar, Use::Text},
        {u"pressed Save button"_s, onSaveButton(), saveButtonPressed(), sidebar, Use::Text},
        {u"budget icon, switch on"_s, blue(), sidebar, sidebar, Use::Graphic},
        {u"switch off"_s, outline, sidebar, sidebar, Use::Graphic},
        {u"usage history icon"_s, purple(), usageHistoryTile(), cardHovered, Use::Graphic},
        {u"message bar"_s, onAccent(), QColor::fromRgba(s::surfaceContainerHighest), page, Use::Text},
        {u"failure message bar"_s, onAccent(), messageBarError(), page, Use::Text},
        {u"tagline"_s, textHint(), aboutGradientStart(), page, Use::Text},
        {u"tagline, gradient end"_s, textHint(), aboutGradientEnd(), page, Use::Text},
        {u"About footer"_s, textFootnote(), aboutGradientStart(), page, Use::Text},
        {u"About footer, gradient end"_s, textFootnote(), aboutGradientEnd(), page, Use::Text},
        {u"link button"_s, onSurface, linkFillHovered(), aboutGradientStart(), Use::Text},
        // The usage page.
        {u"filter chip"_s, onSurface, chipFillHovered(), page, Use::Text},
        {u"items found"_s, textCaption(), page, page, Use::Text},
        {u"calendar icon"_s, textSecondary(), page, page, Use::Graphic},
        {u"load failure"_s, QColor::fromRgba(s::error), page, page, Use::Text},
        {u"share percent"_s, textSecondary(), sidebar, sidebar, Use::Text},
        {u"day of month under a bar"_s, textCaption(), sidebar, sidebar, Use::Text},
        {u"daily bar"_s, indigo(), sidebar, sidebar, Use::Graphic},
        {u"log subtitle"_s, textHint(), sidebar, sidebar, Use::Text},
        // Dialogs and the date-range picker.
        {u"dialog text"_s, onSurface, dialog, dialog, Use::Text},
        {u"dialog field label"_s, onSurfaceVariant, dialog, dialog, Use::Text},
        {u"dialog field hint"_s, placeholderText(), dialog, dialog, Use::Text},
        {u"dialog button"_s, primary, dialog, dialog, Use::Text},
        {u"weekday header, picked range"_s, textCaption(), dialog, dialog, Use::Text},
        {u"picked day"_s, onSurface, primaryContainer, dialog, Use::Text},
    };
    for (int i = 0; i < pickedChartColours + 24; ++i)
        pairs.append({u"chart colour "_s + QString::number(i), chartColour(i), sidebar, sidebar, Use::Graphic});
    pairs.append({u"chart, Other"_s, chartOther(), sidebar, sidebar, Use::Graphic});
    // Answers drawn from Markdown.
    pairs.append({u"link"_s, link(), page, page, Use::Text});
    pairs.append({u"quote text"_s, quoteText(), page, page, Use::Text});
    pairs.append({u"inline code"_s, onSurface, inlineCodeBackground(), page, Use::Text});
    pairs.append({u"code text"_s, onSurface, codePanel(), page, Use::Text});
    pairs.append({u"code language and Copy"_s, onSurfaceVariant, codeHeader(), codePanel(), Use::Text});
    pairs.append({u"table header"_s, onSurface, tableHeader(), page, Use::Text});
    for (const char *kind : {"keyword", "type", "string", "comment", "number", "preproc", "function", "variable",
                             "todo", "property", "attribute"})
        pairs.append({u"code "_s + QLatin1String(kind), codeColour(kind), codePanel(), page, Use::Text});
    return pairs;
}

QColor Theme::chartColour(int index)
{
    static const QRgb picked[pickedChartColours] = {
        0xFF2196F3, 0xFF4CAF50, 0xFFFF9800, 0xFFBD39D3, 0xFFF44336, 0xFF26C6DA,
        0xFFFFEB3B, 0xFFF06292, 0xFFC0CA33, 0xFF7986CB, 0xFFA1887F, 0xFF26A69A,
    };
    if (index >= 0 && index < pickedChartColours)
        return QColor::fromRgba(picked[index]);
    // Past the picked ones: each next hue a golden angle on, light enough for the dark panels.
    const double hue = std::fmod(0.11 + 0.6180339887498949 * index, 1.0);
    return QColor::fromHsvF(static_cast<float>(hue), 0.55f, 0.95f);
}

QColor Theme::codeColour(const std::string &element)
{
    // Muted tones on the dark panel, each at least 4.5:1 against codePanel.
    static const std::map<std::string, QRgb> palette = {
        {"keyword", 0xFFC792EA},   {"type", 0xFFFFCB6B},     {"classname", 0xFFFFCB6B}, {"usertype", 0xFFFFCB6B},
        {"string", 0xFFC3E88D},    {"regexp", 0xFFC3E88D},   {"comment", 0xFF8B93A1},   {"number", 0xFFF78C6C},
        {"preproc", 0xFF89DDFF},   {"specialchar", 0xFF89DDFF}, {"function", 0xFF82AAFF}, {"variable", 0xFFF07178},
        {"label", 0xFFFFCB6B},     {"todo", 0xFFFF5370},     {"property", 0xFF82AAFF},  {"attribute", 0xFFFFCB6B},
    };
    const auto found = palette.find(element);
    return found == palette.end() ? QColor() : QColor::fromRgba(found->second);
}
