/*
 * Holds the built-in table of chat providers and finds rows in it by id or by name. Both lookups
 * search the one list that providers() builds, and return a reference to a row of it. Neither
 * reports a miss: an unknown id gives the first row and an unknown name the last, so the order of
 * the rows is part of the behaviour.
 */
#include "services/ProviderCatalog.h"

using namespace Qt::Literals::StringLiterals;

namespace tavro::ProviderCatalog {

// The list is built on the first call and then shared, so references to its rows stay valid
// between calls. The language guarantees that the static is initialized once even when threads
// race to the first call.
const QList<ProviderProfile> &providers()
{
    // Values are matched to the fields by position, so their order must follow ProviderProfile's
    // declaration. Keep "openai" first and "custom" last, because the lookups fall back to those
    // ends; new rows belong in between. Ids and names must stay unique, as a search stops at its
    // first match. In each row the single model given before the list also appears in the list,
    // though not necessarily at its head: for "nvidia" it is the sixth entry.
    static const QList<ProviderProfile> rows{
        ProviderProfile{u"openai"_s, u"OpenAI"_s, u"https://api.openai.com/v1"_s, u"gpt-4o-mini"_s,
                        {u"gpt-4o-mini"_s, u"gpt-4o"_s, u"gpt-4.1"_s, u"gpt-4.1-mini"_s, u"o4-mini"_s},
                        u"Official OpenAI API."_s},
        ProviderProfile{u"nvidia"_s, u"NVIDIA NIM"_s, u"https://integrate.api.nvidia.com/v1"_s, u"nvidia/llama-3.3-nemotron-super-49b-v1.5"_s,
                        {u"nvidia/nemotron-3-ultra-550b-a55b"_s, u"nvidia/nemotron-3-super-120b-a12b"_s, u"nvidia/nemotron-3-nano-30b-a3b"_s, u"nvidia/nvidia-nemotron-nano-9b-v2"_s, u"nvidia/llama-3.1-nemotron-ultra-253b-v1"_s, u"nvidia/llama-3.3-nemotron-super-49b-v1.5"_s, u"nvidia/llama-3.3-nemotron-super-49b-v1"_s, u"nvidia/llama-3.1-nemotron-nano-8b-v1"_s, u"nvidia/llama-3.1-nemotron-nano-4b-v1.1"_s, u"nvidia/llama-3.1-nemotron-70b-instruct"_s, u"nvidia/nemotron-mini-4b-instruct"_s, u"nvidia/nemotron-content-safety-reasoning-4b"_s, u"nvidia/llama-3.1-nemotron-safety-guard-8b-v3"_s, u"nvidia/llama-3.1-nemoguard-8b-content-safety"_s, u"nvidia/llama-3.1-nemoguard-8b-topic-control"_s, u"meta/llama-3.1-8b-instruct"_s, u"meta/llama-3.1-70b-instruct"_s, u"meta/llama-3.3-70b-instruct"_s, u"meta/llama-3.1-405b-instruct"_s, u"openai/gpt-oss-120b"_s, u"openai/gpt-oss-20b"_s, u"qwen/qwen3-coder-480b-a35b-instruct"_s, u"qwen/qwen3-5-122b-a10b"_s, u"qwen/qwen3-next-80b-a3b-instruct"_s, u"qwen/qwen3-next-80b-a3b-thinking"_s, u"qwen/qwq-32b"_s, u"mistralai/mixtral-8x7b-instruct-v0.1"_s, u"mistralai/mistral-large"_s},
                        u"OpenAI-compatible hosted NIM endpoint. Press Models to fetch the live model list for your NVIDIA key."_s},
        ProviderProfile{u"groq"_s, u"Groq"_s, u"https://api.groq.com/openai/v1"_s, u"llama-3.1-8b-instant"_s,
                        {u"llama-3.1-8b-instant"_s, u"llama-3.3-70b-versatile"_s, u"openai/gpt-oss-120b"_s, u"openai/gpt-oss-20b"_s},
                        u"Fast OpenAI-compatible inference."_s},
        ProviderProfile{u"gemini"_s, u"Google Gemini"_s, u"https://generativelanguage.googleapis.com/v1beta/openai"_s, u"gemini-2.5-flash"_s,
                        {u"gemini-2.5-flash"_s, u"gemini-2.5-pro"_s, u"gemini-2.0-flash"_s, u"gemini-1.5-flash"_s},
                        u"Google's OpenAI-compatible Gemini endpoint."_s},
        ProviderProfile{u"mistral"_s, u"Mistral AI"_s, u"https://api.mistral.ai/v1"_s, u"mistral-small-latest"_s,
                        {u"mistral-small-latest"_s, u"mistral-medium-latest"_s, u"mistral-large-latest"_s, u"codestral-latest"_s},
                        u"Mistral chat completions API follows the OpenAI-style request shape."_s},
        ProviderProfile{u"deepseek"_s, u"DeepSeek"_s, u"https://api.deepseek.com"_s, u"deepseek-v4-flash"_s,
                        {u"deepseek-v4-flash"_s, u"deepseek-v4-pro"_s, u"deepseek-chat"_s, u"deepseek-reasoner"_s},
                        u"OpenAI-compatible DeepSeek endpoint."_s},
        ProviderProfile{u"openrouter"_s, u"OpenRouter"_s, u"https://openrouter.ai/api/v1"_s, u"openai/gpt-4o-mini"_s,
                        {u"openai/gpt-4o-mini"_s, u"openai/gpt-4o"_s, u"anthropic/claude-3.5-sonnet"_s, u"google/gemini-2.5-flash"_s, u"meta-llama/llama-3.3-70b-instruct"_s},
                        u"One API for hundreds of models. Refresh models for the full list."_s},
        ProviderProfile{u"together"_s, u"Together AI"_s, u"https://api.together.xyz/v1"_s, u"meta-llama/Meta-Llama-3.1-8B-Instruct-Turbo"_s,
                        {u"meta-llama/Meta-Llama-3.1-8B-Instruct-Turbo"_s, u"meta-llama/Meta-Llama-3.1-70B-Instruct-Turbo"_s, u"mistralai/Mixtral-8x7B-Instruct-v0.1"_s},
                        u"OpenAI-compatible endpoint for hosted open models."_s},
        ProviderProfile{u"fireworks"_s, u"Fireworks AI"_s, u"https://api.fireworks.ai/inference/v1"_s, u"accounts/fireworks/models/llama-v3p1-8b-instruct"_s,
                        {u"accounts/fireworks/models/llama-v3p1-8b-instruct"_s, u"accounts/fireworks/models/llama-v3p1-70b-instruct"_s, u"accounts/fireworks/models/mixtral-8x7b-instruct"_s},
                        u"OpenAI-compatible Fireworks inference endpoint."_s},
        ProviderProfile{u"cerebras"_s, u"Cerebras"_s, u"https://api.cerebras.ai/v1"_s, u"llama3.1-8b"_s,
                        {u"llama3.1-8b"_s, u"llama3.1-70b"_s, u"qwen-3-coder-480b"_s},
                        u"OpenAI-compatible Cerebras inference."_s},
        ProviderProfile{u"xai"_s, u"xAI"_s, u"https://api.x.ai/v1"_s, u"grok-3-mini"_s,
                        {u"grok-3-mini"_s, u"grok-3"_s, u"grok-4"_s},
                        u"OpenAI-compatible xAI endpoint."_s},
        ProviderProfile{u"deepinfra"_s, u"DeepInfra"_s, u"https://api.deepinfra.com/v1/openai"_s, u"meta-llama/Meta-Llama-3.1-8B-Instruct"_s,
                        {u"meta-llama/Meta-Llama-3.1-8B-Instruct"_s, u"meta-llama/Meta-Llama-3.1-70B-Instruct"_s, u"mistralai/Mixtral-8x7B-Instruct-v0.1"_s},
                        u"OpenAI-compatible hosted open model endpoint."_s},
        ProviderProfile{u"custom"_s, u"Custom OpenAI-compatible"_s, u"http://localhost:1234/v1"_s, u"local-model"_s,
                        {u"local-model"_s},
                        u"Use this for LM Studio, Ollama gateways, vLLM, LiteLLM, or any OpenAI-compatible API."_s},
    };
    return rows;
}

// Finds a row by its exact id, with case counting: "groq" finds its row, while "Groq" gets the
// fallback.
const ProviderProfile &provider(const std::optional<QString> &id)
{
    const QList<ProviderProfile> &rows = providers();
    // No id and an unknown id end the same way, at the first row, so a caller that must tell them
    // apart has to compare the returned row's id with the one it asked for.
    if (id) {
        for (const ProviderProfile &row : rows) {
            if (row.id == *id)
                return row;
        }
    }
    // The table is a fixed, non-empty list, so first() has a row to return.
    return rows.first();
}

// Matches the whole display name, ignoring case: "mistral ai" finds "Mistral AI", but "mistral"
// alone does not, although it is that row's id.
const ProviderProfile &providerMatchingName(const QString &name)
{
    const QList<ProviderProfile> &rows = providers();
    for (const ProviderProfile &row : rows) {
        if (row.name.compare(name, Qt::CaseInsensitive) == 0)
            return row;
    }
    // Unlike provider(), an unknown name gives the custom row, whose address and model are generic
    // local ones, rather than the first provider's.
    return rows.last();
}

} // namespace tavro::ProviderCatalog
