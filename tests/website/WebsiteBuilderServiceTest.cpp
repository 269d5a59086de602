/*
 * Tests a generator that turns a short request into a starter website of three files. The first
 * tests need no disk: they check the style chosen from the request, the page text and the style
 * sheet. The others run createWebsite in a temporary home with a fake workspace and a fixed clock,
 * then compare what the folders hold after a first build, a rebuild, a failed build and a build
 * over a link. Building opens nothing; openWebsite takes the build's result and does that as a
 * separate step.
 */
#include "services/WebsiteBuilderService.h"

#include "support/Coro.h"
#include "support/FakeWorkspace.h"
#include "support/Files.h"
#include "support/FileSizeLimit.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string_view>

using namespace Qt::Literals::StringLiterals;

namespace tavro {
namespace {

using test::readFile;
using test::writeFile;

// Matching ignores case and finds parts of words: "STARTUP" counts, and "darkroom" gives Dark.
// When a request names two styles, dark beats startup, as the first case shows. A request with no
// style word gets Modern.
TEST(WebsiteStyleTest, ChosenByWordsInTheRequest)
{
    struct Case {
        QString prompt;
        QString style;
    } cases[] = {
        {u"Build a dark startup website"_s, u"Dark"_s},
        {u"make a STARTUP page"_s, u"Startup-style"_s},
        {u"simple site please"_s, u"Simple"_s},
        {u"build a website"_s, u"Modern"_s},
        {u"a site for my darkroom"_s, u"Dark"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WebsiteStyle::forPrompt(c.prompt).name, c.style) << c.prompt.toStdString();
}

TEST(WebsitePageTest, EscapesThePromptOnceAndKeepsTheLayout)
{
    const QString page = WebsiteBuilderService::html(u"a <b>bold</b> & &amp; \"q\""_s, WebsiteStyle::dark());
    // The prompt is plain text, so an entity typed by the user has its own ampersand escaped and
    // shows up literally, while the bold tag is escaped just once. Double quotes stay as they are.
    EXPECT_TRUE(page.contains(u"      <p>a &lt;b&gt;bold&lt;/b&gt; &amp; &amp;amp; \"q\"</p>\n"_s));
    EXPECT_TRUE(page.startsWith(u"<!doctype html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"utf-8\">\n"_s));
    EXPECT_TRUE(page.endsWith(u"  </main>\n</body>\n</html>"_s));
    EXPECT_TRUE(page.contains(u"    </section>\n\n    <section class=\"section\" id=\"work\">\n"_s));
    EXPECT_TRUE(page.contains(u"        <a href=\"mailto:hello@example.com\">Contact me</a>\n"_s));
    EXPECT_TRUE(page.contains(u"<p class=\"intro\">A focused dark website for your idea, project, or product story.</p>"_s));
    EXPECT_EQ(page.count(u"<article>"_s), 3);
    // The search text leaves out the closing bracket so that sections with attributes count too;
    // end tags have a slash after the bracket and do not match.
    EXPECT_EQ(page.count(u"<section"_s), 5);
}

TEST(WebsiteStyleSheetTest, WritesTheStyleValues)
{
    const QString css = WebsiteBuilderService::css(WebsiteStyle::startup());
    EXPECT_TRUE(css.startsWith(u":root {\n  color-scheme: light;\n  --ink: #121212;\n"_s));
    // The fragments include line breaks and indentation, so they check where a style's values land
    // in the template as well as the values themselves.
    EXPECT_TRUE(css.contains(u"  --page-bg: linear-gradient(180deg, #fbfdfb 0%, #edf7f1 100%);\n}\n\n* { box-sizing: border-box; }\n\nbody {\n"_s));
    EXPECT_TRUE(css.contains(u"  border-radius: 16px;\n  background: var(--surface);\n  box-shadow: 0 20px 70px rgba(15, 159, 110, 0.12);\n}"_s));
    EXPECT_TRUE(css.contains(u"}\n\nh2 { margin: 0 0 14px; font-size: 28px; }\nh3 { margin: 0 0 8px; }\np, li { color: var(--muted); line-height: 1.6; }\n\n.intro {"_s));
    EXPECT_TRUE(css.contains(u"  background: rgba(255,255,255,.9);\n"_s));
    EXPECT_TRUE(css.endsWith(u"@media (max-width: 760px) {\n  .hero { padding: 34px; }\n  .grid { grid-template-columns: 1fr; }\n  .actions { flex-direction: column; }\n}"_s));
}

// Member order matters: service is constructed from workspace and clock, and folder asks home for
// its path, so those must be declared earlier.
class WebsiteBuilderServiceTest : public ::testing::Test {
protected:
    test::TempHome home;
    test::FakeWorkspace workspace;
    // The clock is not advanced by these tests. 18:47:00 becomes the 184700 that ends the backup
    // folder names, and two backups in one test get the same time.
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(18, 47, 0), Qt::LocalTime)};
    WebsiteBuilderService service{workspace, clock};
    const QString folder = home.filePath(u"Documents/Tavro Agent/Website Builder"_s);
};

TEST_F(WebsiteBuilderServiceTest, BuildsTheThreeFilesAndOpensThem)
{
    writeFile(home.filePath(u"Documents/keep.txt"_s), "x");
    const auto result = service.createWebsite(u"A simple page for my bakery"_s);
    ASSERT_TRUE(result.has_value()) << result.error().message().toStdString();
    EXPECT_EQ(result->directory, folder);
    EXPECT_EQ(result->indexFile, folder + u"/index.html"_s);
    EXPECT_EQ(QString::fromUtf8(readFile(folder + u"/index.html"_s)),
              WebsiteBuilderService::html(u"A simple page for my bakery"_s, WebsiteStyle::simple()));
    EXPECT_EQ(QString::fromUtf8(readFile(folder + u"/styles.css"_s)), WebsiteBuilderService::css(WebsiteStyle::simple()));
    const QString readme = QString::fromUtf8(readFile(folder + u"/README.txt"_s));
    EXPECT_TRUE(readme.startsWith(u"Tavro Agent created this starter website.\n\nStyle selected: Simple\n\nFiles:\n"_s));
    EXPECT_TRUE(readme.contains(u"\n1. Replace \"Your Idea\" with the real name of the idea, product, or project.\n"_s));
    EXPECT_TRUE(readme.contains(u"\n3. Replace hello@example.com with a real contact email if you want one.\n"_s));
    EXPECT_TRUE(readme.endsWith(u"or startup-style."_s));
    // createWebsite must not have opened anything by itself; the next call opens the folder first
    // and then the page.
    EXPECT_TRUE(workspace.openedFiles.isEmpty());
    EXPECT_TRUE(test::await(service.openWebsite(*result)).has_value());
    EXPECT_EQ(workspace.openedFiles, (QStringList{folder, folder + u"/index.html"_s}));
}

TEST_F(WebsiteBuilderServiceTest, RebuildKeepsOtherFilesAndBacksUpWhatWouldBeLost)
{
    ASSERT_TRUE(service.createWebsite(u"build a website"_s).has_value());
    // Not one of the generated names, so rebuilds have to leave it where it is.
    writeFile(folder + u"/photo.png"_s, "png");

    // The same request again writes the same files: nothing to keep aside.
    ASSERT_TRUE(service.createWebsite(u"build a website"_s).has_value());
    // A backup would be a sibling of the site folder, so a single entry here proves that none was
    // made.
    EXPECT_EQ(QDir(home.filePath(u"Documents/Tavro Agent"_s)).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{u"Website Builder"_s});

    // The user edited the page; a build with another style keeps the edited set.
    writeFile(folder + u"/index.html"_s, "my edits");
    // Read before the dark build replaces the style sheet, to compare with the backup copy later.
    const QByteArray oldCss = readFile(folder + u"/styles.css"_s);
    ASSERT_TRUE(service.createWebsite(u"make it dark"_s).has_value());
    const QString backup = home.filePath(u"Documents/Tavro Agent/Website Builder backup 2026-12-14-184700"_s);
    EXPECT_EQ(readFile(backup + u"/index.html"_s), "my edits");
    EXPECT_EQ(readFile(backup + u"/styles.css"_s), oldCss);
    EXPECT_TRUE(QFileInfo::exists(backup + u"/README.txt"_s));
    EXPECT_TRUE(readFile(folder + u"/README.txt"_s).contains("Style selected: Dark"));
    EXPECT_EQ(readFile(folder + u"/photo.png"_s), "png");

    // A second backup in the same second gets its own folder.
    writeFile(folder + u"/README.txt"_s, "notes");
    ASSERT_TRUE(service.createWebsite(u"simple"_s).has_value());
    // The clock still says 184700 and that folder exists, so the name gets "-2"; the next line
    // checks that the first backup was not overwritten.
    EXPECT_EQ(readFile(backup + u"-2/README.txt"_s), "notes");
    EXPECT_EQ(readFile(backup + u"/index.html"_s), "my edits");
}

TEST_F(WebsiteBuilderServiceTest, FolderThatCannotBeMade)
{
    QDir().mkpath(home.filePath(u"Documents/Tavro Agent"_s));
    // A plain file already holds the site folder's name, so no directory can be created there.
    writeFile(folder, "a file in the way");
    const auto result = service.createWebsite(u"build a website"_s);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), WebsiteBuilderError::cannotCreateDirectory());
    EXPECT_EQ(result.error().message(), u"Could not create the website folder."_s);
    EXPECT_TRUE(workspace.openedFiles.isEmpty());
}

TEST_F(WebsiteBuilderServiceTest, PageThatCannotBeWrittenStopsTheBuild)
{
    QDir().mkpath(folder + u"/index.html"_s); // a folder where the page goes
    const auto result = service.createWebsite(u"build a website"_s);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, WebsiteBuilderError::Case::fileSystem);
    ASSERT_TRUE(result.error().file.has_value());
    EXPECT_EQ(result.error().message(), result.error().file->message());
    // The page fails, and neither of the other two files may be left behind as half a site.
    EXPECT_FALSE(QFileInfo::exists(folder + u"/styles.css"_s));
    EXPECT_FALSE(QFileInfo::exists(folder + u"/README.txt"_s));
    EXPECT_TRUE(workspace.openedFiles.isEmpty());
}

// What a folder holds, with every file's content, hidden ones included.
QMap<QString, QByteArray> contentsOf(const QString &folder)
{
    // Looks one level deep: a subfolder appears only as a marker, so changes inside it do not
    // show. Listing hidden entries lets leftover dot files fail a comparison.
    QMap<QString, QByteArray> out;
    for (const QString &name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        out.insert(name, QFileInfo(folder + u"/"_s + name).isDir() ? QByteArray("<folder>") : readFile(folder + u"/"_s + name));
    return out;
}

TEST_F(WebsiteBuilderServiceTest, AFailedBuildLeavesTheEarlierSiteInPlace)
{
    // The user edited the page of an earlier build.
    ASSERT_TRUE(service.createWebsite(u"build a website"_s).has_value());
    writeFile(folder + u"/index.html"_s, "my edits");
    const QMap<QString, QByteArray> before = contentsOf(folder);
    // The parent's listing shows the site folder as a marker only, so it stays equal while the
    // site is broken and differs if a backup folder appears.
    const QMap<QString, QByteArray> parentBefore = contentsOf(QFileInfo(folder).path());
    workspace.openedFiles.clear();

    struct Case {
        const char *what;
        std::function<void()> breakIt, mendIt;
    };
    const Case cases[] = {
        // Writes stop part-way, as on a full disk.
        {"full disk", [] {}, [] {}},
        // The style sheet cannot be moved into place: the page was already swapped.
        {"folder in the way of the style sheet",
         [&] {
             // The real style sheet waits in the home folder, outside both snapshots, until mendIt
             // brings it back.
             QFile::rename(folder + u"/styles.css"_s, home.filePath(u"styles.css"_s));
             QDir().mkpath(folder + u"/styles.css/inside"_s);
         },
         [&] {
             // The folder has to go first, because QFile::rename does not overwrite an existing
             // target.
             QDir(folder + u"/styles.css"_s).removeRecursively();
             QFile::rename(home.filePath(u"styles.css"_s), folder + u"/styles.css"_s);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.breakIt();
        // Taken after breakIt, since the fault itself may change the folder. A failed build must
        // restore this state, and only after mendIt does the folder have to match the first
        // snapshot again.
        const QMap<QString, QByteArray> broken = contentsOf(folder);
        std::expected<WebsiteBuildResult, WebsiteBuilderError> result;
        {
            // The optional applies the limit to one case only, and the inner block lifts it before
            // the checks and mendIt run.
            std::optional<test::FileSizeLimit> full;
            // Wrapping the name in a string_view compares the text; two plain char pointers would
            // compare addresses.
            if (std::string_view(c.what) == "full disk")
                full.emplace(100);
            result = service.createWebsite(u"a dark site"_s);
        }
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, WebsiteBuilderError::Case::fileSystem);
        EXPECT_EQ(contentsOf(folder), broken) << "the earlier files, exactly, and nothing else";
        EXPECT_EQ(contentsOf(QFileInfo(folder).path()), parentBefore) << "no backup folder";
        EXPECT_TRUE(workspace.openedFiles.isEmpty());
        c.mendIt();
        EXPECT_EQ(contentsOf(folder), before);
    }
    // Once the fault is gone the build goes through and keeps the edits.
    ASSERT_TRUE(service.createWebsite(u"a dark site"_s).has_value());
    // The edits survived both failed builds, so they are still there for this build to back up.
    EXPECT_EQ(readFile(home.filePath(u"Documents/Tavro Agent/Website Builder backup 2026-12-14-184700/index.html"_s)),
              "my edits");
}

TEST_F(WebsiteBuilderServiceTest, LinkInPlaceOfAFileIsMovedAsideNotWrittenThrough)
{
    const QString outside = home.filePath(u"precious.html"_s);
    writeFile(outside, "precious");
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::link(outside, folder + u"/index.html"_s));
    ASSERT_TRUE(service.createWebsite(u"build a website"_s).has_value());
    // Writing through the link would have replaced this text with the generated page.
    EXPECT_EQ(readFile(outside), "precious");
    EXPECT_FALSE(QFileInfo(folder + u"/index.html"_s).isSymLink());
    // The backup holds the link itself, not a copy of the file it points to.
    EXPECT_TRUE(QFileInfo(home.filePath(u"Documents/Tavro Agent/Website Builder backup 2026-12-14-184700/index.html"_s))
                    .isSymLink());
}

} // namespace
} // namespace tavro
