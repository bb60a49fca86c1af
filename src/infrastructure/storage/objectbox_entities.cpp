/*
 * Constructors for the entities that need values at creation. Other fields, such as the id, start
 * from the defaults in the class, and fromFlatBuffer() assigns them afterwards when a record is
 * read.
 */
#include "infrastructure/storage/objectbox_entities.h"

#include <utility>

// The initialisers follow the order of the members, which begins with the title, while the
// parameters begin with the model. Callers pass strings by position, so the parameter order
// matters.
ChatSessionEntity::ChatSessionEntity(QString selectedModel, QString selectedProvider, QString title,
                                     DateTime createdAt)
    : title(std::move(title)), createdAt(createdAt), selectedModel(std::move(selectedModel)),
      selectedProvider(std::move(selectedProvider))
{
}

ChatMessageEntity::ChatMessageEntity(QString content, QString role, DateTime timestamp,
                                     std::optional<std::int64_t> estimatedTokens,
                                     std::optional<double> estimatedCost)
    : content(std::move(content)), role(std::move(role)), timestamp(timestamp), estimatedTokens(estimatedTokens),
      estimatedCost(estimatedCost)
{
}

AppSettingsEntity::AppSettingsEntity(double budgetLimit, bool blockOnLimit)
    : budgetLimit(budgetLimit), blockOnLimit(blockOnLimit)
{
}

PriceOverrideEntity::PriceOverrideEntity(QString provider, QString model, double inputPerMillion,
                                         double cachedInputPerMillion, double outputPerMillion, DateTime setAt)
    : provider(std::move(provider)), model(std::move(model)), inputPerMillion(inputPerMillion),
      cachedInputPerMillion(cachedInputPerMillion), outputPerMillion(outputPerMillion), setAt(setAt)
{
}
