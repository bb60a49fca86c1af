#pragma once

// The data model of the application's database, with fixed ids and uids, and the bindings that
// move the entities in and out of it. The ids and uids never change: every stored database is
// read through them.
//
// Nothing generates this file or objectbox.g.cpp; they are kept by hand. To add a stored property:
//
// 1. Id and slot. The property takes the next id of its entity (the last one + 1; ids have no gaps
//    and are never reused or renumbered). Property id k is stored in slot k - 1 of the record's
//    FlatBuffers table (vtable field offset 4 + 2 * (k - 1)). A property that is no longer used
//    stays in the model, so that its id and slot stay taken.
// 2. Uid. A new random 64-bit number (for example `od -An -N8 -tu8 /dev/urandom`), never copied
//    from another property. The id and the uid together name the property in every database.
// 3. The model record. Add the id to the entity's enum below and the property to buildModel() in
//    objectbox.g.cpp: id, uid, name, type and flags, through optionalProperty() when the field is
//    written only while the object holds a value. Each database stores the model it was written
//    with (Model::describe); a database written before the change still opens, reads the new slot
//    as absent (0, 0.0, false, the empty text, the epoch) and is then stored with the new model,
//    which the older version of the program refuses. Changing the uid, type or flags of a property
//    that is already stored makes every existing database refuse to open.
// 4. The entity. Add the field to its class in objectbox_entities.h (and to its constructor).
// 5. The binding. Write the field in toFlatBuffer() (strings before StartTable(), scalars between
//    StartTable() and finish()) and read it in fromFlatBuffer() through RecordView.
// 6. An index (rare). Flag it PropertyFlags::indexed and give it the next index id with a new uid;
//    the engine creates the index table, but records stored before are not in it until stored again.
// 7. vantor-db. The dumper and the checker go by the model, so a property of an existing type needs
//    nothing there. A new PropertyType needs a case in RecordView::verify(), in RecordDumper's
//    field writer and, when indexed, in the checker's reading of index values.
// 8. Tests. Add the field to the round trips and to the slot-by-slot read of the stored layout in
//    tests/storage/object_store_test.cpp, and to the expected dump line in vantor_db_test.cpp.

#include "infrastructure/storage/engine/box.h"
#include "infrastructure/storage/engine/model.h"

#include <cstdint>
#include <memory>

namespace flatbuffers {
class FlatBufferBuilder;
}

class ChatMessageEntity;
class ChatSessionEntity;
class AppSettingsEntity;
class PriceOverrideEntity;
class ProviderEntity;
class PriceListEntity;
class PresetEntity;
class UsageTotalEntity;

/// The property ids of ChatMessageEntity (entity 1); property k occupies table slot k - 1.
namespace ChatMessageProperty {
enum : std::uint32_t {
    id = 1,
    content,
    role,
    timestamp,
    estimatedTokens,
    estimatedCost,
    sessionId,
    inputTokens,
    cachedInputTokens,
    outputTokens,
    reasoningTokens,
    tokensEstimated,
    cost,
    priceEntry,
    outcome,
    versionOf,
    superseded,
    cacheWriteTokens,
    reasoning,
    attachments,
};
}
/// The property ids of ChatSessionEntity (entity 2).
namespace ChatSessionProperty {
enum : std::uint32_t {
    id = 1,
    title,
    createdAt,
    selectedModel,
    selectedProvider,
    deletedAt,
    systemPrompt,
    temperature,
    maxOutputTokens,
    reasoningEffort,
};
}
/// The property ids of AppSettingsEntity (entity 3).
namespace AppSettingsProperty {
enum : std::uint32_t { id = 1, budgetLimit, blockOnLimit, lastSessionId, usageTotalsVersion, priceAddress, checkPricesWeekly };
}
/// The property ids of PriceOverrideEntity (entity 4).
namespace PriceOverrideProperty {
enum : std::uint32_t { id = 1, provider, model, inputPerMillion, cachedInputPerMillion, outputPerMillion, setAt };
}

/// The property ids of UsageTotalEntity (entity 5).
namespace UsageTotalProperty {
enum : std::uint32_t {
    id = 1,
    sessionId,
    day,
    provider,
    model,
    messages,
    inputTokens,
    cachedInputTokens,
    outputTokens,
    reasoningTokens,
    estimatedTokens,
    cost,
    estimatedCost,
    priceUnknownMessages,
    lastMessageMs,
    answers,
    cacheWriteTokens,
};
}

/// The property ids of ProviderEntity (entity 6).
namespace ProviderProperty {
enum : std::uint32_t {
    id = 1,
    providerId,
    displayName,
    kind,
    address,
    models,
    needsKey,
    markedLocal,
    leftOutParameters,
    removedAt,
    imageModels,
    textModels,
};
}

/// The property ids of PriceListEntity (entity 7).
namespace PriceListProperty {
enum : std::uint32_t { id = 1, origin, importedAt, content };
}

/// The property ids of PresetEntity (entity 8).
namespace PresetProperty {
enum : std::uint32_t { id = 1, name, systemPrompt, provider, model, temperature, maxOutputTokens, reasoningEffort, isDefault };
}

/// The model: ChatMessageEntity (1), ChatSessionEntity (2), AppSettingsEntity (3),
/// PriceOverrideEntity (4), UsageTotalEntity (5), ProviderEntity (6), PriceListEntity (7),
/// PresetEntity (8), with their properties and two indexes: on
/// ChatMessageEntity.sessionId, through which ChatSessionEntity.messages finds its messages, and
/// on UsageTotalEntity.sessionId.
[[nodiscard]] const Model &getObjectBoxModel();

template<>
struct EntityBinding<ChatMessageEntity> : EntityBindingBase<ChatMessageEntity> {
    [[nodiscard]] static const ModelEntity &entity();
    static void toFlatBuffer(flatbuffers::FlatBufferBuilder &builder, const ChatMessageEntity &message);
    /// Keeps the usage totals in step with the message (UsageTotals::onMessagePut).
    static void beforePut(const Store &store, StoreTransaction &txn, const ChatMessageEntity &message);
    /// Also binds `session` to @p store, so that reading it loads the session.
    [[nodiscard]] static std::shared_ptr<ChatMessageEntity> fromFlatBuffer(const Store &store, const RecordView &record);
    static void afterPut(const Store &store, ChatMessageEntity &message);
};

template<>
struct EntityBinding<ChatSessionEntity> : EntityBindingBase<ChatSessionEntity> {
    [[nodiscard]] static const ModelEntity &entity();
    static void toFlatBuffer(flatbuffers::FlatBufferBuilder &builder, const ChatSessionEntity &session);
    /// Also binds `messages` to @p store through the backlink on ChatMessageEntity.sessionId.
    [[nodiscard]] static std::shared_ptr<ChatSessionEntity> fromFlatBuffer(const Store &store, const RecordView &record);
    /// Stores the messages added to `messages` since the last put, pointing at @p session.
    static void putRelated(const Store &store, StoreTransaction &txn, ChatSessionEntity &session);
    static void afterPut(const Store &store, ChatSessionEntity &session);
};

template<>
struct EntityBinding<AppSettingsEntity> : EntityBindingBase<AppSettingsEntity> {
    [[nodiscard]] static const ModelEntity &entity();
    static void toFlatBuffer(flatbuffers::FlatBufferBuilder &builder, const AppSettingsEntity &settings);
    [[nodiscard]] static std::shared_ptr<AppSettingsEntity> fromFlatBuffer(const Store &store, const RecordView &record);
};

template<>
struct EntityBinding<PriceOverrideEntity> : EntityBindingBase<PriceOverrideEntity> {
    [[nodiscard]] static const ModelEntity &entity();
    static void toFlatBuffer(flatbuffers::FlatBufferBuilder &builder, const PriceOverrideEntity &price);
    [[nodiscard]] static std::shared_ptr<PriceOverrideEntity> fromFlatBuffer(const Store &store, const RecordView &record);
};

template<>
struct EntityBinding<UsageTotalEntity> : EntityBindingBase<UsageTotalEntity> {
    [[nodiscard]] static const ModelEntity &entity();
    static void toFlatBuffer(flatbuffers::FlatBufferBuilder &builder, const UsageTotalEntity &total);
    [[nodiscard]] static std::shared_ptr<UsageTotalEntity> fromFlatBuffer(const Store &store, const RecordView &record);
};

template<>
struct EntityBinding<ProviderEntity> : EntityBindingBase<ProviderEntity> {
    [[nodiscard]] static const ModelEntity &entity();
    static void toFlatBuffer(flatbuffers::FlatBufferBuilder &builder, const ProviderEntity &provider);
    [[nodiscard]] static std::shared_ptr<ProviderEntity> fromFlatBuffer(const Store &store, const RecordView &record);
};

template<>
struct EntityBinding<PriceListEntity> : EntityBindingBase<PriceListEntity> {
    [[nodiscard]] static const ModelEntity &entity();
    static void toFlatBuffer(flatbuffers::FlatBufferBuilder &builder, const PriceListEntity &list);
    [[nodiscard]] static std::shared_ptr<PriceListEntity> fromFlatBuffer(const Store &store, const RecordView &record);
};

template<>
struct EntityBinding<PresetEntity> : EntityBindingBase<PresetEntity> {
    [[nodiscard]] static const ModelEntity &entity();
    static void toFlatBuffer(flatbuffers::FlatBufferBuilder &builder, const PresetEntity &preset);
    [[nodiscard]] static std::shared_ptr<PresetEntity> fromFlatBuffer(const Store &store, const RecordView &record);
};
