/*
 * Checks how an application model turns file addresses, picker answers and screen captures into
 * attachments, and how those attachments reach prompt text, messages and the stored queue. The
 * harness starts a model for the fixture and supplies fakes for the clock, picker and screen.
 * Public calls such as addAttachments are awaited before the tray and log are read, while
 * ModelProbe reaches single steps, such as describing one file, without going through the tray.
 * Files are real ones written under the harness's own folders, so sizes, links and permission bits
 * come from the file system.
 */
#include "support/Coro.h"
#include "support/FileSizeLimit.h"
#include "support/ModelHarness.h"
#include "support/ModelProbe.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tavro::test {
namespace {

using namespace Qt::Literals::StringLiterals;
using Kind = ChatAttachment::Kind;

// GoogleTest builds a new fixture for each test, so the tray, log and files of one test do not
// carry over into the next.
class Attachments : public ::testing::Test {
protected:
    // The model pointer is null until this has run. The files folder must exist before write() or
    // writePdf(), since opening a file does not create its parent folders.
    void SetUp() override
    {
        model = &h.start();
        files = h.folders.root() + u"/files"_s;
        QDir().mkpath(files);
    }

    // The QFile closes when the function returns, so the content is flushed before a caller uses
    // the address. EXPECT is needed here: ASSERT returns without a value and would not compile in
    // a function that returns a QUrl.
    QUrl write(const QString &name, const QByteArray &content)
    {
        const QString path = files + u"/"_s + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return QUrl::fromLocalFile(path);
    }

    QUrl writePdf(const QString &name, const QStringList &pages)
    {
        const QString path = files + u"/"_s + name;
        QPdfWriter writer(path);
        QPainter painter(&writer);
        for (qsizetype i = 0; i < pages.size(); ++i) {
            // A QPdfWriter already starts on its first page, so a break is added only before the
            // later ones. Two strings give two pages, with no blank one in front.
            if (i > 0)
                writer.newPage();
            painter.drawText(QPointF(200, 400), pages.at(i));
        }
        // Ending the painter completes the PDF, so the file is whole by the time its address is
        // returned.
        painter.end();
        return QUrl::fromLocalFile(path);
    }

    // Describes one address directly, without the checks addAttachments makes. That is why a
    // missing file can be described here although the tray would drop it.
    ChatAttachment describe(const QUrl &url) { return ModelProbe::makeAttachment(*model, url); }

    QStringList logLines() const
    {
        QStringList lines;
        for (const LocalLogEntry &e : model->logs())
            lines.append(e.message);
        return lines;
    }

    ModelHarness h;
    AppModel *model = nullptr;
    QString files;
};

TEST_F(Attachments, KindsFollowTheContentTypeThenTheExtension)
{
    // Every file holds the single byte "x", so the kind has to come from the name. Audio counts as
    // video, and a name without an extension falls to the plain file kind.
    const struct {
        const char *name;
        Kind kind;
    } cases[] = {
        {"photo.png", Kind::photo},   {"photo.JPG", Kind::photo},     {"anim.gif", Kind::photo},
        {"clip.mov", Kind::video},    {"clip.mkv", Kind::video},      {"song.mp3", Kind::video},
        {"paper.pdf", Kind::document}, {"notes.md", Kind::document},   {"data.json", Kind::document},
        {"page.html", Kind::document}, {"sheet.csv", Kind::document},  {"report.docx", Kind::document},
        {"bundle.zip", Kind::file},   {"program.bin", Kind::file},    {"no-extension", Kind::file},
    };
    for (const auto &c : cases) {
        const ChatAttachment a = describe(write(QString::fromLatin1(c.name), "x"));
        EXPECT_EQ(a.kind, c.kind) << c.name;
        EXPECT_EQ(a.name, QString::fromLatin1(c.name));
        EXPECT_EQ(a.byteCount, 1);
    }
    // Without a known type the extension lists decide.
    const struct {
        // The QMimeType passed below is invalid, which leaves only the extension to go by. Hence
        // a.md and a.pdf become plain files here, though the table above has the same extensions
        // as documents. The HEIC row shows that case does not matter.
        const char *name;
        Kind kind;
    } byExtension[] = {{"a.HEIC", Kind::photo}, {"a.webp", Kind::photo}, {"a.m4v", Kind::video},
                       {"a.avi", Kind::video},  {"a.md", Kind::file},    {"a.pdf", Kind::file}};
    for (const auto &c : byExtension)
        EXPECT_EQ(ModelProbe::attachmentKind(QMimeType(), QUrl::fromLocalFile(u"/x/"_s + QString::fromLatin1(c.name))),
                  c.kind)
            << c.name;
}

TEST_F(Attachments, AMissingFileIsDescribedByItsNameWithSizeZero)
{
    const ChatAttachment a = describe(QUrl::fromLocalFile(files + u"/gone.png"_s));
    EXPECT_EQ(a.kind, Kind::photo);
    EXPECT_EQ(a.byteCount, 0);
    EXPECT_FALSE(a.textPreview);
}

TEST_F(Attachments, TextPreviewsAreTrimmedCutAndBounded)
{
    // The text takes 4 + 4100 + 3 = 4107 bytes, and spaces fill it up to 400,000. Trimming has to
    // come before the cut to 4000: cutting first would spend four places on the leading blanks and
    // leave only 3996 letters.
    QByteArray text = "\n\n  " + QByteArray(4100, 'a') + "  \n";
    text.append(QByteArray(400'000 - text.size(), ' '));
    const ChatAttachment small = describe(write(u"big.MD"_s, text));
    EXPECT_EQ(small.kind, Kind::document);
    ASSERT_TRUE(small.textPreview);
    EXPECT_EQ(*small.textPreview, QString(4000, u'a'));

    // Same text with 200,000 more spaces, 600,000 bytes in all, so only the size can have removed
    // the preview. The kind stays document.
    const ChatAttachment large = describe(write(u"bigger.MD"_s, text + QByteArray(200'000, ' ')));
    EXPECT_EQ(large.kind, Kind::document);
    EXPECT_FALSE(large.textPreview) << "over 500,000 bytes";

    // Nothing is left after trimming, and that gives no preview at all rather than an empty one.
    EXPECT_FALSE(describe(write(u"blank.txt"_s, " \n\t \n")).textPreview);
    // The byte e9 opens a three-byte UTF-8 sequence, but a space follows it, so decoding fails and
    // the preview is dropped instead of showing replacement characters.
    EXPECT_FALSE(describe(write(u"latin1.txt"_s, "caf\xe9 cr\xe8me")).textPreview) << "not UTF-8";
    // Readable content is not enough: an archive gets no preview even when its bytes are plain
    // text.
    EXPECT_FALSE(describe(write(u"archive.zip"_s, "PK text")).textPreview);
    EXPECT_EQ(describe(write(u"script.py"_s, "print('hi')\n")).textPreview, std::optional<QString>(u"print('hi')"_s));
    // Characters are user-perceived: a flag is one, and is never cut in half.
    const QByteArray flags = QString(u"\U0001F1E9\U0001F1EA"_s.repeated(4001)).toUtf8();
    // Each flag is two code points, four UTF-16 units and eight UTF-8 bytes. The file is 4001 * 8
    // = 32,008 bytes, well under the size limit, and the expected preview is 16,000 QChars long.
    // Counting QChars would keep only 1000 flags.
    const auto cut = describe(write(u"flags.txt"_s, flags)).textPreview;
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, u"\U0001F1E9\U0001F1EA"_s.repeated(4000));
}

TEST_F(Attachments, PdfPreviewsComeFromTheDocumentText)
{
    // The two strings sit on separate pages, so finding both shows that the preview reads past the
    // first page.
    const ChatAttachment pdf = describe(writePdf(u"invoice.pdf"_s, {u"Invoice 117"_s, u"Total 42"_s}));
    EXPECT_EQ(pdf.kind, Kind::document);
    ASSERT_TRUE(pdf.textPreview);
    EXPECT_TRUE(pdf.textPreview->contains(u"Invoice 117"_s));
    EXPECT_TRUE(pdf.textPreview->contains(u"Total 42"_s));

    // A file that cannot be parsed as a PDF is still described; it only lacks a preview.
    EXPECT_FALSE(describe(write(u"damaged.pdf"_s, "%PDF-1.4 not really")).textPreview);
    EXPECT_FALSE(describe(writePdf(u"empty.pdf"_s, {u" "_s})).textPreview);
    // Over 5,000,000 bytes the document is never opened.
    const QUrl url = writePdf(u"huge.pdf"_s, {u"Big"_s});
    // The byte count is an argument, so one small file can test both sides of the limit: 5,000,001
    // is refused and 5,000,000 is still read.
    EXPECT_FALSE(ModelProbe::textPreview(*model, url, QMimeDatabase().mimeTypeForName(u"application/pdf"_s), 5'000'001));
    EXPECT_TRUE(ModelProbe::textPreview(*model, url, QMimeDatabase().mimeTypeForName(u"application/pdf"_s), 5'000'000));
}

TEST_F(Attachments, PromptTextDescribesEveryAttachment)
{
    // None of these files is created. The prompt text has to come from the fields of the
    // attachment alone.
    const auto make = [](QString name, Kind kind, qint64 bytes, std::optional<QString> preview = std::nullopt) {
        return ChatAttachment{QUuid::createUuid(), QUrl::fromLocalFile(u"/f/"_s + name), name, kind, bytes, preview};
    };
    EXPECT_EQ(ModelProbe::attachmentPromptText(*model, u"hello"_s, {}), u"hello"_s);
    // Covers the layout: a blank line between entries, the preview starting on a line of its own,
    // and "Zero KB" for an empty file. A plain file without a preview ends at its size, with no
    // note.
    const QString two = ModelProbe::attachmentPromptText(
        *model, u"Look"_s, {make(u"a.txt"_s, Kind::document, 12, u"line one"_s), make(u"b.zip"_s, Kind::file, 0)});
    EXPECT_EQ(two, u"Look\n\nAttached file context:\n"
                   u"- a.txt\n  Type: Document\n  Size: 12 bytes\n  Text preview:\nline one\n\n"
                   u"- b.zip\n  Type: File\n  Size: Zero KB"_s);

    // The note is the last line of an entry, which is why only that line is compared. The two
    // photos lie on either side of the inline limit: 4,000,000 bytes is attached, 5,000,000 is
    // described only.
    const struct {
        ChatAttachment attachment;
        QString lastLine;
    } notes[] = {
        {make(u"v.mov"_s, Kind::video, 1'500'000),
         u"  Note: Video upload is attached as metadata in this build. Ask for a summary only if you provide a "
         u"transcript or still frames."_s},
        {make(u"d.pdf"_s, Kind::document, 1),
         u"  Note: Document text could not be extracted in this build, so only metadata is included."_s},
        {make(u"big.png"_s, Kind::photo, 5'000'000),
         u"  Note: This photo is too large for inline vision, so only metadata is included."_s},
        {make(u"ok.png"_s, Kind::photo, 4'000'000), u"  Note: This photo is attached for vision-capable models."_s},
    };
    for (const auto &n : notes) {
        const QStringList lines = ModelProbe::attachmentPromptText(*model, u"x"_s, {n.attachment}).split(u'\n');
        EXPECT_EQ(lines.last(), n.lastLine) << n.attachment.name.toStdString();
    }
    // Sizes use decimal units: 5,000,000 bytes reads as 5 MB, where units of 1,048,576 would give
    // about 4.8.
    const QStringList size = ModelProbe::attachmentPromptText(*model, u"x"_s, {notes[2].attachment}).split(u'\n');
    EXPECT_TRUE(size.contains(u"  Size: 5 MB"_s));
}

TEST_F(Attachments, TheTrayKeepsTheFirstOfEachPathAndAtMostEight)
{
    QList<QUrl> urls;
    for (int i = 0; i < 10; ++i)
        urls.append(write(u"f%1.txt"_s.arg(i), "text"));
    await(model->addAttachments({urls.at(0)}));
    EXPECT_TRUE(logLines().contains(u"Selected 1 attachment."_s));
    // The id is unique to the entry, so comparing it later tells a kept entry from one replaced by
    // a new entry for the same path.
    const QUuid first = model->pendingAttachments().first().id;

    // The first address is already in the tray and is skipped. The next seven fill it to eight,
    // and the last two are dropped, leaving f0 to f7 in the order given.
    await(model->addAttachments(urls));
    ASSERT_EQ(model->pendingAttachments().size(), 8);
    EXPECT_EQ(model->pendingAttachments().first().id, first) << "the older entry stays";
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(model->pendingAttachments().at(i).url, urls.at(i));
    // The log counts what was handed in, so it says ten although only seven were added.
    EXPECT_TRUE(logLines().contains(u"Selected 10 attachments."_s));
}

// Only existing local regular files become attachments; the count still names every item.
TEST_F(Attachments, OnlyRegularLocalFilesAreAttached)
{
    const QUrl file = write(u"real.txt"_s, "real");
    QFile::link(file.toLocalFile(), files + u"/link.txt"_s);
    QDir().mkpath(files + u"/folder"_s);
    QFile::link(files + u"/folder"_s, files + u"/folder-link"_s);
    // Links are judged by what they point to: the link to a file passes, the link to a folder does
    // not. The null device exists but is not a regular file. Two of the seven items remain.
    const QList<QUrl> given{
        file,
        QUrl::fromLocalFile(files + u"/link.txt"_s),
        QUrl(u"https://example.com/real.txt"_s),
        QUrl::fromLocalFile(files + u"/folder"_s),
        QUrl::fromLocalFile(files + u"/folder-link"_s),
        QUrl::fromLocalFile(u"/dev/null"_s),
        QUrl::fromLocalFile(files + u"/missing.txt"_s),
    };
    await(model->addAttachments(given));
    ASSERT_EQ(model->pendingAttachments().size(), 2);
    EXPECT_EQ(model->pendingAttachments().at(0).url, file);
    // The link keeps its own name and path. Were it resolved to its target, it would count as a
    // duplicate of real.txt and the tray would hold one entry.
    EXPECT_EQ(model->pendingAttachments().at(1).name, u"link.txt"_s);
    EXPECT_TRUE(logLines().contains(u"Selected 7 attachments."_s));
}

TEST_F(Attachments, ChoosingFilesUsesThePickerAndACancelAddsNothing)
{
    const QUrl a = write(u"a.png"_s, "png");
    h.filePicker.setNextAnswer({a});
    await(model->chooseAttachments());
    ASSERT_EQ(h.filePicker.shown.size(), 1);
    const FilePicker::Options expected{u"Choose photos, videos, or files"_s, u"Attach"_s, true, true, true};
    EXPECT_EQ(h.filePicker.shown.first(), expected);
    ASSERT_EQ(model->pendingAttachments().size(), 1);

    // An empty answer stands for a cancelled picker. The log must not grow either, so no line
    // about zero attachments is written.
    const qsizetype logged = model->logs().size();
    h.filePicker.setNextAnswer({});
    await(model->chooseAttachments());
    EXPECT_EQ(model->pendingAttachments().size(), 1);
    EXPECT_EQ(model->logs().size(), logged);
}

// A large document is read on a worker and still gets its preview.
TEST_F(Attachments, LargeDocumentsAreDescribedOffTheMainThread)
{
    const QUrl url = writePdf(u"padded.pdf"_s, {u"Padded text"_s});
    QFile pdf(url.toLocalFile());
    ASSERT_TRUE(pdf.open(QIODevice::Append));
    // A line starting with a percent sign is a comment in PDF, so the padding adds 1,200,000 bytes
    // without changing the text. The total stays below the 5,000,000 at which previews stop.
    pdf.write("\n%" + QByteArray(1'200'000, 'x') + "\n");
    pdf.close();
    await(model->addAttachments({url}));
    ASSERT_EQ(model->pendingAttachments().size(), 1);
    EXPECT_GT(model->pendingAttachments().first().byteCount, 1'000'000);
    ASSERT_TRUE(model->pendingAttachments().first().textPreview);
    EXPECT_TRUE(model->pendingAttachments().first().textPreview->contains(u"Padded text"_s));
}

TEST_F(Attachments, CaptureWritesAPrivatePngNamedByTheSecond)
{
    // The file name is built from this clock in local time, down to the second, so a fixed time
    // makes the path below predictable.
    h.clock.setNow(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::LocalTime));
    await(model->captureScreenAttachment());
    ASSERT_EQ(model->pendingAttachments().size(), 1);
    const ChatAttachment shot = model->pendingAttachments().first();
    const QString folder = h.folders.temporary() + u"/TavroAgent-Screenshots"_s;
    EXPECT_EQ(shot.url.toLocalFile(), folder + u"/tavro-screen-2026-03-04-05-06-07.png"_s);
    EXPECT_EQ(shot.kind, Kind::photo);
    EXPECT_EQ(shot.byteCount, QFileInfo(shot.url.toLocalFile()).size());
    QImage decoded;
    ASSERT_TRUE(decoded.load(shot.url.toLocalFile(), "PNG"));
    EXPECT_EQ(decoded.size(), h.screenCapture.image.size());
    // PNG is lossless, so the colour can be compared exactly.
    EXPECT_EQ(decoded.pixelColor(3, 3), QColor(Qt::darkCyan));
    EXPECT_TRUE(logLines().contains(u"Captured screen attachment: tavro-screen-2026-03-04-05-06-07.png"_s));

    struct stat folderStatus {}, fileStatus {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &folderStatus), 0);
    ASSERT_EQ(::stat(QFile::encodeName(shot.url.toLocalFile()).constData(), &fileStatus), 0);
    // The mask drops the file type bits and leaves the permissions: the owner alone may enter the
    // folder and read the file.
    EXPECT_EQ(folderStatus.st_mode & 0777, 0700u);
    EXPECT_EQ(fileStatus.st_mode & 0777, 0600u);

    // The same second again: the file is replaced and the tray keeps one entry.
    h.screenCapture.image = FakeScreenCapture::solid(QSize(20, 10), Qt::red);
    // The clock has not moved, so the path is the same as before. The new 20 by 10 size shows that
    // the file was really rewritten and not just left in place.
    await(model->captureScreenAttachment());
    ASSERT_EQ(model->pendingAttachments().size(), 1);
    ASSERT_TRUE(decoded.load(shot.url.toLocalFile(), "PNG"));
    EXPECT_EQ(decoded.size(), QSize(20, 10));
}

// The screenshot folder sits in a folder every user writes to: a link planted there, or
// a folder anyone can read, is never written through.
TEST_F(Attachments, CaptureRefusesAScreenshotFolderThatIsALink)
{
    const QString elsewhere = h.folders.root() + u"/elsewhere"_s;
    QDir().mkpath(elsewhere);
    QDir().mkpath(h.folders.temporary());
    const QString folder = h.folders.temporary() + u"/TavroAgent-Screenshots"_s;
    // The link takes the place where the capture would create its folder. Its parent has to be
    // made first, or the link could not be created.
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    await(model->captureScreenAttachment());
    EXPECT_TRUE(model->pendingAttachments().isEmpty());
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(logLines().filter(u"Screen capture failed: "_s).isEmpty());

    // A folder of ours that others could read is closed before use.
    QFile::remove(folder);
    // Removing the link leaves its target alone, and a real folder now takes its place. The
    // capture then succeeds, and the mode goes from 0755 to 0700.
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    await(model->captureScreenAttachment());
    ASSERT_EQ(model->pendingAttachments().size(), 1);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// A small PNG used to be written as an empty file behind a success when the disk was full.
TEST_F(Attachments, ACaptureThatDoesNotFitIsNotAttached)
{
    h.clock.setNow(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::LocalTime));
    {
        // Even the signature and header chunk of a PNG take 33 bytes, so no image fits in 16. The
        // inner block ends the limit's lifetime before the results are checked.
        FileSizeLimit full(16);
        ASSERT_TRUE(full.isActive());
        await(model->captureScreenAttachment());
    }
    EXPECT_TRUE(model->pendingAttachments().isEmpty());
    const QString folder = h.folders.temporary() + u"/TavroAgent-Screenshots"_s;
    // Hidden files are listed too, so a partial file left under a dotted name would also fail the
    // test.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    const QString file = folder + u"/tavro-screen-2026-03-04-05-06-07.png"_s;
    EXPECT_TRUE(logLines().contains(u"Screen capture failed: The file \u201C"_s + file +
                                    u"\u201D couldn\u2019t be saved. (File too large)"_s))
        << logLines().join(u'\n').toStdString();
}

// An address whose stored form reads back as another (a "#" inside the fragment) would
// change in the prompt queue; it is never attached.
TEST_F(Attachments, AnAddressThatWouldNotReadBackTheSameIsNotAttached)
{
    const QUrl plain = write(u"a.pdf"_s, "%PDF-1.4");
    const QUrl fragment(plain.toString() + u"##x"_s);
    // Makes sure the address still counts as local; otherwise the refusal below could come from
    // the scheme instead of the fragment.
    ASSERT_TRUE(fragment.isLocalFile());
    await(model->addAttachments({fragment}));
    EXPECT_TRUE(model->pendingAttachments().isEmpty());
    // The same file under its plain address is accepted, so the file itself was not the reason for
    // the refusal.
    await(model->addAttachments({plain}));
    ASSERT_EQ(model->pendingAttachments().size(), 1);
    EXPECT_EQ(model->pendingAttachments().first().url, plain);

    // What is attached comes back from the queue as it went in.
    const QList<PromptQueueEntry> queue{PromptQueueEntry::make(u"read it"_s, model->pendingAttachments(), h.clock.now())};
    h.promptQueueStore.save(queue);
    EXPECT_EQ(h.promptQueueStore.load(), queue);
}

TEST_F(Attachments, AFailedCaptureLeavesTheTrayAndSaysWhy)
{
    h.screenCapture.failure = ScreenCaptureError{u"There is no screen to capture."_s};
    await(model->captureScreenAttachment());
    EXPECT_TRUE(model->pendingAttachments().isEmpty());
    // The log carries the model's own message, not the text the fake capture failed with.
    EXPECT_TRUE(
        logLines().contains(u"Screen capture failed: Tavro Agent can capture the screen only in an X11 session."_s));

    const auto direct = await(ModelProbe::captureScreenAttachmentObject(*model));
    ASSERT_FALSE(direct);
    // The cast gives a null pointer for another error type, so it is checked before the domain and
    // code are read.
    const auto *error = direct.error().as<AppModelError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, u"TavroAgent.ScreenCapture"_s);
    EXPECT_EQ(error->code, 1);
}

TEST_F(Attachments, ACaptureJoinsTheNewestUserMessageOnly)
{
    const ChatAttachment shot{QUuid::createUuid(), QUrl::fromLocalFile(u"/t/s.png"_s), u"s.png"_s, Kind::photo, 9,
                              std::nullopt};
    // Only assistant messages so far (the greeting, at most): nothing changes.
    ModelProbe::appendMessage(*model, ChatMessage::make(ChatMessage::Role::assistant, u"hello"_s, h.clock.now()));
    const QList<ChatMessage> greeting = model->messages();
    ModelProbe::attachToLatestUserMessage(*model, shot);
    EXPECT_EQ(model->messages(), greeting);

    // The list may already hold a greeting, so positions are counted from its present size: "one"
    // lands at base, "two" at base + 1 and "hi" at base + 2. The newest user message is therefore
    // not the last message.
    const qsizetype base = greeting.size();
    ModelProbe::appendMessage(*model, ChatMessage::make(ChatMessage::Role::user, u"one"_s, h.clock.now()));
    ModelProbe::appendMessage(*model, ChatMessage::make(ChatMessage::Role::user, u"two"_s, h.clock.now()));
    ModelProbe::appendMessage(*model, ChatMessage::make(ChatMessage::Role::assistant, u"hi"_s, h.clock.now()));
    // This is a copy, so it keeps the old values to compare with after the attachment is added.
    const ChatMessage before = model->messages().at(base + 1);
    ModelProbe::attachToLatestUserMessage(*model, shot);
    ModelProbe::attachToLatestUserMessage(*model, shot);
    const ChatMessage after = model->messages().at(base + 1);
    EXPECT_EQ(after.id, before.id);
    EXPECT_EQ(after.content, before.content);
    EXPECT_EQ(after.createdAt, before.createdAt);
    EXPECT_EQ(after.attachments, QList<ChatAttachment>{shot}) << "the same path is kept once";
    // The earlier user message must stay without attachments.
    EXPECT_TRUE(model->messages().at(base).attachments.isEmpty());
}

} // namespace
} // namespace tavro::test
