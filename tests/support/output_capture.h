#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryFile>

namespace vantor::test {

/// What a piece of code wrote to standard output and standard error.
struct CapturedOutput {
    QString out;
    QString err;

    /// The lines of standard output, without their line ends.
    [[nodiscard]] QStringList outLines() const;
    /// Whether @p text appears anywhere in either stream.
    [[nodiscard]] bool contains(const QString &text) const { return out.contains(text) || err.contains(text); }
};

/// Sends the process's standard output and standard error (the file descriptors, so C, C++ and
/// Qt writers alike) to temporary files from construction until `finish()` or destruction.
///
/// Keep test assertions outside the captured span: a failure message written meanwhile would be
/// captured instead of shown.
class OutputCapture
{
public:
    OutputCapture();
    ~OutputCapture();
    OutputCapture(const OutputCapture &) = delete;
    OutputCapture &operator=(const OutputCapture &) = delete;

    /// Restores both streams and returns what was written while capturing.
    CapturedOutput finish();

private:
    struct Redirect {
        int fd = -1;
        int saved = -1;
        QTemporaryFile file;
    };
    void restore();

    Redirect _out;
    Redirect _err;
};

} // namespace vantor::test
