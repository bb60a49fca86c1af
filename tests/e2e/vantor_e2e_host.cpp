#include "app_main.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <cstdio>

// The `vantor` program for end-to-end tests: the same start-up, but the model services are
// reached at the addresses given on the command line (a loopback server), never at the real
// ones. The shipped program has no options and reads no configuration.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption openai(QStringLiteral("openai-url"), QStringLiteral("OpenAI base address"), QStringLiteral("url"));
    const QCommandLineOption gemini(QStringLiteral("gemini-url"), QStringLiteral("Gemini base address"), QStringLiteral("url"));
    parser.addOptions({openai, gemini});
    parser.process(app);
    const QUrl openaiUrl(parser.value(openai));
    const QUrl geminiUrl(parser.value(gemini));
    for (const QUrl &url : {openaiUrl, geminiUrl}) {
        if (!url.isValid() || (url.host() != QLatin1String("127.0.0.1") && url.host() != QLatin1String("::1"))) {
            std::fprintf(stderr, "vantor_e2e_host: --openai-url and --gemini-url must be loopback addresses\n");
            return 2;
        }
    }
    return runApplication({openaiUrl, geminiUrl});
}
