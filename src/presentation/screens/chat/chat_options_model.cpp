#include "presentation/screens/chat/chat_options_model.h"

#include "core/providers/image_input.h"
#include "core/providers/provider_catalog.h"

#include "core/providers/model_parameters.h"
#include "core/providers/provider_catalog.h"
#include "presentation/screens/chat/chat_text.h"

ChatOptionsModel::ChatOptionsModel(QObject *parent)
    : QObject(parent)
{
}

void ChatOptionsModel::setChatBloc(ChatBloc *bloc)
{
    if (!follow(_chat, bloc, this, &ChatOptionsModel::_onChatState))
        return;
    if (_chat)
        _onChatState();
    Q_EMIT chatBlocChanged();
}

void ChatOptionsModel::_onChatState()
{
    const OpenSessionRef &session = _chat->state().currentSession;
    const bool same = session && _session && session->id == _session->id && session->options == _session->options
        && session->selectedModel == _session->selectedModel;
    if (same || (!session && !_session)) {
        // What is known of the model's images may have changed (it is kept with the provider).
        if (readsImages() != _reads) {
            _reads = readsImages();
            Q_EMIT changed();
        }
        return;
    }
    _session = session;
    _shown = session ? TypedOptions::of(session->options) : TypedOptions{};
    _reads = readsImages();
    Q_EMIT changed();
}

bool ChatOptionsModel::hasChat() const
{
    return _session && !_session->deletedAt;
}

namespace {

ModelParameters::Offered offeredFor(const OpenSessionRef &session)
{
    const ProviderInfo *row = session ? findProviderInfo(session->selectedProvider) : nullptr;
    return row ? ModelParameters::offered(*row, session->selectedModel) : ModelParameters::Offered{};
}

} // namespace

bool ChatOptionsModel::offersTemperature() const
{
    return offeredFor(_session).temperature;
}

int ChatOptionsModel::readsImages() const
{
    const ProviderInfo *row = _session ? findProviderInfo(_session->selectedProvider) : nullptr;
    switch (row ? imageInput(*row, _session->selectedModel) : ImageInput::unknown) {
    case ImageInput::takes:
        return Qt::Checked;
    case ImageInput::refuses:
        return Qt::Unchecked;
    case ImageInput::unknown:
        break;
    }
    return Qt::PartiallyChecked;
}

void ChatOptionsModel::setReadsImages(bool reads)
{
    if (_chat && _session && readsImages() != (reads ? Qt::Checked : Qt::Unchecked))
        _chat->add(SetImageInput(_session->selectedProvider, _session->selectedModel, reads));
}

bool ChatOptionsModel::offersEffort() const
{
    return offeredFor(_session).reasoningEffort;
}

void ChatOptionsModel::_setError(const QString &error)
{
    if (error == _error)
        return;
    _error = error;
    Q_EMIT errorChanged();
}

std::optional<RequestOptions> ChatOptionsModel::_read(const QString &systemPrompt, const QString &temperature,
                                                      const QString &maxOutputTokens, const QString &reasoningEffort)
{
    QString error;
    std::optional<RequestOptions> options = TypedOptions{systemPrompt, temperature, maxOutputTokens, reasoningEffort}.read(error);
    _setError(error);
    return options;
}

bool ChatOptionsModel::apply(const QString &systemPrompt, const QString &temperature, const QString &maxOutputTokens,
                             const QString &reasoningEffort)
{
    if (!_chat || !hasChat())
        return false;
    const std::optional<RequestOptions> options = _read(systemPrompt, temperature, maxOutputTokens, reasoningEffort);
    if (!options)
        return false;
    _chat->add(SetChatOptions(_session->id, *options));
    return true;
}

bool ChatOptionsModel::saveAsPreset(const QString &name, const QString &systemPrompt, const QString &temperature,
                                    const QString &maxOutputTokens, const QString &reasoningEffort, bool makeDefault)
{
    if (!_chat || !hasChat())
        return false;
    if (name.trimmed().isEmpty()) {
        _setError(ChatText::presetNeedsName());
        return false;
    }
    const std::optional<RequestOptions> options = _read(systemPrompt, temperature, maxOutputTokens, reasoningEffort);
    if (!options)
        return false;
    _chat->add(SavePreset(PresetRecord{.name = name.trimmed(),
                                       .provider = _session->selectedProvider,
                                       .model = _session->selectedModel,
                                       .options = *options,
                                       .isDefault = makeDefault}));
    return true;
}
