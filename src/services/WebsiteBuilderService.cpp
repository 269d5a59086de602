/*
 * Builds a starter website (page, stylesheet and README) from a request text and asks the desktop
 * to open it. forPrompt picks a style, and html, css and readme turn it into text. createWebsite
 * stages all three texts, has keepExistingFiles move a differing earlier set aside, and then puts
 * the staged files in place. A Backup carries the record of those moves between the two, so either
 * can undo them when a later step fails. openWebsite is a separate step that works on the result
 * of a finished build.
 */
#include "services/WebsiteBuilderService.h"

#include "core/AtomicFile.h"
#include "core/TextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringList>

#include <filesystem>
#include <system_error>
#include <vector>

namespace {
Q_LOGGING_CATEGORY(lcWebsite, "tavro.website")
}

namespace tavro {

using namespace Qt::Literals::StringLiterals;

WebsiteStyle WebsiteStyle::modern()
{
    // The values are matched to the fields of WebsiteStyle by position, and nearly all are
    // strings, so two swapped colours would still compile. A field added or moved in the struct
    // must be added or moved in all four styles.
    return {u"Modern"_s,
            u"Starter website"_s,
            u"A clear, modern website for your product, service, or story."_s,
            u"light"_s,
            u"#15171a"_s,
            u"#5f6875"_s,
            u"#dfe4ea"_s,
            u"#ffffff"_s,
            u"#1677ff"_s,
            u"#eef6ff"_s,
            u"linear-gradient(180deg, #f7fafc 0%, #edf3f8 100%)"_s,
            u"rgba(255,255,255,.82)"_s,
            u"#ffffff"_s,
            24,
            u"0 24px 80px rgba(15, 23, 42, 0.08)"_s};
}

WebsiteStyle WebsiteStyle::dark()
{
    // The fourth value goes into the CSS color-scheme property, which tells the browser to draw
    // its own parts, such as scrollbars, for a dark page as well.
    return {u"Dark"_s,
            u"Starter website"_s,
            u"A focused dark website for your idea, project, or product story."_s,
            u"dark"_s,
            u"#f7fafc"_s,
            u"#a7b0be"_s,
            u"#2b3443"_s,
            u"#111827"_s,
            u"#38bdf8"_s,
            u"#102033"_s,
            u"linear-gradient(180deg, #06080d 0%, #111827 100%)"_s,
            u"rgba(17, 24, 39, .86)"_s,
            u"#061019"_s,
            18,
            u"0 24px 80px rgba(0, 0, 0, 0.28)"_s};
}

WebsiteStyle WebsiteStyle::startup()
{
    // The name appears only in the README, while the second and third values are shown at the top
    // of the page itself.
    return {u"Startup-style"_s,
            u"Startup website"_s,
            u"A sharp startup-style website that explains the product, proof, and next action."_s,
            u"light"_s,
            u"#121212"_s,
            u"#525866"_s,
            u"#e5e7eb"_s,
            u"#ffffff"_s,
            u"#0f9f6e"_s,
            u"#ecfdf5"_s,
            u"linear-gradient(180deg, #fbfdfb 0%, #edf7f1 100%)"_s,
            u"rgba(255,255,255,.9)"_s,
            u"#ffffff"_s,
            16,
            u"0 20px 70px rgba(15, 159, 110, 0.12)"_s};
}

WebsiteStyle WebsiteStyle::simple()
{
    // The page background is a flat colour here and a gradient in the other styles. Both work
    // because css() writes it into the background shorthand, which takes either; background-color
    // would reject a gradient.
    return {u"Simple"_s,
            u"Starter website"_s,
            u"A simple, readable website for your idea, project, or product."_s,
            u"light"_s,
            u"#1f2937"_s,
            u"#667085"_s,
            u"#e4e7ec"_s,
            u"#ffffff"_s,
            u"#111827"_s,
            u"#f2f4f7"_s,
            u"#f8fafc"_s,
            u"#ffffff"_s,
            u"#ffffff"_s,
            12,
            u"0 12px 36px rgba(15, 23, 42, 0.06)"_s};
}

WebsiteStyle WebsiteStyle::forPrompt(const QString &prompt)
{
    // Matching is by substring on the lowered text, so "Darker" also selects the dark style. The
    // order of the tests settles requests that name several styles: "a simple dark startup page"
    // gives dark, and "a simple startup page" gives startup.
    const QString lowered = text::lowered(prompt);
    if (lowered.contains(u"dark"_s))
        return dark();
    if (lowered.contains(u"startup"_s))
        return startup();
    if (lowered.contains(u"simple"_s))
        return simple();
    // The word "modern" needs no test of its own, since a request with none of the three words
    // ends here.
    return modern();
}

namespace {

QString escapedHtml(QString text)
{
    // The ampersand must go first. "<b>" becomes "&lt;b&gt;"; replacing "&" last would turn that
    // into "&amp;lt;b&amp;gt;" and the page would show the entities. Quotes stay as they are, so
    // the result fits text between tags but not an attribute value.
    text.replace(u"&"_s, u"&amp;"_s);
    text.replace(u"<"_s, u"&lt;"_s);
    text.replace(u">"_s, u"&gt;"_s);
    return text;
}

// These names are also written out literally in the stylesheet link of html() and in the file list
// of readme(), so renaming one here means changing it there too.
const QString kIndex = u"index.html"_s;
const QString kStyles = u"styles.css"_s;
const QString kReadme = u"README.txt"_s;

} // namespace

QString WebsiteBuilderService::html(const QString &prompt, const WebsiteStyle &style)
{
    // The request appears once, near the end, and is escaped because it is free text. The style's
    // texts are inserted as they are, so they must already be valid HTML. Class names here are the
    // selectors used in css(), and the "View work" link depends on the id "work" further down.
    const QStringList lines{
        u"<!doctype html>"_s,
        u"<html lang=\"en\">"_s,
        u"<head>"_s,
        u"  <meta charset=\"utf-8\">"_s,
        u"  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"_s,
        u"  <title>Starter Website</title>"_s,
        u"  <link rel=\"stylesheet\" href=\"styles.css\">"_s,
        u"</head>"_s,
        u"<body>"_s,
        u"  <main class=\"page\">"_s,
        u"    <section class=\"hero\">"_s,
        u"      <p class=\"eyebrow\">"_s + style.eyebrow + u"</p>"_s,
        u"      <h1>Your Idea</h1>"_s,
        u"      <p class=\"intro\">"_s + style.heroCopy + u"</p>"_s,
        u"      <div class=\"actions\">"_s,
        u"        <a href=\"mailto:"_s + contactAddress + u"\">Contact me</a>"_s,
        u"        <a class=\"secondary\" href=\"#work\">View work</a>"_s,
        u"      </div>"_s,
        u"    </section>"_s,
        u""_s,
        u"    <section class=\"section\">"_s,
        u"      <h2>About</h2>"_s,
        u"      <p>Write a short paragraph about the idea, product, service, or project this website should explain.</p>"_s,
        u"    </section>"_s,
        u""_s,
        u"    <section class=\"section\" id=\"work\">"_s,
        u"      <h2>Selected work</h2>"_s,
        u"      <div class=\"grid\">"_s,
        u"        <article>"_s,
        u"          <h3>Project One</h3>"_s,
        u"          <p>Describe the problem, your role, and the result.</p>"_s,
        u"        </article>"_s,
        u"        <article>"_s,
        u"          <h3>Project Two</h3>"_s,
        u"          <p>Show another strong example of your thinking and execution.</p>"_s,
        u"        </article>"_s,
        u"        <article>"_s,
        u"          <h3>Project Three</h3>"_s,
        u"          <p>Add proof, metrics, or a visual result when you have it.</p>"_s,
        u"        </article>"_s,
        u"      </div>"_s,
        u"    </section>"_s,
        u""_s,
        u"    <section class=\"section\">"_s,
        u"      <h2>Skills</h2>"_s,
        u"      <ul>"_s,
        u"        <li>Digital marketing strategy and execution</li>"_s,
        u"        <li>Content, campaigns, analytics, and growth experiments</li>"_s,
        u"        <li>AI-assisted research, drafting, and workflow automation</li>"_s,
        u"      </ul>"_s,
        u"    </section>"_s,
        u""_s,
        u"    <section class=\"section note\">"_s,
        u"      <h2>Generated from your request</h2>"_s,
        u"      <p>"_s + escapedHtml(prompt) + u"</p>"_s,
        u"    </section>"_s,
        u"  </main>"_s,
        u"</body>"_s,
        u"</html>"_s,
    };
    return lines.join(u'\n');
}

QString WebsiteBuilderService::css(const WebsiteStyle &style)
{
    // The shared colours become custom properties on :root, while the hero radius, hero shadow,
    // button text and section background are written straight into their rules. Rule order
    // matters: .note follows .section with equal specificity, so its soft background wins, and the
    // narrow-screen block must stay last to override the rules above it. The page is 1040px wide
    // at most and otherwise leaves 40px free, so an 800px window gives 760px.
    const QStringList lines{
        u":root {"_s,
        u"  color-scheme: "_s + style.colorScheme + u";"_s,
        u"  --ink: "_s + style.ink + u";"_s,
        u"  --muted: "_s + style.muted + u";"_s,
        u"  --line: "_s + style.line + u";"_s,
        u"  --surface: "_s + style.surface + u";"_s,
        u"  --accent: "_s + style.accent + u";"_s,
        u"  --soft: "_s + style.soft + u";"_s,
        u"  --page-bg: "_s + style.pageBackground + u";"_s,
        u"}"_s,
        u""_s,
        u"* { box-sizing: border-box; }"_s,
        u""_s,
        u"body {"_s,
        u"  margin: 0;"_s,
        u"  font-family: -apple-system, BlinkMacSystemFont, \"Segoe UI\", sans-serif;"_s,
        u"  color: var(--ink);"_s,
        u"  background: var(--page-bg);"_s,
        u"}"_s,
        u""_s,
        u".page {"_s,
        u"  width: min(1040px, calc(100% - 40px));"_s,
        u"  margin: 0 auto;"_s,
        u"  padding: 56px 0;"_s,
        u"}"_s,
        u""_s,
        u".hero {"_s,
        u"  padding: 56px;"_s,
        u"  border: 1px solid var(--line);"_s,
        u"  border-radius: "_s + QString::number(style.heroRadius) + u"px;"_s,
        u"  background: var(--surface);"_s,
        u"  box-shadow: "_s + style.heroShadow + u";"_s,
        u"}"_s,
        u""_s,
        u".eyebrow {"_s,
        u"  margin: 0 0 12px;"_s,
        u"  color: var(--accent);"_s,
        u"  font-weight: 700;"_s,
        u"  text-transform: uppercase;"_s,
        u"  letter-spacing: .08em;"_s,
        u"  font-size: 12px;"_s,
        u"}"_s,
        u""_s,
        u"h1 {"_s,
        u"  margin: 0;"_s,
        u"  font-size: clamp(44px, 8vw, 84px);"_s,
        u"  line-height: .92;"_s,
        u"  letter-spacing: -0.04em;"_s,
        u"}"_s,
        u""_s,
        u"h2 { margin: 0 0 14px; font-size: 28px; }"_s,
        u"h3 { margin: 0 0 8px; }"_s,
        u"p, li { color: var(--muted); line-height: 1.6; }"_s,
        u""_s,
        u".intro {"_s,
        u"  max-width: 620px;"_s,
        u"  font-size: 20px;"_s,
        u"  margin: 24px 0 0;"_s,
        u"}"_s,
        u""_s,
        u".actions {"_s,
        u"  display: flex;"_s,
        u"  gap: 12px;"_s,
        u"  margin-top: 28px;"_s,
        u"}"_s,
        u""_s,
        u"a {"_s,
        u"  display: inline-flex;"_s,
        u"  align-items: center;"_s,
        u"  min-height: 42px;"_s,
        u"  padding: 0 16px;"_s,
        u"  border-radius: 999px;"_s,
        u"  background: var(--accent);"_s,
        u"  color: "_s + style.buttonText + u";"_s,
        u"  text-decoration: none;"_s,
        u"  font-weight: 700;"_s,
        u"}"_s,
        u""_s,
        u"a.secondary {"_s,
        u"  background: var(--soft);"_s,
        u"  color: var(--accent);"_s,
        u"}"_s,
        u""_s,
        u".section {"_s,
        u"  margin-top: 28px;"_s,
        u"  padding: 32px;"_s,
        u"  border: 1px solid var(--line);"_s,
        u"  border-radius: 18px;"_s,
        u"  background: "_s + style.sectionBackground + u";"_s,
        u"}"_s,
        u""_s,
        u".grid {"_s,
        u"  display: grid;"_s,
        u"  grid-template-columns: repeat(3, 1fr);"_s,
        u"  gap: 14px;"_s,
        u"}"_s,
        u""_s,
        u"article {"_s,
        u"  border: 1px solid var(--line);"_s,
        u"  border-radius: 14px;"_s,
        u"  padding: 18px;"_s,
        u"  background: #fff;"_s,
        u"}"_s,
        u""_s,
        u".note {"_s,
        u"  background: var(--soft);"_s,
        u"}"_s,
        u""_s,
        u"@media (max-width: 760px) {"_s,
        u"  .hero { padding: 34px; }"_s,
        u"  .grid { grid-template-columns: 1fr; }"_s,
        u"  .actions { flex-direction: column; }"_s,
        u"}"_s,
    };
    return lines.join(u'\n');
}

QString WebsiteBuilderService::readme(const WebsiteStyle &style)
{
    // The contact address comes from the same constant as the mailto link in html(), so the text
    // the user is told to replace is the text on the page. Of the style words offered at the end,
    // forPrompt looks for "dark", "startup" and "simple"; "modern" gets its style as the fallback.
    const QStringList lines{
        u"Tavro Agent created this starter website."_s,
        u""_s,
        u"Style selected: "_s + style.name,
        u""_s,
        u"Files:"_s,
        u"- index.html: page content"_s,
        u"- styles.css: visual design"_s,
        u""_s,
        u"Next steps:"_s,
        u"1. Replace \"Your Idea\" with the real name of the idea, product, or project."_s,
        u"2. Replace the cards with real details."_s,
        u"3. Replace "_s + contactAddress + u" with a real contact email if you want one."_s,
        u"4. Open index.html in a browser to preview changes."_s,
        u"5. Ask Tavro to regenerate with a style: simple, modern, dark, or startup-style."_s,
    };
    return lines.join(u'\n');
}

// The service keeps references to the workspace and the clock, so both must outlive it. Only a
// missing directory selects the default; a given string is used unchanged. Nothing is created on
// disk until createWebsite runs.
WebsiteBuilderService::WebsiteBuilderService(Workspace &workspace, Clock &clock, std::optional<QString> directory)
    : m_workspace(workspace)
    , m_clock(clock)
    , m_directory(directory ? *directory : defaultDirectory())
{
}

QString WebsiteBuilderService::defaultDirectory()
{
    return files::documentsFolder() + u"/Tavro Agent/Website Builder"_s;
}

namespace {

std::expected<void, FileSystemError> renamed(const QString &from, const QString &to)
{
    // The error_code overload reports failure without throwing. A rename replaces an existing file
    // at the destination, which restore() relies on, and moves a symbolic link itself rather than
    // its target. The returned error names the destination path.
    std::error_code ec;
    std::filesystem::rename(from.toStdString(), to.toStdString(), ec);
    if (ec)
        return std::unexpected(
            FileSystemError{FileSystemError::Kind::fileWriteUnknown, to, QString::fromStdString(ec.message())});
    return {};
}

} // namespace

void WebsiteBuilderService::Backup::restore(const QString &directory)
{
    // After a failed build a new file may already stand under an earlier name, and the rename
    // replaces it with the earlier one. The loop stops at the first failure and leaves folder and
    // moved set.
    for (const QString &name : std::as_const(moved)) {
        if (!renamed(folder + u"/"_s + name, directory + u"/"_s + name))
            return; // what could not go back stays in the backup, so nothing is lost
    }
    // rmdir removes only an empty folder, so anything else that landed in the backup folder would
    // keep it on disk.
    QDir().rmdir(folder);
    moved.clear();
    folder.clear();
}

std::expected<WebsiteBuilderService::Backup, FileSystemError>
WebsiteBuilderService::keepExistingFiles(const QList<QPair<QString, QByteArray>> &planned)
{
    QStringList existing;
    bool differs = false;
    for (const auto &[name, data] : planned) {
        const QString path = m_directory + u"/"_s + name;
        const QFileInfo info(path);
        // This test comes before isFile(), which follows links and would treat a link to a file as
        // the file itself.
        if (info.isSymLink()) {
            // A link is moved aside as it is, so the write never goes through it.
            existing.append(name);
            differs = true;
            continue;
        }
        if (!info.isFile())
            continue; // absent, or a folder in the way: moving the new file in reports it
        QFile file(path);
        // A file that cannot be read cannot be compared, so the build stops here, before anything
        // has been moved.
        if (!file.open(QIODevice::ReadOnly))
            return std::unexpected(
                FileSystemError{FileSystemError::Kind::fileReadUnknown, path, file.errorString()});
        existing.append(name);
        // Once one difference is found the remaining files are no longer read, but they are still
        // opened and added to the list.
        differs = differs || file.readAll() != data;
    }
    Backup backup;
    if (!differs)
        return backup;

    // The backup folder is created next to the site folder, not inside it, so it does not mix with
    // the generated files.
    QDir parent = QFileInfo(m_directory).dir();
    // The time is local and exact to the second, so two builds within one second get the same base
    // name. The loop below then tries "-2", "-3" and so on until a name is free.
    const QString base = QFileInfo(m_directory).fileName() + u" backup "_s
                         + m_clock.now().toLocalTime().toString(u"yyyy-MM-dd-HHmmss"_s);
    QString folder = parent.filePath(base);
    // exists() follows links and is false for a link whose target is gone, so such a link needs
    // the second test to count as taken.
    for (int n = 2; QFileInfo::exists(folder) || QFileInfo(folder).isSymLink(); ++n)
        folder = parent.filePath(base + u"-"_s + QString::number(n));
    if (!parent.mkdir(QFileInfo(folder).fileName()))
        return std::unexpected(FileSystemError{FileSystemError::Kind::fileWriteUnknown, folder, {}});
    // The folder is recorded before the first move, because restore() needs it if a later move
    // fails.
    backup.folder = folder;
    for (const QString &name : existing) {
        if (auto moved = renamed(m_directory + u"/"_s + name, folder + u"/"_s + name); !moved) {
            // With two files moved and the third refused, the first two go back before the error
            // is returned.
            backup.restore(m_directory);
            return std::unexpected(moved.error());
        }
        // A name is added only after its move succeeded, so restore() never looks for a file that
        // did not reach the backup.
        backup.moved.append(name);
    }
    return backup;
}

std::expected<WebsiteBuildResult, WebsiteBuilderError> WebsiteBuilderService::createWebsite(const QString &prompt)
{
    // The folder has to exist before the staging below, and keepExistingFiles relies on its parent
    // existing when it creates the backup folder with a single mkdir.
    if (!files::makeFolder(m_directory))
        return std::unexpected(WebsiteBuilderError::cannotCreateDirectory());
    const WebsiteStyle style = WebsiteStyle::forPrompt(prompt);
    const QList<QPair<QString, QByteArray>> planned{
        {kIndex, html(prompt, style).toUtf8()},
        {kStyles, css(style).toUtf8()},
        {kReadme, readme(style).toUtf8()},
    };
    // The new set is written whole before the old one is touched, so a build that fails
    // (a read-only folder, a full disk) leaves the earlier site exactly as it was.
    std::vector<files::StagedFile> staged;
    for (const auto &[name, data] : planned) {
        const QString target = m_directory + u"/"_s + name;
        auto written = files::StagedFile::write(target, data);
        if (!written)
            return std::unexpected(WebsiteBuilderError::fileSystem(
                FileSystemError{FileSystemError::Kind::fileWriteUnknown, target, written.error()}));
        // Staged files are added in the order of planned, so the same index refers to the same
        // file in both lists when they are placed.
        staged.push_back(std::move(*written));
    }
    auto backup = keepExistingFiles(planned);
    if (!backup)
        return std::unexpected(WebsiteBuilderError::fileSystem(backup.error()));
    QStringList added; // placed where the earlier set had no file
    for (qsizetype i = 0; i < planned.size(); ++i) {
        const QString target = m_directory + u"/"_s + planned[i].first;
        // This has to be read before the replace, after which the target exists in any case. A
        // dangling link counts as occupied.
        const bool wasFree = !QFileInfo::exists(target) && !QFileInfo(target).isSymLink();
        if (auto moved = staged[size_t(i)].replace(target); !moved) {
            // Back to the earlier set: what it held returns, what it lacked goes.
            for (const QString &name : std::as_const(added))
                QFile::remove(m_directory + u"/"_s + name);
            backup->restore(m_directory);
            return std::unexpected(WebsiteBuilderError::fileSystem(
                FileSystemError{FileSystemError::Kind::fileWriteUnknown, target, moved.error()}));
        }
        // A file moved to the backup also leaves its target free, so it must be excluded here. Say
        // the earlier set had an edited index.html and no styles.css: both targets are free, but
        // only styles.css is added. If README.txt then fails, styles.css is deleted and restore()
        // puts the old index.html back over the new one.
        if (wasFree && !backup->moved.contains(planned[i].first))
            added.append(planned[i].first);
    }
    return WebsiteBuildResult{m_directory, m_directory + u"/"_s + kIndex};
}

// The result is taken by value so that the coroutine owns its copy; a reference could dangle while
// it is suspended in co_await.
QCoro::Task<std::expected<void, AutomationError>> WebsiteBuilderService::openWebsite(WebsiteBuildResult built)
{
    // Both requests are made before the first co_await, so the page does not wait for the folder
    // to open.
    auto folder = m_workspace.openFile(built.directory);
    auto page = m_workspace.openFile(built.indexFile);
    const auto folderShown = co_await folder;
    const auto pageShown = co_await page;
    std::optional<AutomationError> failure;
    // The folder is checked first, so its error is the one returned when both fail. Each failure
    // is logged, including the one that is not returned.
    for (const auto &[path, shown] : {std::pair{built.directory, folderShown}, std::pair{built.indexFile, pageShown}}) {
        if (shown)
            continue;
        qCWarning(lcWebsite) << "could not open" << path << ":" << shown.error();
        if (!failure)
            failure = AutomationError::cannotOpen(path, shown.error());
    }
    if (failure)
        co_return std::unexpected(*failure);
    co_return std::expected<void, AutomationError>{};
}

} // namespace tavro
