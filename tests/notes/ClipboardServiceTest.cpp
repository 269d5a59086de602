/*
 * Checks how clipboard text is read and written, using a fake pasteboard whose content a test sets
 * directly. The fake also logs calls by name, which shows both their order and that a refused
 * write made none.
 */
#include "services/ClipboardService.h"

#include "support/FakePasteboard.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tavro {
namespace {

TEST(ClipboardServiceTest, ReadsTrimmedTextAndCutsAtTheLimit)
{
    test::FakePasteboard pasteboard;
    ClipboardService service(pasteboard);

    pasteboard.text = u"  \nhello\n "_s;
    EXPECT_EQ(service.readText(5).value(), u"hello"_s);

    const auto cut = service.readText(4);
    EXPECT_EQ(cut.value(), u"hell\n\n[Clipboard text was truncated for safety.]"_s);
    // The note comes on top of the limit: 4 kept characters, then 2 line feeds and 42 characters
    // in brackets.
    EXPECT_EQ(cut.value().size(), 4 + 44);

    // A limit counts user-perceived characters.
    pasteboard.text = u"e\u0301e\u0301\U0001F44D\U0001F3FD!"_s;
    // Limit 3 drops just the "!", though the kept part takes 8 UTF-16 units: two accented letters
    // of 2 and one emoji of 4.
    EXPECT_EQ(service.readText(3).value(), u"e\u0301e\u0301\U0001F44D\U0001F3FD"_s + ClipboardService::truncationNote);
    EXPECT_EQ(service.readText(0).value(), ClipboardService::truncationNote);
}

TEST(ClipboardServiceTest, NoReadableTextIsAnError)
{
    test::FakePasteboard pasteboard;
    ClipboardService service(pasteboard);
    for (const std::optional<QString> &content : {std::optional<QString>(), std::optional<QString>(u" \n\t "_s)}) {
        pasteboard.text = content;
        const auto result = service.readText(100);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message(), u"The clipboard does not contain readable text."_s);
    }
}

TEST(ClipboardServiceTest, WritesTrimmedTextAfterClearing)
{
    test::FakePasteboard pasteboard;
    ClipboardService service(pasteboard);
    ASSERT_TRUE(service.writeText(u"  copy me \n"_s).has_value());
    EXPECT_EQ(pasteboard.calls, (QStringList{u"clear"_s, u"set:copy me"_s}));

    pasteboard.calls.clear();
    const auto blank = service.writeText(u" \n "_s);
    ASSERT_FALSE(blank.has_value());
    EXPECT_EQ(blank.error(), ClipboardServiceError::noText());
    // Blank text is refused before the clear, so the earlier text stays.
    EXPECT_TRUE(pasteboard.calls.isEmpty());
    EXPECT_EQ(pasteboard.text, u"copy me"_s);
}

} // namespace
} // namespace tavro
