#pragma once

#include "presentation/theme/material_scheme.h"

#include <QColor>
#include <QList>
#include <QString>

#include <string>
#include <QtQml/qqmlregistration.h>

/// One foreground colour as the screens draw it on one background, for the contrast check.
struct ColourPair {
    /// What is drawn: body text needs 4.5:1, large or bold text and graphics (icons, focus
    /// rings, chart marks) 3:1.
    enum class Use { Text, LargeText, Graphic };

    QString name;
    QColor foreground;
    /// May be translucent; it is laid over `ground` first.
    QColor background;
    QColor ground;
    Use use = Use::Text;

    [[nodiscard]] double minimumRatio() const { return use == Use::Text ? 4.5 : 3.0; }
};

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
    /// The budget banner once the limit is reached: red at 90 % opacity, a shade dark enough for
    /// its white text.
    Q_PROPERTY(QColor bannerExceeded READ bannerExceeded CONSTANT)
    /// Text that says sending is blocked or failed: red.
    Q_PROPERTY(QColor blockedText READ blockedText CONSTANT)
    /// Text on either budget banner.
    Q_PROPERTY(QColor onBanner READ onBanner CONSTANT)
    /// The budget banner while the limit is approached: orange at 90 % opacity, the nearest shade
    /// of that orange on which its white text reads at 4.5:1.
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
    /// The edge of a card or panel and the thin rules between rows and sections.
    Q_PROPERTY(QColor hairline READ hairline CONSTANT)
    /// The fainter edge of the About panel.
    Q_PROPERTY(QColor hairlineFaint READ hairlineFaint CONSTANT)
    /// The selected session row of the sidebar.
    Q_PROPERTY(QColor rowSelected READ rowSelected CONSTANT)
    /// A session row under the pointer.
    Q_PROPERTY(QColor rowHovered READ rowHovered CONSTANT)
    /// Text beside the main text: share percentages, the "$ " prefix, the calendar icon.
    Q_PROPERTY(QColor textSecondary READ textSecondary CONSTANT)
    /// Captions above and beside figures and fields.
    Q_PROPERTY(QColor textCaption READ textCaption CONSTANT)
    /// Explanations under a title, section headers, the tagline and trailing chevrons.
    Q_PROPERTY(QColor textHint READ textHint CONSTANT)
    /// The About panel's footer line.
    Q_PROPERTY(QColor textFootnote READ textFootnote CONSTANT)
    /// The filter chips of the usage page: at rest, under the pointer, and their edge.
    Q_PROPERTY(QColor chipFill READ chipFill CONSTANT)
    Q_PROPERTY(QColor chipFillHovered READ chipFillHovered CONSTANT)
    Q_PROPERTY(QColor chipBorder READ chipBorder CONSTANT)
    /// The About panel's link buttons: at rest, under the pointer, and their edge.
    Q_PROPERTY(QColor linkFill READ linkFill CONSTANT)
    Q_PROPERTY(QColor linkFillHovered READ linkFillHovered CONSTANT)
    Q_PROPERTY(QColor linkBorder READ linkBorder CONSTANT)
    /// The empty track of a proportion bar.
    Q_PROPERTY(QColor barTrack READ barTrack CONSTANT)
    /// The About panel's background, a gradient from left to right.
    Q_PROPERTY(QColor aboutGradientStart READ aboutGradientStart CONSTANT)
    Q_PROPERTY(QColor aboutGradientEnd READ aboutGradientEnd CONSTANT)
    /// The logo's colour unless told otherwise.
    Q_PROPERTY(QColor logo READ logo CONSTANT)
    /// Text and icons on a coloured ground: the avatars, the settings message bar.
    Q_PROPERTY(QColor onAccent READ onAccent CONSTANT)
    /// The knob of a switch that is on.
    Q_PROPERTY(QColor switchKnobOn READ switchKnobOn CONSTANT)
    /// The light Save button of a provider card: at rest, pressed, and its label.
    Q_PROPERTY(QColor saveButton READ saveButton CONSTANT)
    Q_PROPERTY(QColor saveButtonPressed READ saveButtonPressed CONSTANT)
    Q_PROPERTY(QColor onSaveButton READ onSaveButton CONSTANT)
    /// The icon of a provider without a stored key.
    Q_PROPERTY(QColor providerUnconfigured READ providerUnconfigured CONSTANT)
    /// The "Configured" badge's fill: the gold at 12 % opacity.
    Q_PROPERTY(QColor configuredBadge READ configuredBadge CONSTANT)
    /// The tile behind the usage history card's icon: the purple at 20 % opacity.
    Q_PROPERTY(QColor usageHistoryTile READ usageHistoryTile CONSTANT)
    /// The current session's cost in the sidebar.
    Q_PROPERTY(QColor sessionCost READ sessionCost CONSTANT)
    /// The ring around the control that has the keyboard focus.
    Q_PROPERTY(QColor focusRing READ focusRing CONSTANT)
    /// The dark veil behind a modal dialog, and the dialog's own surface.
    Q_PROPERTY(QColor dialogScrim READ dialogScrim CONSTANT)
    Q_PROPERTY(QColor dialogBackground READ dialogBackground CONSTANT)
    /// The hint inside an empty text field.
    Q_PROPERTY(QColor placeholderText READ placeholderText CONSTANT)
    /// The settings message bar when it reports a failure.
    Q_PROPERTY(QColor messageBarError READ messageBarError CONSTANT)
    /// Links in a message: the primary colour, well over 4.5:1 against the page.
    Q_PROPERTY(QColor link READ link CONSTANT)
    /// The faint ground behind inline code.
    Q_PROPERTY(QColor inlineCodeBackground READ inlineCodeBackground CONSTANT)
    /// A code block's panel, its header strip, and the faint ground of a table's header row.
    Q_PROPERTY(QColor codePanel READ codePanel CONSTANT)
    Q_PROPERTY(QColor codeHeader READ codeHeader CONSTANT)
    Q_PROPERTY(QColor tableHeader READ tableHeader CONSTANT)
    /// The bar left of a quote, and a quote's text.
    Q_PROPERTY(QColor quoteBar READ quoteBar CONSTANT)
    Q_PROPERTY(QColor quoteText READ quoteText CONSTANT)
    /// The widest the message column grows; wider windows centre it.
    Q_PROPERTY(int readingWidth READ readingWidth CONSTANT)
    /// The family code is set in.
    Q_PROPERTY(QString monoFontFamily READ monoFontFamily CONSTANT)
    /// The family every text is set in.
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    /// The family of the icon font; an icon is its ligature name set in it.
    Q_PROPERTY(QString iconFontFamily READ iconFontFamily CONSTANT)

public:
    using MaterialScheme::MaterialScheme;

    [[nodiscard]] static QColor pageBackground() { return QColor::fromRgba(0xFF0F0F0F); }
    [[nodiscard]] static QColor gold() { return QColor::fromRgba(0xFFC5A059); }
    [[nodiscard]] static QColor bannerExceeded() { return QColor::fromRgba(0xE6F33A2C); }
    [[nodiscard]] static QColor blockedText() { return QColor::fromRgba(0xFFF44336); }
    [[nodiscard]] static QColor onBanner() { return QColor::fromRgba(0xFFFFFFFF); }
    [[nodiscard]] static QColor bannerApproaching() { return QColor::fromRgba(0xE6BC7000); }
    [[nodiscard]] static QColor avatarUser() { return QColor::fromRgba(0xFF2196F3); }
    [[nodiscard]] static QColor avatarAssistant() { return QColor::fromRgba(0xFF009688); }
    [[nodiscard]] static QColor blue() { return QColor::fromRgba(0xFF2196F3); }
    [[nodiscard]] static QColor green() { return QColor::fromRgba(0xFF4CAF50); }
    [[nodiscard]] static QColor orange() { return QColor::fromRgba(0xFFFF9800); }
    [[nodiscard]] static QColor purple() { return QColor::fromRgba(0xFFBD39D3); }
    [[nodiscard]] static QColor red() { return QColor::fromRgba(0xFFF44336); }
    [[nodiscard]] static QColor indigo() { return QColor::fromRgba(0xFF4C5EC1); }
    [[nodiscard]] static QColor hairline() { return whiteAt(0.08); }
    [[nodiscard]] static QColor hairlineFaint() { return whiteAt(0.06); }
    [[nodiscard]] static QColor rowSelected() { return whiteAt(0.08); }
    [[nodiscard]] static QColor rowHovered() { return whiteAt(0.04); }
    [[nodiscard]] static QColor textSecondary() { return whiteAt(0.7); }
    [[nodiscard]] static QColor textCaption() { return whiteAt(0.6); }
    [[nodiscard]] static QColor textHint() { return whiteAt(0.5); }
    [[nodiscard]] static QColor textFootnote() { return whiteAt(0.5); }
    [[nodiscard]] static QColor chipFill() { return whiteAt(0.04); }
    [[nodiscard]] static QColor chipFillHovered() { return whiteAt(0.1); }
    [[nodiscard]] static QColor chipBorder() { return whiteAt(0.2); }
    [[nodiscard]] static QColor linkFill() { return whiteAt(0.06); }
    [[nodiscard]] static QColor linkFillHovered() { return whiteAt(0.12); }
    [[nodiscard]] static QColor linkBorder() { return whiteAt(0.12); }
    [[nodiscard]] static QColor barTrack() { return whiteAt(0.06); }
    [[nodiscard]] static QColor aboutGradientStart() { return QColor::fromRgba(0xFF1D1D24); }
    [[nodiscard]] static QColor aboutGradientEnd() { return QColor::fromRgba(0xFF101014); }
    [[nodiscard]] static QColor logo() { return QColor::fromRgba(0xFFFFFFFF); }
    [[nodiscard]] static QColor onAccent() { return QColor::fromRgba(0xFFFFFFFF); }
    [[nodiscard]] static QColor switchKnobOn() { return QColor::fromRgba(0xFFFFFFFF); }
    [[nodiscard]] static QColor saveButton() { return QColor::fromRgba(0xFFFFFFFF); }
    [[nodiscard]] static QColor saveButtonPressed() { return QColor::fromRgba(0xFFD0D0D0); }
    [[nodiscard]] static QColor onSaveButton() { return QColor::fromRgba(0xFF000000); }
    [[nodiscard]] static QColor providerUnconfigured() { return QColor::fromRgba(0xFF808080); }
    [[nodiscard]] static QColor configuredBadge() { return withAlpha(gold(), 0.12); }
    [[nodiscard]] static QColor usageHistoryTile() { return withAlpha(purple(), 0.2); }
    [[nodiscard]] static QColor sessionCost() { return green(); }
    [[nodiscard]] static QColor focusRing() { return QColor::fromRgba(vantor::scheme::primary); }
    [[nodiscard]] static QColor dialogScrim() { return QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.6f); }
    [[nodiscard]] static QColor dialogBackground() { return QColor::fromRgba(vantor::scheme::surfaceContainerHigh); }
    [[nodiscard]] static QColor placeholderText() { return whiteAt(0.6); }
    [[nodiscard]] static QColor messageBarError() { return QColor::fromRgba(0xFFE81C0D); }
    [[nodiscard]] static QColor link() { return QColor::fromRgb(vantor::scheme::primary); }
    [[nodiscard]] static QColor inlineCodeBackground() { return QColor::fromRgba(0xFF26272E); }
    [[nodiscard]] static QColor codePanel() { return QColor::fromRgb(vantor::scheme::surfaceContainer); }
    [[nodiscard]] static QColor codeHeader() { return QColor::fromRgb(vantor::scheme::surfaceContainerHigh); }
    [[nodiscard]] static QColor tableHeader() { return whiteAt(0.05); }
    [[nodiscard]] static QColor quoteBar() { return whiteAt(0.25); }
    [[nodiscard]] static QColor quoteText() { return whiteAt(0.75); }
    /// What a highlighted code element is drawn in, by its kind ("keyword", "string", "comment",
    /// ...); invalid for plain text. One palette for every language, readable on codePanel.
    [[nodiscard]] static QColor codeColour(const std::string &element);
    [[nodiscard]] static int readingWidth() { return 860; }
    [[nodiscard]] static QString monoFontFamily() { return QStringLiteral("monospace"); }
    /// The chart colour at @p index, a different one for every index: twelve picked colours
    /// (blue, green, orange, purple, red, ...), then hues spread by the golden angle.
    [[nodiscard]] static QColor chartColour(int index);
    /// How many chart colours are picked by hand (and checked for contrast one by one).
    static constexpr int pickedChartColours = 12;
    /// The colour of a chart's "Other" entry.
    [[nodiscard]] static QColor chartOther() { return QColor::fromRgba(0xFF9E9E9E); }
    /// Every foreground and background the screens put together; each must reach its
    /// minimum contrast ratio.
    [[nodiscard]] static QList<ColourPair> colourPairs();
    [[nodiscard]] static QString fontFamily() { return QStringLiteral("Inter"); }
    [[nodiscard]] static QString iconFontFamily() { return QStringLiteral("Material Icons"); }

private:
    /// White at @p alpha, with the same precision as QML's Qt.rgba(1, 1, 1, alpha).
    [[nodiscard]] static QColor whiteAt(float alpha) { return QColor::fromRgbF(1.0f, 1.0f, 1.0f, alpha); }
    /// @p colour at @p alpha, as QML's Qt.rgba(colour.r, colour.g, colour.b, alpha).
    [[nodiscard]] static QColor withAlpha(QColor colour, float alpha)
    {
        colour.setAlphaF(alpha);
        return colour;
    }
};
