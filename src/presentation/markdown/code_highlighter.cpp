/*
 * Turns the text of a code block into rich text coloured by GNU source-highlight. languageFile
 * reduces the fence's word to the name of a definition file, startState loads that definition and
 * remembers it, and toRichText feeds the code line by line to one highlighter whose formatters
 * append to a single output string. When there is no language file or no start state, the code
 * comes out escaped but uncoloured. The alias table, the language map and the loaded states are
 * function statics, built at first use and kept while the program runs.
 */
#include "presentation/markdown/code_highlighter.h"

#include "presentation/theme/theme.h"
#include "presentation/ui_log.h"

#include <srchilite/formatter.h>
#include <srchilite/formattermanager.h>
#include <srchilite/instances.h>
#include <srchilite/langdefmanager.h>
#include <srchilite/langmap.h>
#include <srchilite/sourcehighlighter.h>

#include <QDir>
#include <QHash>

#include <map>

namespace {

// The definitions, the library's lang.map and the existence check in languageFile all read this
// one directory, so the three must stay in step.
const char dataDir[] = "/usr/share/source-highlight";

/// Writes each highlighted element into one rich text, in the palette's colour.
class RichTextFormatter : public srchilite::Formatter
{
public:
    // The output string is held by reference: it must outlive the formatter, and since toRichText
    // gives the same string to all its formatters, elements land in the order the library reports
    // them.
    RichTextFormatter(QString &out, QColor colour)
        : _out(out)
        , _colour(std::move(colour))
    {}

    // Called by the library with raw code text, which has to be escaped here: a plain "<" in the
    // code would otherwise be read as the start of a tag.
    void format(const std::string &s, const srchilite::FormatterParams *) override
    {
        const QString text = QString::fromStdString(s).toHtmlEscaped();
        // The default formatter is built with an invalid colour, so text that belongs to no
        // coloured element gets no span around it.
        if (!_colour.isValid()) {
            _out += text;
            return;
        }
        _out += QLatin1String("<span style=\"color:") + _colour.name() + QLatin1String("\">") + text
            + QLatin1String("</span>");
    }

private:
    QString &_out;
    QColor _colour;
};

/// The library's start state for @p file, read once; null when it cannot be read.
srchilite::HighlightStatePtr startState(const std::string &file)
{
    static std::map<std::string, srchilite::HighlightStatePtr> states;
    const auto found = states.find(file);
    if (found != states.end())
        return found->second;
    srchilite::HighlightStatePtr state;
    try {
        state = srchilite::Instances::getLangDefManager()->getHighlightState(dataDir, file);
    } catch (const std::exception &error) {
        qCWarning(lcUi) << "Cannot read the code language" << file.c_str() << ":" << error.what();
    }
    // A failed load is stored as null too, so a definition that cannot be read is tried and logged
    // once, not again for each code block.
    states.emplace(file, state);
    return state;
}

} // namespace

// The aliases are asked first, then the library's map. " C++ " is trimmed and lowered to "c++",
// which the alias table turns into "cpp.lang".
QString CodeHighlighter::languageFile(const QString &fence)
{
    // Names the library's own map lacks, or maps to something else.
    static const QHash<QString, QString> aliases = {
        {QStringLiteral("c++"), QStringLiteral("cpp.lang")},        {QStringLiteral("cc"), QStringLiteral("cpp.lang")},
        {QStringLiteral("cxx"), QStringLiteral("cpp.lang")},        {QStringLiteral("hpp"), QStringLiteral("cpp.lang")},
        {QStringLiteral("h"), QStringLiteral("c.lang")},            {QStringLiteral("objc"), QStringLiteral("c.lang")},
        {QStringLiteral("c#"), QStringLiteral("csharp.lang")},      {QStringLiteral("ts"), QStringLiteral("javascript.lang")},
        {QStringLiteral("tsx"), QStringLiteral("javascript.lang")}, {QStringLiteral("typescript"), QStringLiteral("javascript.lang")},
        {QStringLiteral("jsx"), QStringLiteral("javascript.lang")}, {QStringLiteral("mjs"), QStringLiteral("javascript.lang")},
        {QStringLiteral("node"), QStringLiteral("javascript.lang")}, {QStringLiteral("console"), QStringLiteral("sh.lang")},
        {QStringLiteral("shell-session"), QStringLiteral("sh.lang")}, {QStringLiteral("zsh"), QStringLiteral("zsh.lang")},
        {QStringLiteral("ps1"), QString()},                         {QStringLiteral("powershell"), QString()},
        {QStringLiteral("yml"), QStringLiteral("conf.lang")},       {QStringLiteral("yaml"), QStringLiteral("conf.lang")},
        {QStringLiteral("toml"), QStringLiteral("desktop.lang")},   {QStringLiteral("rust"), QStringLiteral("rust.lang")},
        {QStringLiteral("golang"), QStringLiteral("go.lang")},      {QStringLiteral("kotlin"), QStringLiteral("java.lang")},
        {QStringLiteral("kt"), QStringLiteral("java.lang")},        {QStringLiteral("make"), QStringLiteral("makefile.lang")},
        {QStringLiteral("mk"), QStringLiteral("makefile.lang")},    {QStringLiteral("patch"), QStringLiteral("diff.lang")},
        {QStringLiteral("htm"), QStringLiteral("html.lang")},       {QStringLiteral("svg"), QStringLiteral("xml.lang")},
        {QStringLiteral("text"), QString()},                        {QStringLiteral("txt"), QString()},
        {QStringLiteral("plaintext"), QString()},                   {QStringLiteral("markdown"), QString()},
        {QStringLiteral("md"), QString()},
    };
    const QString name = fence.trimmed().toLower();
    if (name.isEmpty())
        return {};
    const auto alias = aliases.constFind(name);
    // A hit ends the search even when its value is empty: "ps1" gives an empty name, hence plain
    // text, and the library's map is not asked. An alias is not checked on disk here; if its file
    // cannot be read, startState logs it and returns null.
    if (alias != aliases.cend())
        return *alias;
    static srchilite::LangMap map(dataDir, "lang.map");
    try {
        const std::string file = map.getMappedFileName(name.toStdString());
        // The map may name a definition that is not installed. Checking for the file here makes
        // that case plain text rather than a failed load.
        if (!file.empty() && QDir(QLatin1String(dataDir)).exists(QString::fromStdString(file)))
            return QString::fromStdString(file);
    } catch (const std::exception &error) {
        qCWarning(lcUi) << "Cannot read the code language map:" << error.what();
    }
    return {};
}

QString CodeHighlighter::toRichText(const QString &code, const QString &fence)
{
    QString out = QStringLiteral("<pre style=\"margin:0\">");
    const QString file = languageFile(fence);
    const srchilite::HighlightStatePtr state = file.isEmpty() ? nullptr : startState(file.toStdString());
    if (!state) {
        out += code.toHtmlEscaped();
        return out + QLatin1String("</pre>");
    }
    // The shared pointers own the formatters. The one passed here is the default, used for
    // elements that have no formatter of their own below.
    srchilite::FormatterManager formatters(srchilite::FormatterPtr(new RichTextFormatter(out, QColor())));
    // Each name serves twice: as the library's element name and as the key for the palette, so a
    // new entry has to be known to both.
    for (const char *element : {"keyword", "type", "classname", "usertype", "string", "regexp", "comment", "number",
                                "preproc", "specialchar", "function", "variable", "label", "todo", "property",
                                "attribute"})
        formatters.addFormatter(element, srchilite::FormatterPtr(new RichTextFormatter(out, Theme::codeColour(element))));
    // One highlighter serves the whole block because it carries its state from line to line: a
    // comment opened on one line still colours the next. The lines must therefore be fed in order.
    srchilite::SourceHighlighter highlighter(state);
    // The manager is passed as a plain pointer and stays owned here. Being declared before the
    // highlighter, it is destroyed after it.
    highlighter.setFormatterManager(&formatters);
    highlighter.setOptimize(true);
    const QStringList lines = code.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += u'\n';
        // Taken after the line break is written, so undoing a failed line removes its half-written
        // spans but keeps the break before it.
        const qsizetype lineStart = out.size();
        try {
            highlighter.highlightParagraph(lines[i].toStdString());
        } catch (const std::exception &error) {
            // The library's regular expressions can run out of stack on a very long line: that
            // line is drawn plain and the next starts afresh.
            qCDebug(lcUi) << "Code line drawn plain:" << error.what();
            out.truncate(lineStart);
            out += lines[i].toHtmlEscaped();
            // The failed line may have left the highlighter inside a string or comment. Going back
            // to the main state keeps that from colouring later lines, at the price of forgetting
            // a comment opened further up.
            highlighter.clearStateStack();
            highlighter.setCurrentState(highlighter.getMainState());
        }
    }
    return out + QLatin1String("</pre>");
}
