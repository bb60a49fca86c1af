#include "infrastructure/storage/objectbox.g.h"

#include "infrastructure/storage/objectbox_entities.h"
#include "infrastructure/storage/usage_totals.h"

#include <flatbuffers/flatbuffers.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace {

namespace message = ChatMessageProperty;
namespace session = ChatSessionProperty;
namespace settings = AppSettingsProperty;
namespace price = PriceOverrideProperty;
namespace total = UsageTotalProperty;
namespace provider = ProviderProperty;
namespace priceList = PriceListProperty;
namespace preset = PresetProperty;

enum Entity : std::size_t {
    messageEntity,
    sessionEntity,
    settingsEntity,
    priceEntity,
    totalEntity,
    providerEntity,
    priceListEntity,
    presetEntity
};

ModelProperty property(std::uint32_t id, std::uint64_t uid, const char *name, PropertyType type,
                       std::uint32_t flags = 0)
{
    ModelProperty p;
    p.idUid = {id, uid};
    p.name = QString::fromLatin1(name);
    p.type = type;
    p.flags = flags;
    return p;
}

ModelProperty optionalProperty(std::uint32_t id, std::uint64_t uid, const char *name, PropertyType type)
{
    ModelProperty p = property(id, uid, name, type);
    p.optional = true;
    return p;
}

ModelEntity entity(std::uint32_t id, std::uint64_t uid, const char *name)
{
    ModelEntity e;
    e.idUid = {id, uid};
    e.name = QString::fromLatin1(name);
    return e;
}

Model buildModel()
{
    using T = PropertyType;
    const auto idFlag = PropertyFlags::id;
    Model model;

    ModelEntity m = entity(1, 7458871411463573368ULL, "ChatMessageEntity");
    ModelProperty sessionId = property(7, 3873964652748130017ULL, "sessionId", T::Relation,
                                       PropertyFlags::indexed | PropertyFlags::indexPartialSkipZero);
    sessionId.index = {1, 3643020334604267465ULL};
    m.properties = {
        property(1, 1956111505892853562ULL, "id", T::Long, idFlag),
        property(2, 4156066204207142179ULL, "content", T::String),
        property(3, 7956142709383740204ULL, "role", T::String),
        property(4, 4797666192326777968ULL, "timestamp", T::Date),
        optionalProperty(5, 8405762128786076914ULL, "estimatedTokens", T::Long),
        optionalProperty(6, 1090035181450707871ULL, "estimatedCost", T::Double),
        sessionId,
        optionalProperty(8, 11358449585283564403ULL, "inputTokens", T::Long),
        optionalProperty(9, 1297881843210421287ULL, "cachedInputTokens", T::Long),
        optionalProperty(10, 7924579028266056588ULL, "outputTokens", T::Long),
        optionalProperty(11, 18328601089727416432ULL, "reasoningTokens", T::Long),
        property(12, 2347036728711280074ULL, "tokensEstimated", T::Bool),
        optionalProperty(13, 17287106471260555213ULL, "cost", T::Double),
        property(14, 16314542655263181017ULL, "priceEntry", T::String),
        property(15, 11803892343455494222ULL, "outcome", T::String),
        property(16, 7576536965492881437ULL, "versionOf", T::Long),
        property(17, 6505733129642974039ULL, "superseded", T::Bool),
        optionalProperty(18, 6252026164876406663ULL, "cacheWriteTokens", T::Long),
        optionalProperty(19, 12760102262371958580ULL, "reasoning", T::String),
        optionalProperty(20, 6757227779970089769ULL, "attachments", T::String),
    };

    ModelEntity s = entity(2, 4219731854516186011ULL, "ChatSessionEntity");
    s.properties = {
        property(1, 1762263540956521470ULL, "id", T::Long, idFlag),
        property(2, 2127559019745157922ULL, "title", T::String),
        property(3, 6930892090358354320ULL, "createdAt", T::Date),
        property(4, 7345138939472983851ULL, "selectedModel", T::String),
        property(5, 8952544034938923350ULL, "selectedProvider", T::String),
        optionalProperty(6, 12639207303872803097ULL, "deletedAt", T::Date),
        optionalProperty(7, 16346986411548025970ULL, "systemPrompt", T::String),
        optionalProperty(8, 6848366231895127676ULL, "temperature", T::Double),
        optionalProperty(9, 17971524560816824061ULL, "maxOutputTokens", T::Long),
        optionalProperty(10, 17522196763310968894ULL, "reasoningEffort", T::String),
    };

    ModelEntity a = entity(3, 7277343937576684152ULL, "AppSettingsEntity");
    a.properties = {
        property(1, 4775809739107013484ULL, "id", T::Long, idFlag),
        property(2, 2751849935647987923ULL, "budgetLimit", T::Double),
        property(3, 265515768545759117ULL, "blockOnLimit", T::Bool),
        property(4, 1547700319081378771ULL, "lastSessionId", T::Long),
        property(5, 10441034033413526746ULL, "usageTotalsVersion", T::Long),
        property(6, 9482236163395188790ULL, "priceAddress", T::String),
        property(7, 226690707403242429ULL, "checkPricesWeekly", T::Bool),
    };

    ModelEntity p = entity(4, 15390313358989482193ULL, "PriceOverrideEntity");
    p.properties = {
        property(1, 9618443132143893845ULL, "id", T::Long, idFlag),
        property(2, 8103503157117830083ULL, "provider", T::String),
        property(3, 1879995994855229013ULL, "model", T::String),
        property(4, 17875984874229760855ULL, "inputPerMillion", T::Double),
        property(5, 5694194847843502357ULL, "cachedInputPerMillion", T::Double),
        property(6, 2056245536674044760ULL, "outputPerMillion", T::Double),
        property(7, 5042761254961961694ULL, "setAt", T::Date),
    };

    ModelEntity u = entity(5, 12743685055910621023ULL, "UsageTotalEntity");
    // Not skipping zero: messages without a chat are totalled under session 0.
    ModelProperty totalSession = property(2, 11231980143032242067ULL, "sessionId", T::Relation, PropertyFlags::indexed);
    totalSession.index = {2, 4275722058335694457ULL};
    u.properties = {
        property(1, 1300819812091739114ULL, "id", T::Long, idFlag),
        totalSession,
        property(3, 2043706790039866403ULL, "day", T::Long),
        property(4, 12560444965829731698ULL, "provider", T::String),
        property(5, 13189444430543922658ULL, "model", T::String),
        property(6, 17510256535336801716ULL, "messages", T::Long),
        property(7, 9210203144472126958ULL, "inputTokens", T::Long),
        property(8, 7270353303983045808ULL, "cachedInputTokens", T::Long),
        property(9, 13975847630180984525ULL, "outputTokens", T::Long),
        property(10, 8829974346061203855ULL, "reasoningTokens", T::Long),
        property(11, 14441026230099320697ULL, "estimatedTokens", T::Long),
        property(12, 16872905642370589895ULL, "cost", T::Double),
        property(13, 13816068235050438486ULL, "estimatedCost", T::Double),
        property(14, 15879755696227193343ULL, "priceUnknownMessages", T::Long),
        property(15, 4898237237367488039ULL, "lastMessageMs", T::Long),
        property(16, 8200052032822803919ULL, "answers", T::Long),
        property(17, 6775179338706394864ULL, "cacheWriteTokens", T::Long),
    };

    ModelEntity r = entity(6, 5827367949468329069ULL, "ProviderEntity");
    r.properties = {
        property(1, 7134627344164679672ULL, "id", T::Long, idFlag),
        property(2, 8206797944260735998ULL, "providerId", T::String),
        property(3, 5218986265709804545ULL, "displayName", T::String),
        property(4, 9055893985369424858ULL, "kind", T::String),
        property(5, 4816134480734001457ULL, "address", T::String),
        property(6, 6868180840571137069ULL, "models", T::String),
        property(7, 7628349486821265809ULL, "needsKey", T::Bool),
        property(8, 4761723150678595224ULL, "markedLocal", T::Bool),
        property(9, 9022821812561385974ULL, "leftOutParameters", T::String),
        optionalProperty(10, 9156374805770556064ULL, "removedAt", T::Date),
        optionalProperty(11, 4361201293618110291ULL, "imageModels", T::String),
        optionalProperty(12, 6345252027748026417ULL, "textModels", T::String),
    };

    ModelEntity l = entity(7, 5143287758184333982ULL, "PriceListEntity");
    l.properties = {
        property(1, 4628492613358741815ULL, "id", T::Long, idFlag),
        property(2, 5245900458357646018ULL, "origin", T::String),
        property(3, 4947720145814648873ULL, "importedAt", T::Date),
        property(4, 6036045338245277697ULL, "content", T::String),
    };

    ModelEntity t = entity(8, 7972681591588999672ULL, "PresetEntity");
    t.properties = {
        property(1, 12892138980128906429ULL, "id", T::Long, idFlag),
        property(2, 11421768017431772245ULL, "name", T::String),
        property(3, 7301024711686756602ULL, "systemPrompt", T::String),
        property(4, 6669633665194360501ULL, "provider", T::String),
        property(5, 9501038816717601847ULL, "model", T::String),
        optionalProperty(6, 2818617725289658323ULL, "temperature", T::Double),
        optionalProperty(7, 12171892198036541687ULL, "maxOutputTokens", T::Long),
        property(8, 16687743042798563327ULL, "reasoningEffort", T::String),
        property(9, 16259004802281768650ULL, "isDefault", T::Bool),
    };

    model.entities = {std::move(m), std::move(s), std::move(a), std::move(p), std::move(u), std::move(r), std::move(l),
                      std::move(t)};
    return model;
}

flatbuffers::voffset_t field(std::uint32_t propertyId)
{
    return static_cast<flatbuffers::voffset_t>(4 + 2 * (propertyId - 1));
}

/// The length of a text encoded a piece at a time on its way into a record.
constexpr qsizetype utf8Piece = 16 * 1024;

/// Calls @p each with @p text in UTF-8, utf8Piece characters at a time.
template<typename Each> void forEachUtf8Piece(QStringView text, Each &&each)
{
    // Each piece is encoded as toUtf8() encodes a whole text, and a surrogate pair is never split
    // between two: the pieces put together are the text's toUtf8(), a lone surrogate's "?" too.
    for (qsizetype at = 0; at < text.size();) {
        qsizetype count = std::min(utf8Piece, text.size() - at);
        if (at + count < text.size() && text[at + count - 1].isHighSurrogate())
            --count;
        const QByteArray utf8 = text.sliced(at, count).toUtf8();
        each(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        at += count;
    }
}

flatbuffers::Offset<flatbuffers::String> writeString(flatbuffers::FlatBufferBuilder &builder, const QString &text)
{
    if (text.size() <= utf8Piece) {
        const QByteArray utf8 = text.toUtf8();
        return builder.CreateString(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    }
    // A long text (an answer of many megabytes) is written into the record as it is encoded,
    // counted first, so that no whole UTF-8 copy of it is held on the way.
    std::size_t length = 0;
    forEachUtf8Piece(text, [&](const char *, std::size_t size) { length += size; });
    // As FlatBufferBuilder::CreateString lays a string out: its length, its bytes, a closing NUL.
    builder.PreAlign<flatbuffers::uoffset_t>(length + 1);
    builder.Pad(1);
    builder.Pad(length);
    char *out = reinterpret_cast<char *>(builder.GetCurrentBufferPointer());
    std::size_t written = 0;
    forEachUtf8Piece(text, [&](const char *utf8, std::size_t size) {
        if (written + size > length)
            throw std::logic_error("a text came out longer in UTF-8 than it was counted");
        std::memcpy(out + written, utf8, size);
        written += size;
    });
    builder.PushElement(static_cast<flatbuffers::uoffset_t>(length));
    return flatbuffers::Offset<flatbuffers::String>(builder.GetSize());
}

/// Nothing (a null offset, not to be added) for an empty @p text.
flatbuffers::Offset<flatbuffers::String> writeOptionalString(flatbuffers::FlatBufferBuilder &builder, const QString &text)
{
    return text.isEmpty() ? flatbuffers::Offset<flatbuffers::String>() : writeString(builder, text);
}

void writeInteger(flatbuffers::FlatBufferBuilder &builder, std::uint32_t propertyId, std::int64_t value)
{
    builder.AddElement<std::int64_t>(field(propertyId), value, 0);
}

void writeOptionalInteger(flatbuffers::FlatBufferBuilder &builder, std::uint32_t propertyId,
                          std::optional<std::int64_t> value)
{
    if (value)
        writeInteger(builder, propertyId, *value);
}

void writeReal(flatbuffers::FlatBufferBuilder &builder, std::uint32_t propertyId, double value)
{
    builder.AddElement<double>(field(propertyId), value, 0.0);
}

void writeBoolean(flatbuffers::FlatBufferBuilder &builder, std::uint32_t propertyId, bool value)
{
    builder.AddElement<std::uint8_t>(field(propertyId), value ? 1 : 0, 0);
}

void finish(flatbuffers::FlatBufferBuilder &builder, flatbuffers::uoffset_t tableStart)
{
    builder.Finish(flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(tableStart)));
}

const ModelProperty &sessionBacklink()
{
    return getObjectBoxModel().entities[messageEntity].property(message::sessionId);
}

} // namespace

const Model &getObjectBoxModel()
{
    static const Model model = buildModel();
    return model;
}

// ChatMessageEntity

const ModelEntity &EntityBinding<ChatMessageEntity>::entity()
{
    return getObjectBoxModel().entities[messageEntity];
}

void EntityBinding<ChatMessageEntity>::toFlatBuffer(flatbuffers::FlatBufferBuilder &builder,
                                                     const ChatMessageEntity &m)
{
    const auto content = writeString(builder, m.content);
    const auto role = writeString(builder, m.role);
    const auto priceEntry = writeString(builder, m.priceEntry);
    const auto outcome = writeString(builder, m.outcome);
    // Most messages have no thinking: nothing is written for them.
    const auto reasoning = writeOptionalString(builder, m.reasoning);
    const auto attachments = writeOptionalString(builder, m.attachments);
    const auto start = builder.StartTable();
    writeInteger(builder, message::id, static_cast<std::int64_t>(m.id));
    builder.AddOffset(field(message::content), content);
    builder.AddOffset(field(message::role), role);
    writeInteger(builder, message::timestamp, toEpochMilliseconds(m.timestamp));
    writeOptionalInteger(builder, message::estimatedTokens, m.estimatedTokens);
    if (m.estimatedCost)
        writeReal(builder, message::estimatedCost, *m.estimatedCost);
    writeInteger(builder, message::sessionId, static_cast<std::int64_t>(m.session.targetId()));
    writeOptionalInteger(builder, message::inputTokens, m.inputTokens);
    writeOptionalInteger(builder, message::cachedInputTokens, m.cachedInputTokens);
    writeOptionalInteger(builder, message::cacheWriteTokens, m.cacheWriteTokens);
    writeOptionalInteger(builder, message::outputTokens, m.outputTokens);
    writeOptionalInteger(builder, message::reasoningTokens, m.reasoningTokens);
    writeBoolean(builder, message::tokensEstimated, m.tokensEstimated);
    if (m.cost)
        writeReal(builder, message::cost, *m.cost);
    builder.AddOffset(field(message::priceEntry), priceEntry);
    builder.AddOffset(field(message::outcome), outcome);
    writeInteger(builder, message::versionOf, static_cast<std::int64_t>(m.versionOf));
    writeBoolean(builder, message::superseded, m.superseded);
    if (!reasoning.IsNull())
        builder.AddOffset(field(message::reasoning), reasoning);
    if (!attachments.IsNull())
        builder.AddOffset(field(message::attachments), attachments);
    finish(builder, start);
}

std::shared_ptr<ChatMessageEntity> EntityBinding<ChatMessageEntity>::fromFlatBuffer(const Store &store,
                                                                                     const RecordView &r)
{
    auto m = std::make_shared<ChatMessageEntity>(r.string(message::content), r.string(message::role),
                                                 fromEpochMilliseconds(r.integer(message::timestamp)),
                                                 r.optionalInteger(message::estimatedTokens),
                                                 r.optionalReal(message::estimatedCost));
    m->id = static_cast<std::uint64_t>(r.integer(message::id));
    m->inputTokens = r.optionalInteger(message::inputTokens);
    m->cachedInputTokens = r.optionalInteger(message::cachedInputTokens);
    m->cacheWriteTokens = r.optionalInteger(message::cacheWriteTokens);
    m->outputTokens = r.optionalInteger(message::outputTokens);
    m->reasoningTokens = r.optionalInteger(message::reasoningTokens);
    m->tokensEstimated = r.boolean(message::tokensEstimated);
    m->cost = r.optionalReal(message::cost);
    m->priceEntry = r.string(message::priceEntry);
    m->outcome = r.string(message::outcome);
    m->versionOf = static_cast<std::uint64_t>(r.integer(message::versionOf));
    m->superseded = r.boolean(message::superseded);
    m->reasoning = r.string(message::reasoning);
    m->attachments = r.string(message::attachments);
    m->session.setTargetId(static_cast<std::uint64_t>(r.integer(message::sessionId)));
    m->session.bind(store);
    return m;
}

void EntityBinding<ChatMessageEntity>::beforePut(const Store &store, StoreTransaction &txn,
                                                  const ChatMessageEntity &m)
{
    UsageTotals::onMessagePut(store, txn, m);
}

void EntityBinding<ChatMessageEntity>::afterPut(const Store &store, ChatMessageEntity &m)
{
    m.session.bind(store);
}

// ChatSessionEntity

const ModelEntity &EntityBinding<ChatSessionEntity>::entity()
{
    return getObjectBoxModel().entities[sessionEntity];
}

void EntityBinding<ChatSessionEntity>::toFlatBuffer(flatbuffers::FlatBufferBuilder &builder,
                                                     const ChatSessionEntity &s)
{
    const auto title = writeString(builder, s.title);
    const auto selectedModel = writeString(builder, s.selectedModel);
    const auto selectedProvider = writeString(builder, s.selectedProvider);
    // Most chats have neither: nothing is written for them.
    const auto systemPrompt = writeOptionalString(builder, s.systemPrompt);
    const auto reasoningEffort = writeOptionalString(builder, s.reasoningEffort);
    const auto start = builder.StartTable();
    writeInteger(builder, session::id, static_cast<std::int64_t>(s.id));
    builder.AddOffset(field(session::title), title);
    writeInteger(builder, session::createdAt, toEpochMilliseconds(s.createdAt));
    builder.AddOffset(field(session::selectedModel), selectedModel);
    builder.AddOffset(field(session::selectedProvider), selectedProvider);
    if (s.deletedAt)
        writeInteger(builder, session::deletedAt, toEpochMilliseconds(*s.deletedAt));
    if (!systemPrompt.IsNull())
        builder.AddOffset(field(session::systemPrompt), systemPrompt);
    if (s.temperature)
        writeReal(builder, session::temperature, *s.temperature);
    writeOptionalInteger(builder, session::maxOutputTokens, s.maxOutputTokens);
    if (!reasoningEffort.IsNull())
        builder.AddOffset(field(session::reasoningEffort), reasoningEffort);
    finish(builder, start);
}

std::shared_ptr<ChatSessionEntity> EntityBinding<ChatSessionEntity>::fromFlatBuffer(const Store &store,
                                                                                     const RecordView &r)
{
    auto s = std::make_shared<ChatSessionEntity>(r.string(session::selectedModel), r.string(session::selectedProvider),
                                                 r.string(session::title),
                                                 fromEpochMilliseconds(r.integer(session::createdAt)));
    s->id = static_cast<std::uint64_t>(r.integer(session::id));
    if (const auto deletedAt = r.optionalInteger(session::deletedAt))
        s->deletedAt = fromEpochMilliseconds(*deletedAt);
    s->systemPrompt = r.string(session::systemPrompt);
    s->temperature = r.optionalReal(session::temperature);
    s->maxOutputTokens = r.optionalInteger(session::maxOutputTokens);
    s->reasoningEffort = r.string(session::reasoningEffort);
    s->messages.bind(store, sessionBacklink(), s->id);
    return s;
}

void EntityBinding<ChatSessionEntity>::putRelated(const Store &store, StoreTransaction &txn, ChatSessionEntity &s)
{
    const Box<ChatMessageEntity> messages(store);
    for (const auto &m : s.messages.pending()) {
        const std::uint64_t before = m->session.targetId();
        m->session.setTargetId(s.id);
        txn.onRollback([m, before] { m->session.setTargetId(before); });
        messages.putIn(txn, *m);
    }
}

void EntityBinding<ChatSessionEntity>::afterPut(const Store &store, ChatSessionEntity &s)
{
    for (const auto &m : s.messages.pending())
        EntityBinding<ChatMessageEntity>::afterPut(store, *m);
    s.messages.clearPending();
    s.messages.bind(store, sessionBacklink(), s.id);
}

// AppSettingsEntity

const ModelEntity &EntityBinding<AppSettingsEntity>::entity()
{
    return getObjectBoxModel().entities[settingsEntity];
}

void EntityBinding<AppSettingsEntity>::toFlatBuffer(flatbuffers::FlatBufferBuilder &builder,
                                                     const AppSettingsEntity &a)
{
    const auto priceAddress = writeString(builder, a.priceAddress);
    const auto start = builder.StartTable();
    writeInteger(builder, settings::id, static_cast<std::int64_t>(a.id));
    writeReal(builder, settings::budgetLimit, a.budgetLimit);
    writeBoolean(builder, settings::blockOnLimit, a.blockOnLimit);
    writeInteger(builder, settings::lastSessionId, static_cast<std::int64_t>(a.lastSessionId));
    writeInteger(builder, settings::usageTotalsVersion, a.usageTotalsVersion);
    builder.AddOffset(field(settings::priceAddress), priceAddress);
    writeBoolean(builder, settings::checkPricesWeekly, a.checkPricesWeekly);
    finish(builder, start);
}

std::shared_ptr<AppSettingsEntity> EntityBinding<AppSettingsEntity>::fromFlatBuffer(const Store &,
                                                                                     const RecordView &r)
{
    auto a = std::make_shared<AppSettingsEntity>(r.real(settings::budgetLimit), r.boolean(settings::blockOnLimit));
    a->id = static_cast<std::uint64_t>(r.integer(settings::id));
    a->lastSessionId = static_cast<std::uint64_t>(r.integer(settings::lastSessionId));
    a->usageTotalsVersion = r.integer(settings::usageTotalsVersion);
    a->priceAddress = r.string(settings::priceAddress);
    a->checkPricesWeekly = r.boolean(settings::checkPricesWeekly);
    return a;
}

// PriceOverrideEntity

const ModelEntity &EntityBinding<PriceOverrideEntity>::entity()
{
    return getObjectBoxModel().entities[priceEntity];
}

void EntityBinding<PriceOverrideEntity>::toFlatBuffer(flatbuffers::FlatBufferBuilder &builder,
                                                       const PriceOverrideEntity &p)
{
    const auto provider = writeString(builder, p.provider);
    const auto model = writeString(builder, p.model);
    const auto start = builder.StartTable();
    writeInteger(builder, price::id, static_cast<std::int64_t>(p.id));
    builder.AddOffset(field(price::provider), provider);
    builder.AddOffset(field(price::model), model);
    writeReal(builder, price::inputPerMillion, p.inputPerMillion);
    writeReal(builder, price::cachedInputPerMillion, p.cachedInputPerMillion);
    writeReal(builder, price::outputPerMillion, p.outputPerMillion);
    writeInteger(builder, price::setAt, toEpochMilliseconds(p.setAt));
    finish(builder, start);
}

std::shared_ptr<PriceOverrideEntity> EntityBinding<PriceOverrideEntity>::fromFlatBuffer(const Store &,
                                                                                         const RecordView &r)
{
    auto p = std::make_shared<PriceOverrideEntity>(
        r.string(price::provider), r.string(price::model), r.real(price::inputPerMillion),
        r.real(price::cachedInputPerMillion), r.real(price::outputPerMillion),
        fromEpochMilliseconds(r.integer(price::setAt)));
    p->id = static_cast<std::uint64_t>(r.integer(price::id));
    return p;
}

// UsageTotalEntity

const ModelEntity &EntityBinding<UsageTotalEntity>::entity()
{
    return getObjectBoxModel().entities[totalEntity];
}

void EntityBinding<UsageTotalEntity>::toFlatBuffer(flatbuffers::FlatBufferBuilder &builder, const UsageTotalEntity &u)
{
    const auto provider = writeString(builder, u.provider);
    const auto model = writeString(builder, u.model);
    const auto start = builder.StartTable();
    writeInteger(builder, total::id, static_cast<std::int64_t>(u.id));
    writeInteger(builder, total::sessionId, static_cast<std::int64_t>(u.sessionId));
    writeInteger(builder, total::day, u.day);
    builder.AddOffset(field(total::provider), provider);
    builder.AddOffset(field(total::model), model);
    writeInteger(builder, total::messages, u.messages);
    writeInteger(builder, total::inputTokens, u.inputTokens);
    writeInteger(builder, total::cachedInputTokens, u.cachedInputTokens);
    writeInteger(builder, total::outputTokens, u.outputTokens);
    writeInteger(builder, total::reasoningTokens, u.reasoningTokens);
    writeInteger(builder, total::estimatedTokens, u.estimatedTokens);
    writeReal(builder, total::cost, u.cost);
    writeReal(builder, total::estimatedCost, u.estimatedCost);
    writeInteger(builder, total::priceUnknownMessages, u.priceUnknownMessages);
    writeInteger(builder, total::lastMessageMs, u.lastMessageMs);
    writeInteger(builder, total::answers, u.answers);
    writeInteger(builder, total::cacheWriteTokens, u.cacheWriteTokens);
    finish(builder, start);
}

std::shared_ptr<UsageTotalEntity> EntityBinding<UsageTotalEntity>::fromFlatBuffer(const Store &, const RecordView &r)
{
    auto u = std::make_shared<UsageTotalEntity>();
    u->id = static_cast<std::uint64_t>(r.integer(total::id));
    u->sessionId = static_cast<std::uint64_t>(r.integer(total::sessionId));
    u->day = r.integer(total::day);
    u->provider = r.string(total::provider);
    u->model = r.string(total::model);
    u->messages = r.integer(total::messages);
    u->inputTokens = r.integer(total::inputTokens);
    u->cachedInputTokens = r.integer(total::cachedInputTokens);
    u->outputTokens = r.integer(total::outputTokens);
    u->reasoningTokens = r.integer(total::reasoningTokens);
    u->estimatedTokens = r.integer(total::estimatedTokens);
    u->cost = r.real(total::cost);
    u->estimatedCost = r.real(total::estimatedCost);
    u->priceUnknownMessages = r.integer(total::priceUnknownMessages);
    u->lastMessageMs = r.integer(total::lastMessageMs);
    u->answers = r.integer(total::answers);
    u->cacheWriteTokens = r.integer(total::cacheWriteTokens);
    return u;
}

// ProviderEntity

const ModelEntity &EntityBinding<ProviderEntity>::entity()
{
    return getObjectBoxModel().entities[providerEntity];
}

void EntityBinding<ProviderEntity>::toFlatBuffer(flatbuffers::FlatBufferBuilder &builder, const ProviderEntity &r)
{
    const auto providerId = writeString(builder, r.providerId);
    const auto displayName = writeString(builder, r.displayName);
    const auto kind = writeString(builder, r.kind);
    const auto address = writeString(builder, r.address);
    const auto models = writeString(builder, r.models);
    const auto leftOut = writeString(builder, r.leftOutParameters);
    const auto imageModels = writeOptionalString(builder, r.imageModels);
    const auto textModels = writeOptionalString(builder, r.textModels);
    const auto start = builder.StartTable();
    writeInteger(builder, provider::id, static_cast<std::int64_t>(r.id));
    builder.AddOffset(field(provider::providerId), providerId);
    builder.AddOffset(field(provider::displayName), displayName);
    builder.AddOffset(field(provider::kind), kind);
    builder.AddOffset(field(provider::address), address);
    builder.AddOffset(field(provider::models), models);
    writeBoolean(builder, provider::needsKey, r.needsKey);
    writeBoolean(builder, provider::markedLocal, r.markedLocal);
    builder.AddOffset(field(provider::leftOutParameters), leftOut);
    if (r.removedAt)
        writeInteger(builder, provider::removedAt, toEpochMilliseconds(*r.removedAt));
    if (!imageModels.IsNull())
        builder.AddOffset(field(provider::imageModels), imageModels);
    if (!textModels.IsNull())
        builder.AddOffset(field(provider::textModels), textModels);
    finish(builder, start);
}

std::shared_ptr<ProviderEntity> EntityBinding<ProviderEntity>::fromFlatBuffer(const Store &, const RecordView &r)
{
    auto p = std::make_shared<ProviderEntity>();
    p->id = static_cast<std::uint64_t>(r.integer(provider::id));
    p->providerId = r.string(provider::providerId);
    p->displayName = r.string(provider::displayName);
    p->kind = r.string(provider::kind);
    p->address = r.string(provider::address);
    p->models = r.string(provider::models);
    p->needsKey = r.boolean(provider::needsKey);
    p->markedLocal = r.boolean(provider::markedLocal);
    p->leftOutParameters = r.string(provider::leftOutParameters);
    if (const auto removed = r.optionalInteger(provider::removedAt))
        p->removedAt = fromEpochMilliseconds(*removed);
    p->imageModels = r.string(provider::imageModels);
    p->textModels = r.string(provider::textModels);
    return p;
}

// PriceListEntity

const ModelEntity &EntityBinding<PriceListEntity>::entity()
{
    return getObjectBoxModel().entities[priceListEntity];
}

void EntityBinding<PriceListEntity>::toFlatBuffer(flatbuffers::FlatBufferBuilder &builder, const PriceListEntity &l)
{
    const auto origin = writeString(builder, l.origin);
    const auto content = writeString(builder, l.content);
    const auto start = builder.StartTable();
    writeInteger(builder, priceList::id, static_cast<std::int64_t>(l.id));
    builder.AddOffset(field(priceList::origin), origin);
    writeInteger(builder, priceList::importedAt, toEpochMilliseconds(l.importedAt));
    builder.AddOffset(field(priceList::content), content);
    finish(builder, start);
}

std::shared_ptr<PriceListEntity> EntityBinding<PriceListEntity>::fromFlatBuffer(const Store &, const RecordView &r)
{
    auto l = std::make_shared<PriceListEntity>();
    l->id = static_cast<std::uint64_t>(r.integer(priceList::id));
    l->origin = r.string(priceList::origin);
    l->importedAt = fromEpochMilliseconds(r.integer(priceList::importedAt));
    l->content = r.string(priceList::content);
    return l;
}

// PresetEntity

const ModelEntity &EntityBinding<PresetEntity>::entity()
{
    return getObjectBoxModel().entities[presetEntity];
}

void EntityBinding<PresetEntity>::toFlatBuffer(flatbuffers::FlatBufferBuilder &builder, const PresetEntity &p)
{
    const auto name = writeString(builder, p.name);
    const auto systemPrompt = writeString(builder, p.systemPrompt);
    const auto provider = writeString(builder, p.provider);
    const auto model = writeString(builder, p.model);
    const auto reasoningEffort = writeString(builder, p.reasoningEffort);
    const auto start = builder.StartTable();
    writeInteger(builder, preset::id, static_cast<std::int64_t>(p.id));
    builder.AddOffset(field(preset::name), name);
    builder.AddOffset(field(preset::systemPrompt), systemPrompt);
    builder.AddOffset(field(preset::provider), provider);
    builder.AddOffset(field(preset::model), model);
    if (p.temperature)
        writeReal(builder, preset::temperature, *p.temperature);
    writeOptionalInteger(builder, preset::maxOutputTokens, p.maxOutputTokens);
    builder.AddOffset(field(preset::reasoningEffort), reasoningEffort);
    writeBoolean(builder, preset::isDefault, p.isDefault);
    finish(builder, start);
}

std::shared_ptr<PresetEntity> EntityBinding<PresetEntity>::fromFlatBuffer(const Store &, const RecordView &r)
{
    auto p = std::make_shared<PresetEntity>();
    p->id = static_cast<std::uint64_t>(r.integer(preset::id));
    p->name = r.string(preset::name);
    p->systemPrompt = r.string(preset::systemPrompt);
    p->provider = r.string(preset::provider);
    p->model = r.string(preset::model);
    p->temperature = r.optionalReal(preset::temperature);
    p->maxOutputTokens = r.optionalInteger(preset::maxOutputTokens);
    p->reasoningEffort = r.string(preset::reasoningEffort);
    p->isDefault = r.boolean(preset::isDefault);
    return p;
}
