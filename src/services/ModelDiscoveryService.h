#pragma once

#include "core/StoredJson.h"
#include "services/HttpClient.h"
#include "services/PassThroughError.h"

#include <QStringList>

#include <expected>
#include <optional>

namespace tavro {

struct ModelDiscoveryError {
    enum class Kind { providerError, invalidURL, emptyList };
    Kind kind = Kind::providerError;
    QString text; // for providerError

    static ModelDiscoveryError providerError(QString text) { return {Kind::providerError, std::move(text)}; }
    static ModelDiscoveryError invalidURL() { return {Kind::invalidURL, {}}; }
    static ModelDiscoveryError emptyList() { return {Kind::emptyList, {}}; }

    QString message() const;
    bool operator==(const ModelDiscoveryError &) const = default;
};

// Its own error, or the HTTP client's or the JSON reader's passed through unchanged.
using ModelDiscoveryFailure = PassThroughError<ModelDiscoveryError, HttpError, json::JsonError>;

// Asks a chat provider which models it offers. Keeps no state.
class ModelDiscoveryService {
public:
    static constexpr std::chrono::milliseconds timeout{30'000};

    // The HTTP client must outlive the service.
    explicit ModelDiscoveryService(HttpClient &http);

    // The provider's model ids, sorted, never empty. The key is sent only when it holds
    // more than white space.
    QCoro::Task<std::expected<QStringList, ModelDiscoveryFailure>> fetchModels(QString baseURL,
                                                                                std::optional<QString> apiKey,
                                                                                CancelToken token = {});

    // The model ids of a successful body, in the body's order (public for tests).
    static std::expected<QStringList, json::JsonError> modelIds(const QByteArray &body);

private:
    HttpClient *m_http;
};

} // namespace tavro
