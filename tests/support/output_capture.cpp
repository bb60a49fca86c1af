#include "output_capture.h"

#include <cstdio>
#include <unistd.h>

namespace vantor::test {

QStringList CapturedOutput::outLines() const
{
    QStringList lines = out.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

OutputCapture::OutputCapture()
{
    std::fflush(stdout);
    std::fflush(stderr);
    for (auto [redirect, fd] : { std::pair { &_out, STDOUT_FILENO }, std::pair { &_err, STDERR_FILENO } }) {
        if (!redirect->file.open())
            qFatal("cannot create a file to capture output");
        redirect->fd = fd;
        redirect->saved = ::dup(fd);
        ::dup2(redirect->file.handle(), fd);
    }
}

OutputCapture::~OutputCapture() { restore(); }

void OutputCapture::restore()
{
    std::fflush(stdout);
    std::fflush(stderr);
    for (Redirect *redirect : { &_out, &_err }) {
        if (redirect->saved < 0)
            continue;
        ::dup2(redirect->saved, redirect->fd);
        ::close(redirect->saved);
        redirect->saved = -1;
    }
}

CapturedOutput OutputCapture::finish()
{
    restore();
    CapturedOutput captured;
    _out.file.seek(0);
    _err.file.seek(0);
    captured.out = QString::fromUtf8(_out.file.readAll());
    captured.err = QString::fromUtf8(_err.file.readAll());
    return captured;
}

} // namespace vantor::test
