#include "core/providers/provider_catalog.h"

#include "config/build_config.h"

#include <algorithm>

using namespace Qt::StringLiterals;

const QList<ProviderInfo> &providerCatalog()
{
    static const QList<ProviderInfo> catalog{
        {
            .id = u"openai"_s,
            .displayName = u"OpenAI"_s,
            .shortName = u"OpenAI"_s,
            .icon = u"auto_awesome"_s,
            .fallbackModels = {u"gpt-4o"_s, u"gpt-4o-mini"_s, u"gpt-3.5-turbo"_s},
            .defaultAddress = QUrl(QString::fromUtf8(VANTOR_OPENAI_BASE_URL)),
        },
        {
            .id = u"gemini"_s,
            .displayName = u"Google Gemini"_s,
            .shortName = u"Gemini"_s,
            .icon = u"diamond"_s,
            .fallbackModels = {u"gemini-1.5-pro"_s, u"gemini-1.5-flash"_s},
            .defaultAddress = QUrl(QString::fromUtf8(VANTOR_GEMINI_BASE_URL)),
        },
    };
    return catalog;
}

const ProviderInfo *findProviderInfo(const QString &id)
{
    const QList<ProviderInfo> &catalog = providerCatalog();
    const auto row = std::find_if(catalog.cbegin(), catalog.cend(), [&](const ProviderInfo &info) { return info.id == id; });
    return row == catalog.cend() ? nullptr : &*row;
}
