#include "presentation/theme/app_fonts.h"

#include "presentation/theme/theme.h"

#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFonts, "vantor.ui.fonts")

bool AppFonts::install()
{
    bool complete = true;
    int faces = 0;
    // Every file under :/fonts is a face: the build puts exactly the bundled ones there.
    QDirIterator files(QStringLiteral(":/fonts"), QDir::Files);
    while (files.hasNext()) {
        const QString path = files.next();
        if (QFontDatabase::addApplicationFont(path) < 0) {
            qCWarning(lcFonts) << "Cannot load the bundled typeface" << path;
            complete = false;
        }
        ++faces;
    }
    if (faces == 0) {
        qCWarning(lcFonts) << "No bundled typefaces in the resources";
        return false;
    }
    QFont font(Theme::fontFamily());
    font.setStyleStrategy(QFont::PreferAntialias);
    QGuiApplication::setFont(font);
    return complete;
}
