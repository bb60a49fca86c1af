#pragma once

#include "presentation/theme/material_scheme.h"

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

/**
 * @brief The look of every screen: the Material 3 dark scheme generated from the seed colour,
 * the program's own colours beside it, and the bundled typefaces.
 *
 * QML reads it as the singleton `Theme` (`Theme.primary`, `Theme.pageBackground`, ...).
 */
class Theme : public MaterialScheme
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// Behind every page: opaque near-black.
    Q_PROPERTY(QColor pageBackground READ pageBackground CONSTANT)
    /// The muted gold of the splash's progress ring and of configured providers.
    Q_PROPERTY(QColor gold READ gold CONSTANT)
    /// The budget banner once the limit is reached: red at 90 % opacity.
    Q_PROPERTY(QColor bannerExceeded READ bannerExceeded CONSTANT)
    /// The budget banner while the limit is approached: orange at 90 % opacity.
    Q_PROPERTY(QColor bannerApproaching READ bannerApproaching CONSTANT)
    /// The avatar circle behind the user's messages.
    Q_PROPERTY(QColor avatarUser READ avatarUser CONSTANT)
    /// The avatar circle behind the assistant's messages.
    Q_PROPERTY(QColor avatarAssistant READ avatarAssistant CONSTANT)
    /// Accents of the settings and usage screens; the five chart colours cycle in this order:
    /// blue, green, orange, purple, red.
    Q_PROPERTY(QColor blue READ blue CONSTANT)
    Q_PROPERTY(QColor green READ green CONSTANT)
    Q_PROPERTY(QColor orange READ orange CONSTANT)
    Q_PROPERTY(QColor purple READ purple CONSTANT)
    Q_PROPERTY(QColor red READ red CONSTANT)
    /// The daily cost bars.
    Q_PROPERTY(QColor indigo READ indigo CONSTANT)
    /// The family every text is set in.
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    /// The family of the icon font; an icon is its ligature name set in it.
    Q_PROPERTY(QString iconFontFamily READ iconFontFamily CONSTANT)

public:
    using MaterialScheme::MaterialScheme;

    [[nodiscard]] static QColor pageBackground() { return QColor::fromRgba(0xFF0F0F0F); }
    [[nodiscard]] static QColor gold() { return QColor::fromRgba(0xFFC5A059); }
    [[nodiscard]] static QColor bannerExceeded() { return QColor::fromRgba(0xE6F44336); }
    [[nodiscard]] static QColor bannerApproaching() { return QColor::fromRgba(0xE6FF9800); }
    [[nodiscard]] static QColor avatarUser() { return QColor::fromRgba(0xFF2196F3); }
    [[nodiscard]] static QColor avatarAssistant() { return QColor::fromRgba(0xFF009688); }
    [[nodiscard]] static QColor blue() { return QColor::fromRgba(0xFF2196F3); }
    [[nodiscard]] static QColor green() { return QColor::fromRgba(0xFF4CAF50); }
    [[nodiscard]] static QColor orange() { return QColor::fromRgba(0xFFFF9800); }
    [[nodiscard]] static QColor purple() { return QColor::fromRgba(0xFF9C27B0); }
    [[nodiscard]] static QColor red() { return QColor::fromRgba(0xFFF44336); }
    [[nodiscard]] static QColor indigo() { return QColor::fromRgba(0xFF3F51B5); }
    /// The chart colour at @p index (0 to 4): blue, green, orange, purple, red.
    [[nodiscard]] static QColor chartColour(int index)
    {
        static const QColor colours[] = { blue(), green(), orange(), purple(), red() };
        return colours[index % 5];
    }
    [[nodiscard]] static QString fontFamily() { return QStringLiteral("Inter"); }
    [[nodiscard]] static QString iconFontFamily() { return QStringLiteral("Material Icons"); }
};
