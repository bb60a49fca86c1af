#include "core/providers/image_input.h"

namespace {

ImageInput openAiModel(const QString &model)
{
    static const QStringList textOnly{QStringLiteral("gpt-3.5"), QStringLiteral("gpt-4-0"), QStringLiteral("gpt-4-32k"),
                                      QStringLiteral("o1-mini"), QStringLiteral("o1-preview"), QStringLiteral("o3-mini"),
                                      QStringLiteral("davinci"), QStringLiteral("babbage")};
    if (model == QLatin1String("gpt-4") || model.contains(QLatin1String("audio"))
        || model.contains(QLatin1String("realtime")))
        return ImageInput::refuses;
    for (const QString &prefix : textOnly) {
        if (model.startsWith(prefix))
            return ImageInput::refuses;
    }
    if (model.startsWith(QLatin1String("gpt-")) || model.startsWith(QLatin1String("chatgpt-"))
        || (model.size() > 1 && model[0] == u'o' && model[1].isDigit()))
        return ImageInput::takes;
    return ImageInput::unknown;
}

} // namespace

ImageInput imageInput(const ProviderInfo &row, const QString &model)
{
    if (row.imageModels.contains(model))
        return ImageInput::takes;
    if (row.textModels.contains(model))
        return ImageInput::refuses;
    if (row.listedImageModels.contains(model))
        return ImageInput::takes;
    if (row.listedTextModels.contains(model))
        return ImageInput::refuses;
    if (!row.builtIn)
        return ImageInput::unknown;
    switch (row.kind) {
    case ProviderKind::openAiCompatible:
        return openAiModel(model);
    case ProviderKind::gemini:
        return model.startsWith(QLatin1String("gemini-1.0")) ? ImageInput::refuses
               : model.startsWith(QLatin1String("gemini-")) ? ImageInput::takes
                                                           : ImageInput::unknown;
    case ProviderKind::anthropic:
        return model.startsWith(QLatin1String("claude-2")) || model.startsWith(QLatin1String("claude-instant"))
                   ? ImageInput::refuses
               : model.startsWith(QLatin1String("claude-")) ? ImageInput::takes
                                                           : ImageInput::unknown;
    }
    return ImageInput::unknown;
}
