#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tavro {

// A text-valued enumeration declares its cases 0..N-1 in order and specializes
// EnumTexts with one table of texts, in the same order:
//
//   enum class RiskLevel { low, medium, high };
//   template <> struct EnumTexts<RiskLevel> {
//       static constexpr std::array<std::u16string_view, 3> texts{u"Low", u"Medium", u"High"};
//   };
//
// toText() gives a case's text; enumFromText() matches a text exactly (case-sensitive)
// and gives no value for any other text; allCases() lists the cases in order.
template <typename E>
struct EnumTexts;

template <typename E>
inline QString toText(E value)
{
    const auto index = static_cast<std::size_t>(value);
    const std::u16string_view text = EnumTexts<E>::texts.at(index);
    return QString(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
}

template <typename E>
inline std::optional<E> enumFromText(QStringView text)
{
    const auto &texts = EnumTexts<E>::texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::u16string_view candidate = texts[i];
        if (text == QStringView(candidate.data(), qsizetype(candidate.size())))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

template <typename E>
constexpr auto allCases()
{
    constexpr std::size_t n = EnumTexts<E>::texts.size();
    std::array<E, n> cases{};
    for (std::size_t i = 0; i < n; ++i)
        cases[i] = static_cast<E>(i);
    return cases;
}

// Hash by text, as the records that key on these enumerations expect.
template <typename E>
inline size_t enumTextHash(E value, size_t seed = 0)
{
    return qHash(toText(value), seed);
}

} // namespace tavro
