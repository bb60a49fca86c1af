#include "core/providers/chat_models.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

/// Where a model sorts: its family and that family's age, then its place inside the family.
struct ModelRank {
    QString family;
    /// Higher is newer; families of no known kind get -1 and come last.
    double familyAge = -1.0;
    /// A generation inside the family (o4 over o3); 0 where the family has none.
    double generation = 0.0;
    /// The id without its snapshot suffix, so that a model's snapshots stay together.
    QString stem;
    /// The snapshot suffix ("2024-08-06", "0613", "001"); empty for the undated alias.
    QString snapshot;
};

const QString otherFamily = u"Other"_s;

// Words that mark models which cannot take a chat request: speech in or out, images,
// embeddings, moderation, search and agent previews, completion-only and responses-only models.
constexpr std::array openAINotChat{u"audio", u"realtime", u"image", u"tts", u"transcribe", u"whisper",
                                   u"instruct", u"embedding", u"moderation", u"search", u"computer-use",
                                   u"deep-research", u"codex", u"-pro"};
constexpr std::array geminiNotChat{u"embedding", u"imagen", u"aqa", u"tts", u"image", u"audio", u"live",
                                   u"computer-use"};

bool containsAny(const QString &id, const auto &words)
{
    return std::any_of(words.begin(), words.end(), [&](const char16_t *word) { return id.contains(QStringView(word)); });
}

/// The part of an id a rule reads: lower case, without a fine-tune's "ft:" prefix and owner.
QString baseId(const QString &model)
{
    QString id = model.toLower();
    if (id.startsWith(u"ft:"_s))
        id = id.sliced(3).section(u':', 0, 0);
    return id;
}

void splitSnapshot(const QString &id, ModelRank &rank)
{
    static const QRegularExpression suffix(u"-(\\d{4}-\\d{2}-\\d{2}|\\d{2}-\\d{4}|\\d{2}-\\d{2}|\\d{3,4})$"_s);
    const QRegularExpressionMatch match = suffix.match(id);
    rank.stem = match.hasMatch() ? id.first(match.capturedStart()) : id;
    rank.snapshot = match.captured(1);
}

ModelRank openAIRank(const QString &id)
{
    static const QRegularExpression gpt(u"^(?:chat)?gpt-(\\d+(?:\\.\\d+)?)(o?)(?:-|$)"_s);
    static const QRegularExpression reasoning(u"^o(\\d+)(?:-|$)"_s);
    ModelRank rank;
    if (id == u"chat-latest"_s) {
        // An alias that always names the newest chat model.
        rank.family = u"Latest"_s;
        rank.familyAge = 10000.0;
    } else if (const QRegularExpressionMatch match = gpt.match(id); match.hasMatch()) {
        const bool omni = !match.captured(2).isEmpty();
        rank.family = u"GPT-"_s + match.captured(1) + match.captured(2);
        // GPT-4o came after GPT-4 and before GPT-4.1.
        rank.familyAge = match.captured(1).toDouble() + (omni ? 0.05 : 0.0);
    } else if (const QRegularExpressionMatch match = reasoning.match(id); match.hasMatch()) {
        rank.family = u"o-series"_s;
        // The reasoning models came after GPT-4.5 and before GPT-5.
        rank.familyAge = 4.6;
        rank.generation = match.captured(1).toDouble();
    } else {
        rank.family = otherFamily;
    }
    return rank;
}

ModelRank geminiRank(const QString &id)
{
    static const QRegularExpression versioned(u"^(gemini|gemma)-(\\d+(?:\\.\\d+)?)(?:-|$)"_s);
    ModelRank rank;
    if (const QRegularExpressionMatch match = versioned.match(id); match.hasMatch()) {
        const bool gemini = match.captured(1) == u"gemini"_s;
        rank.family = (gemini ? u"Gemini "_s : u"Gemma "_s) + match.captured(2);
        // The open Gemma models are listed after every Gemini family.
        rank.familyAge = match.captured(2).toDouble() + (gemini ? 1000.0 : 0.0);
    } else if (id.startsWith(u"gemini-"_s) && id.endsWith(u"-latest"_s)) {
        // An alias that always names the newest model of its line.
        rank.family = u"Gemini latest"_s;
        rank.familyAge = 10000.0;
    } else if (id.startsWith(u"gemini-pro"_s) || id.startsWith(u"gemini-ultra"_s)) {
        // The first models, from before the ids carried a version.
        rank.family = u"Gemini 1.0"_s;
        rank.familyAge = 1001.0;
    } else {
        rank.family = otherFamily;
    }
    return rank;
}

ModelRank rankOf(const QString &provider, const QString &model)
{
    const QString id = baseId(model);
    ModelRank rank = provider == u"openai"_s ? openAIRank(id)
        : provider == u"gemini"_s            ? geminiRank(id)
                                             : ModelRank{.family = otherFamily};
    splitSnapshot(model.toLower(), rank);
    return rank;
}

} // namespace

bool ChatModels::isChatModel(const QString &provider, const QString &model)
{
    const QString id = baseId(model);
    if (provider == u"openai"_s)
        return openAIRank(id).family != otherFamily && !containsAny(id, openAINotChat);
    if (provider == u"gemini"_s)
        return (id.startsWith(u"gemini-"_s) || id.startsWith(u"gemma-"_s)) && !containsAny(id, geminiNotChat);
    return !model.isEmpty();
}

QString ChatModels::family(const QString &provider, const QString &model)
{
    return rankOf(provider, model).family;
}

QList<ChatModel> ChatModels::ordered(const QString &provider, const QStringList &models)
{
    QList<std::pair<ModelRank, QString>> ranked;
    for (const QString &model : models) {
        const bool seen = std::any_of(ranked.cbegin(), ranked.cend(), [&](const auto &row) { return row.second == model; });
        if (!seen && isChatModel(provider, model))
            ranked.append({rankOf(provider, model), model});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &left, const auto &right) {
        const ModelRank &a = left.first;
        const ModelRank &b = right.first;
        if (a.familyAge != b.familyAge)
            return a.familyAge > b.familyAge;
        if (a.family != b.family)
            return a.family < b.family;
        if (a.generation != b.generation)
            return a.generation > b.generation;
        if (a.stem != b.stem)
            return a.stem < b.stem;
        // The undated alias first, then the snapshots from the newest.
        if (a.snapshot.isEmpty() != b.snapshot.isEmpty())
            return a.snapshot.isEmpty();
        return a.snapshot > b.snapshot;
    });
    QList<ChatModel> result;
    result.reserve(ranked.size());
    for (auto &[rank, model] : ranked)
        result.append({.id = std::move(model), .family = std::move(rank.family)});
    return result;
}
