// Reads arbitrary bytes as the OpenAI and the Gemini `models` reply, raw and inside each one's
// list, and checks what comes out: names the chat-model rule offers, a Gemini name without its
// path.
#include "core/providers/chat_models.h"
#include "infrastructure/providers/model_lists.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

namespace {

void readAndCheck(const QByteArray &json)
{
    const QJsonDocument reply = QJsonDocument::fromJson(json);
    if (const auto models = ModelLists::openAi(reply)) {
        for (const QString &name : *models) {
            if (!ChatModels::isChatModel(QStringLiteral("openai"), name))
                __builtin_trap();
        }
    }
    if (const auto models = ModelLists::gemini(reply)) {
        for (const QString &name : *models) {
            if (!ChatModels::isChatModel(QStringLiteral("gemini"), name) || name.contains(QLatin1Char('/')))
                __builtin_trap();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    readAndCheck(input);
    readAndCheck("{\"data\":[{\"id\":" + input + "}]}");
    readAndCheck("{\"models\":[{\"name\":" + input + "}]}");
    return 0;
}
