#include "presentation/theme/theme.h"

#include <map>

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
