/*
 * Fetches a provider's model list with one request and reduces the reply to sorted ids.
 * `fetchModels` builds the address and headers, turns a failed status into a message and hands a
 * successful body to `modelIds`, which accepts several JSON layouts. Errors of the HTTP client and
 * the JSON reader are returned as they are; the service's own cover a bad address, a failed
 * request and an empty list.
 */
#include "services/ModelDiscoveryService.h"

#include "core/TextUtils.h"
#include "services/OpenAICompatibleClient.h"

#include <QCollator>
#include <QJsonArray>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

QString ModelDiscoveryError::message() const
{
    switch (kind) {
    case Kind::providerError:
        return text;
    case Kind::invalidURL:
        return u"The provider model endpoint is not valid."_s;
    case Kind::emptyList:
        return u"The provider did not return any models."_s;
    }
    return {};
}

ModelDiscoveryService::ModelDiscoveryService(HttpClient &http)
    : m_http(&http)
{
}

std::expected<QStringList, json::JsonError> ModelDiscoveryService::modelIds(const QByteArray &body)
{
    QJsonArray items;
    // The first character that is not white space decides the layout: a bare array, or an object
    // that wraps one.
    const QByteArray start = body.trimmed().left(1);
    if (start == "[") {
        auto array = json::parseArray(body);
        if (!array)
            return std::unexpected(array.error());
        items = *array;
    } else {
        auto object = json::parseObject(body);
        if (!object)
            return std::unexpected(object.error());
        // `data` wins whenever it is an array, even an empty one: {"data":[],"models":["a"]} gives
        // no ids. With neither array the result is an empty list, not an error, and `fetchModels`
        // reports it as emptyList.
        if (object->value(u"data"_s).isArray())
            items = object->value(u"data"_s).toArray();
        else if (object->value(u"models"_s).isArray())
            items = object->value(u"models"_s).toArray();
    }

    QStringList ids;
    for (const QJsonValue &item : items) {
        QJsonValue id;
        if (item.isString()) {
            id = item;
        } else if (item.isObject()) {
            // The first key present decides, even when it holds no text.
            const QJsonObject object = item.toObject();
            for (const auto &key : {u"id"_s, u"name"_s, u"model"_s}) {
                if (object.contains(key)) {
                    id = object.value(key);
                    break;
                }
            }
        }
        // Drops a number or null in the list, and an object such as {"id":5,"name":"x"} whose `id`
        // is not text, without failing the rest.
        if (!id.isString())
            continue;
        const QString trimmed = text::trimmed(id.toString());
        if (!trimmed.isEmpty())
            ids.append(trimmed);
    }
    return ids;
}

// The arguments are taken by value because the coroutine still uses them after it has been
// suspended, when the caller's own may be gone.
QCoro::Task<std::expected<QStringList, ModelDiscoveryFailure>> ModelDiscoveryService::fetchModels(
    QString baseURL, std::optional<QString> apiKey, CancelToken token)
{
    std::optional<QUrl> base = text::normalizedBaseAddress(baseURL);
    if (!base)
        co_return std::unexpected(ModelDiscoveryError::invalidURL());
    const QUrl url = text::appendingEncodedPath(*base, u"/models");

    HttpRequest request;
    request.url = url;
    request.timeout = timeout;
    request.headers = {{"Accept", "application/json"}};
    const bool sendsKey = apiKey && !text::trimmed(*apiKey).isEmpty();
    if (sendsKey) {
        request.headers.append({"Authorization", "Bearer " + apiKey->toUtf8()});
        request.carriesKey = true;
    }

    auto response = co_await m_http->send(request, token);
    if (!response)
        co_return std::unexpected(response.error());
    if (response->statusCode <= 0)
        co_return std::unexpected(ModelDiscoveryError::providerError(u"The provider returned an invalid response."_s));
    if (!response->isSuccess()) {
        QString message = OpenAICompatibleClient::providerErrorMessage(response->body)
                              .value_or(u"Model refresh failed with HTTP %1."_s.arg(response->statusCode));
        // A provider may echo the key in its error text, which would then travel on in the
        // returned message.
        if (sendsKey)
            message = http::redacted(message, *apiKey);
        co_return std::unexpected(ModelDiscoveryError::providerError(message));
    }

    auto ids = modelIds(response->body);
    if (!ids)
        co_return std::unexpected(ids.error());
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable, so ids that compare equal keep the provider's order.
    std::stable_sort(ids->begin(), ids->end(),
                     [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    if (ids->isEmpty())
        co_return std::unexpected(ModelDiscoveryError::emptyList());
    co_return *ids;
}

} // namespace tavro
