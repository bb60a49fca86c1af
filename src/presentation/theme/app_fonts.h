#pragma once

/// The typefaces compiled into the program: the Inter faces for every text and the icon font.
class AppFonts
{
public:
    /// Adds every bundled face to the application's font database and makes Inter the
    /// application font. Call once, after the QGuiApplication exists and before any window.
    /// Returns false, after a warning naming the face, when a bundled face cannot be loaded.
    static bool install();
};
