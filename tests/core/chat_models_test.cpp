/*
 * Checks how ChatModels::ordered() turns a provider's raw list of model ids into the list offered
 * for chatting. Each data row names a provider, the ids as listed and the result expected, and the
 * test function runs once per row. The rows cover which ids are dropped, which family each
 * remaining id gets, and the order of families and of the models within them.
 */
#include "core/providers/chat_models.h"

#include <QTest>

using namespace Qt::StringLiterals;

class ChatModelsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ordersChatModels_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QStringList>("listed");   // as the service lists them
        QTest::addColumn<QStringList>("offered");  // "id | family", in the order offered

        // The input is shuffled and holds gpt-4o twice, which must be offered once. Families run
        // from high number to low, with the o-series between GPT-5 and GPT-4.1. Within a family
        // the plain id comes before its dated snapshots, and these run newest first: gpt-4o, then
        // 2024-11-20, then 2024-05-13. Some ids that look like chat models are dropped too, such
        // as o3-pro and gpt-5.3-codex.
        QTest::newRow("openai: chat models only, newest family first, reasoning models kept")
            << u"openai"_s
            << QStringList{u"gpt-4-0613"_s, u"whisper-1"_s, u"gpt-4o-audio-preview"_s, u"o1"_s,
                           u"gpt-4o-realtime-preview"_s, u"gpt-image-1"_s, u"tts-1-hd"_s, u"gpt-4o-transcribe"_s,
                           u"gpt-3.5-turbo-instruct"_s, u"text-embedding-3-large"_s, u"omni-moderation-latest"_s,
                           u"gpt-4o-search-preview"_s, u"computer-use-preview"_s, u"dall-e-3"_s,
                           u"gpt-4o-mini-tts"_s, u"o3-pro"_s, u"o4-mini-deep-research"_s, u"babbage-002"_s,
                           u"gpt-4o"_s, u"gpt-3.5-turbo"_s, u"o4-mini"_s, u"gpt-4.1-mini"_s, u"o3"_s,
                           u"gpt-4o-2024-05-13"_s, u"gpt-4o-2024-11-20"_s, u"gpt-5"_s, u"gpt-4.1"_s,
                           u"o1-2024-12-17"_s, u"o3-mini"_s, u"gpt-4o"_s, u"chatgpt-4o-latest"_s,
                           u"ft:gpt-4o-mini:acme::abc"_s, u"gpt-4o-mini"_s, u"chat-latest"_s,
                           u"gpt-5.5-pro"_s, u"gpt-5.3-codex"_s, u"gpt-6-sol"_s, u"gpt-5.4-mini"_s}
            << QStringList{u"chat-latest | Latest"_s, u"gpt-6-sol | GPT-6"_s, u"gpt-5.4-mini | GPT-5.4"_s,
                           u"gpt-5 | GPT-5"_s,
                           u"o4-mini | o-series"_s, u"o3 | o-series"_s, u"o3-mini | o-series"_s,
                           u"o1 | o-series"_s, u"o1-2024-12-17 | o-series"_s,
                           u"gpt-4.1 | GPT-4.1"_s, u"gpt-4.1-mini | GPT-4.1"_s,
                           u"chatgpt-4o-latest | GPT-4o"_s, u"ft:gpt-4o-mini:acme::abc | GPT-4o"_s,
                           u"gpt-4o | GPT-4o"_s, u"gpt-4o-2024-11-20 | GPT-4o"_s, u"gpt-4o-2024-05-13 | GPT-4o"_s,
                           u"gpt-4o-mini | GPT-4o"_s,
                           u"gpt-4-0613 | GPT-4"_s,
                           u"gpt-3.5-turbo | GPT-3.5"_s};
        // Numbered versions follow the plain id, higher first: gemini-1.5-pro, then 002, then 001.
        // The "latest" alias has no version number and leads the list as a family of its own.
        QTest::newRow("gemini: no embedding, image, speech or answer-only models; Gemma after Gemini")
            << u"gemini"_s
            << QStringList{u"gemini-1.5-pro"_s, u"embedding-001"_s, u"text-embedding-004"_s, u"aqa"_s,
                           u"gemini-embedding-001"_s, u"imagen-3.0-generate-002"_s, u"gemini-2.5-flash-preview-tts"_s,
                           u"gemini-2.0-flash-exp-image-generation"_s, u"gemma-3-27b-it"_s, u"gemini-2.0-flash-001"_s,
                           u"gemini-2.5-pro"_s, u"gemini-2.0-flash"_s, u"gemini-flash-latest"_s,
                           u"gemini-2.5-flash"_s, u"gemini-1.5-pro-002"_s, u"gemini-1.5-pro-001"_s,
                           u"gemini-2.5-flash-preview-09-2025"_s}
            << QStringList{u"gemini-flash-latest | Gemini latest"_s,
                           u"gemini-2.5-flash | Gemini 2.5"_s,
                           u"gemini-2.5-flash-preview-09-2025 | Gemini 2.5"_s, u"gemini-2.5-pro | Gemini 2.5"_s,
                           u"gemini-2.0-flash | Gemini 2.0"_s, u"gemini-2.0-flash-001 | Gemini 2.0"_s,
                           u"gemini-1.5-pro | Gemini 1.5"_s, u"gemini-1.5-pro-002 | Gemini 1.5"_s,
                           u"gemini-1.5-pro-001 | Gemini 1.5"_s,
                           u"gemma-3-27b-it | Gemma 3"_s};
        // The family number outranks the size of the model: gpt-7-mini comes before the full
        // gpt-6.
        QTest::newRow("a family not seen before sorts by its number")
            << u"openai"_s << QStringList{u"gpt-4o"_s, u"gpt-7-mini"_s, u"gpt-6"_s}
            << QStringList{u"gpt-7-mini | GPT-7"_s, u"gpt-6 | GPT-6"_s, u"gpt-4o | GPT-4o"_s};
        QTest::newRow("nothing to chat with") << u"openai"_s << QStringList{u"dall-e-2"_s, u"tts-1"_s}
                                              << QStringList{};
        // Duplicates go even without a rule, so b, a, b becomes a, b, and each model falls into
        // the family "Other".
        QTest::newRow("a provider without a rule keeps every model, by name")
            << u"local"_s << QStringList{u"b"_s, u"a"_s, u"b"_s} << QStringList{u"a | Other"_s, u"b | Other"_s};
    }

    void ordersChatModels()
    {
        QFETCH(QString, provider);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, offered);

        QStringList got;
        // Joining id and family into one string lets a single list comparison catch a wrong id, a
        // wrong family, a wrong position and a missing or extra model.
        for (const ChatModel &model : ChatModels::ordered(provider, listed))
            got.append(model.id + u" | "_s + model.family);
        QCOMPARE(got, offered);
    }
};

QTEST_GUILESS_MAIN(ChatModelsTest)
#include "chat_models_test.moc"
