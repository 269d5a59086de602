/*
 * Turns files the user picks, and captures of the screen, into ChatAttachment values and collects
 * them in the model's pending list. Addresses pass the checks in addAttachments, then describe
 * works out kind, size and text preview, either in place or on a worker for larger files. A
 * capture is first written as a PNG into a private folder and then described like any other file.
 * Both paths end in normalizedAttachments, which bounds the list. When a prompt is built,
 * attachmentPromptText turns the attachments into plain text. The free functions at the top use no
 * model state, so the members that wrap them add nothing of their own.
 */
#include "AppModel.h"

#include "core/AtomicFile.h"
#include "core/ByteCount.h"
#include "core/Clock.h"
#include "core/TextUtils.h"
#include "core/WorkerCall.h"
#include "platform/FilePicker.h"
#include "platform/Folders.h"
#include "platform/ScreenCapture.h"
#include "platform/linux/PopplerPdfText.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QSet>
#include <QStringDecoder>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

Q_LOGGING_CATEGORY(lcAttachments, "tavro.attachments")

constexpr qsizetype kPreviewCharacters = 4000;
// Both preview limits are inclusive: a text file of 500'000 bytes is still previewed, one of
// 500'001 gets no preview at all rather than a cut one.
constexpr qint64 kTextPreviewBytes = 500'000;
constexpr qint64 kPdfPreviewBytes = 5'000'000;
constexpr qint64 kInlinePhotoBytes = 4'000'000;
// Files this large are described off the main thread.
constexpr qint64 kWorkerReadBytes = 1'000'000;

// The photo and video lists are a fallback: kindOf looks at them only when the MIME type has not
// settled the kind.
const QStringList kPhotoExtensions{u"jpg"_s, u"jpeg"_s, u"png"_s, u"heic"_s, u"webp"_s, u"gif"_s};
const QStringList kVideoExtensions{u"mov"_s, u"mp4"_s, u"m4v"_s, u"avi"_s, u"mkv"_s};
const QStringList kReadableTextExtensions{u"txt"_s, u"md"_s,  u"csv"_s,   u"json"_s, u"xml"_s,
                                          u"html"_s, u"css"_s, u"js"_s,   u"ts"_s,   u"swift"_s,
                                          u"py"_s,  u"rb"_s,  u"yaml"_s, u"yml"_s};

const QString kScreenCaptureDomain = u"TavroAgent.ScreenCapture"_s;

// Whether the type is one of the names, or descends from one; a name ending in "/" stands
// for every type under it.
bool conformsTo(const QMimeType &type, std::initializer_list<QStringView> names)
{
    if (!type.isValid())
        return false;
    // The ancestors do not include the type itself, so its own name is added, or an exact match on
    // it would fail.
    QStringList lineage = type.allAncestors();
    lineage.append(type.name());
    // Aliases count only as exact names: some are filed under another top-level type
    // ("image/pdf"), which must not make a document a photo.
    const QStringList aliases = type.aliases();
    for (QStringView name : names) {
        // With "image/", the type image/png matches by its prefix; a name without the slash must
        // equal an entry of the lineage or an alias.
        if (name.endsWith(u'/')) {
            for (const QString &candidate : std::as_const(lineage))
                if (candidate.startsWith(name))
                    return true;
        } else if (lineage.contains(name) || aliases.contains(name)) {
            return true;
        }
    }
    return false;
}

bool isImage(const QMimeType &t) { return conformsTo(t, {u"image/"}); }
bool isMovie(const QMimeType &t) { return conformsTo(t, {u"video/"}); }
bool isAudiovisual(const QMimeType &t) { return conformsTo(t, {u"audio/", u"video/"}); }
bool isPdf(const QMimeType &t) { return conformsTo(t, {u"application/pdf"}); }
bool isText(const QMimeType &t)
{
    return conformsTo(t, {u"text/", u"application/json", u"application/javascript", u"application/xml",
                          u"application/x-yaml", u"application/yaml"});
}
// What people make and read, as against raw data, archives and programs.
bool isContent(const QMimeType &t)
{
    return isText(t) || isImage(t) || isAudiovisual(t) || isPdf(t)
           || conformsTo(t, {u"application/rtf", u"application/msword", u"application/vnd.ms-excel",
                             u"application/vnd.ms-powerpoint", u"application/epub+zip"})
           || t.name().startsWith(u"application/vnd.oasis.opendocument."_s)
           || t.name().startsWith(u"application/vnd.openxmlformats-officedocument."_s);
}

QString lowerExtension(const QUrl &url)
{
    // Lower case lets "IMG.JPG" match the lists above; only the part after the last dot counts, so
    // "a.tar.gz" gives "gz".
    return QFileInfo(url.path()).suffix().toLower();
}

// The type the file's name gives; invalid when the name says nothing.
QMimeType typeFor(const QUrl &url)
{
    // Matching by extension does not open the file. The default type, which Qt gives for an
    // unknown name, is turned into an invalid one so that callers fall back to their extension
    // lists.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(url.path(), QMimeDatabase::MatchExtension);
    return type.isDefault() ? QMimeType() : type;
}

std::optional<QString> previewOf(QStringView text)
{
    // Trimmed before it is cut, so leading blank lines do not use up the 4000 characters. The cut
    // falls between graphemes and does not split a composed character.
    const QString trimmed = text::trimmed(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    return text::graphemePrefix(trimmed, kPreviewCharacters);
}

std::optional<QString> pdfPreview(const QUrl &url, qint64 byteCount)
{
    if (byteCount > kPdfPreviewBytes)
        return std::nullopt;
    const std::optional<QString> text = popplerPdfText(url.toLocalFile());
    if (!text)
        return std::nullopt;
    return previewOf(*text);
}

std::optional<QString> preview(const QUrl &url, const QMimeType &type, qint64 byteCount)
{
    const QString extension = lowerExtension(url);
    // Tested before the text limit, because a PDF has the larger bound of its own: one of
    // 3'000'000 bytes is still read here.
    if (isPdf(type) || extension == u"pdf"_s)
        return pdfPreview(url, byteCount);
    if (byteCount > kTextPreviewBytes)
        return std::nullopt;
    // The extension list lets through source files whose MIME type is unknown or is not filed
    // under text.
    if (!isText(type) && !kReadableTextExtensions.contains(extension))
        return std::nullopt;
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The file may have grown since it was measured; the bound holds for what is read.
    const QByteArray bytes = file.read(kTextPreviewBytes + 1);
    // One byte more than the limit was asked for, so a longer result shows that the file is over
    // it without reading the rest.
    if (bytes.size() > kTextPreviewBytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    // Bytes that are not valid UTF-8, as in many files in older encodings, give no preview instead
    // of garbled text.
    if (decoder.hasError())
        return std::nullopt;
    return previewOf(text);
}

ChatAttachment::Kind kindOf(const QMimeType &type, const QUrl &url)
{
    using Kind = ChatAttachment::Kind;
    // The order decides for types that fit several groups: an SVG image is also XML, and is a
    // photo because images are asked first. Audio has no kind of its own and counts as video.
    if (type.isValid()) {
        if (isImage(type))
            return Kind::photo;
        if (isMovie(type) || isAudiovisual(type))
            return Kind::video;
        if (isPdf(type) || isText(type) || isContent(type))
            return Kind::document;
    }
    // Reached with no known type, or with a known one outside these groups such as a zip archive,
    // which ends as a plain file.
    const QString extension = lowerExtension(url);
    if (kPhotoExtensions.contains(extension))
        return Kind::photo;
    if (kVideoExtensions.contains(extension))
        return Kind::video;
    return Kind::file;
}

// Touches no model state, so a worker thread may run it.
ChatAttachment describe(const QUrl &url)
{
    const QFileInfo info(url.toLocalFile());
    // A file that has gone since it was chosen is described with size 0 and, as it cannot be
    // opened, without a preview.
    const qint64 size = info.exists() ? info.size() : 0;
    const QMimeType type = typeFor(url);
    ChatAttachment attachment;
    attachment.id = QUuid::createUuid();
    attachment.url = url;
    attachment.name = QFileInfo(url.path()).fileName();
    attachment.kind = kindOf(type, url);
    attachment.byteCount = size;
    attachment.textPreview = preview(url, type, size);
    return attachment;
}

// Only an existing local regular file, links followed, becomes an attachment.
bool isAttachableFile(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    // With the error_code overload a path that cannot be examined gives false instead of throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(QFile::encodeName(url.toLocalFile()).toStdString()), error);
}

FileSystemError folderError(const QString &path, const QString &reason)
{
    return FileSystemError{FileSystemError::Kind::fileWriteUnknown, path, reason};
}

// The screenshot folder lives in a temporary folder every user can write to: it is used
// only when it is a real folder of this user, and no one else may look inside.
std::expected<QString, FileSystemError> privateScreenshotFolder(const QString &temporary)
{
    const QString folder = temporary + u"/TavroAgent-Screenshots"_s;
    if (temporary.isEmpty())
        return std::unexpected(folderError(folder, u"There is no temporary folder."_s));
    if (!QDir().mkpath(temporary))
        return std::unexpected(folderError(temporary, u"The folder could not be created."_s));
    const QByteArray native = QFile::encodeName(folder);
    // The folder is made with mode 0700 from the start, so there is no moment when others could
    // enter it. One that already exists is accepted here only to be examined below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(folderError(folder, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat status {};
    // lstat looks at the entry itself: a symbolic link planted under this name fails the directory
    // test, where stat would have followed it.
    if (::lstat(native.constData(), &status) != 0)
        return std::unexpected(folderError(folder, QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        return std::unexpected(folderError(folder, u"It is not a folder of this user."_s));
    // Comes after the ownership test, so only a folder of this user is changed. Mode 0755 masked
    // with 0077 leaves 0055, which is not zero, and the folder is narrowed to 0700.
    if ((status.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return std::unexpected(folderError(folder, QString::fromLocal8Bit(std::strerror(errno))));
    return folder;
}

// Encodes and writes one capture; run on a worker.
std::optional<AppModel::TaskError> writeScreenshot(const QImage &image, const QString &file)
{
    // The PNG is encoded in memory first, so a failed encoding returns before anything is written
    // to disk.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || png.isEmpty())
        return AppModel::TaskError(AppModelError{kScreenCaptureDomain, 2, u"Could not create screenshot PNG."_s});
    if (const auto written = files::writeAtomically(file, png); !written)
        return AppModel::TaskError(folderError(file, written.error()));
    return std::nullopt;
}

} // namespace

QCoro::Task<void> AppModel::chooseAttachments()
{
    FilePicker::Options options;
    options.title = u"Choose photos, videos, or files"_s;
    options.prompt = u"Attach"_s;
    options.allowsMultipleSelection = true;
    options.filesOnly = true;
    options.resolvesAliases = true;
    // Taken before the wait and asked after it, since the model may be gone by the time the dialog
    // closes. An empty list means nothing was chosen.
    const JobGuard alive = guard();
    QList<QUrl> urls = co_await m_platform.filePicker.chooseFiles(options);
    if (!alive || urls.isEmpty())
        co_return;
    co_await addAttachments(std::move(urls));
}

QCoro::Task<void> AppModel::addAttachments(QList<QUrl> urls)
{
    const JobGuard alive = guard();
    QList<ChatAttachment> added;
    for (const QUrl &url : std::as_const(urls)) {
        if (!isAttachableFile(url))
            continue;
        // A queued prompt stores its attachments; one that would come back as another
        // address is never attached.
        if (!json::storedUrl(url)) {
            qCWarning(lcAttachments) << "not attached: the address would not read back the same:" << url;
            continue;
        }
        // Small files are described in place, which spares a trip through a worker; exactly
        // 1'000'000 bytes still counts as small.
        if (QFileInfo(url.toLocalFile()).size() <= kWorkerReadBytes) {
            added.append(makeAttachment(url));
            continue;
        }
        // A large document is read on a worker so the window keeps answering.
        auto call = startOnWorker([url] { return describe(url); }, u"attachment-preview"_s);
        ChatAttachment attachment = co_await workerResult(call);
        // Nothing has been assigned yet, so leaving here drops the attachments gathered so far and
        // touches no member.
        if (!alive)
            co_return;
        added.append(std::move(attachment));
    }
    // The pending list is read only now, after the waits, so what was attached meanwhile is kept.
    // It stands in front of the new files and therefore wins over duplicates and over the limit.
    assign(Field::pendingAttachments, m_pendingAttachments, normalizedAttachments(m_pendingAttachments + added));
    const auto given = urls.size();
    appendLog(u"Selected "_s + QString::number(given) + u" attachment"_s + (given == 1 ? QString() : u"s"_s) + u"."_s);
}

QCoro::Task<void> AppModel::captureScreenAttachment()
{
    // The capture is made by captureScreenAttachmentObject; here its result is attached, or its
    // failure is told in the chat without being spoken.
    const JobGuard alive = guard();
    auto shot = co_await captureScreenAttachmentObject();
    if (!alive)
        co_return;
    if (!shot) {
        const QString description = shot.error().message();
        appendAssistant(u"I could not capture the screen: "_s + description, false);
        appendLog(u"Screen capture failed: "_s + description);
        co_return;
    }
    assign(Field::pendingAttachments, m_pendingAttachments,
           normalizedAttachments(m_pendingAttachments + QList<ChatAttachment>{*shot}));
    appendLog(u"Captured screen attachment: "_s + shot->name);
}

// Keeps the first attachment for each path, in order, and stops at eight. With seven kept and
// three new ones of other paths, the first new one is added and the last two are dropped.
QList<ChatAttachment> AppModel::normalizedAttachments(const QList<ChatAttachment> &attachments)
{
    constexpr qsizetype kMaxAttachments = 8;
    QList<ChatAttachment> kept;
    QSet<QString> paths;
    for (const ChatAttachment &attachment : attachments) {
        if (kept.size() == kMaxAttachments)
            break;
        const QString path = attachment.url.path();
        if (paths.contains(path))
            continue;
        paths.insert(path);
        kept.append(attachment);
    }
    return kept;
}

// Captures on the calling thread, secures the folder, then hands encoding and writing to a worker.
// The attachment is made only after the write succeeded, since describe reads the size from the
// disk.
QCoro::Task<std::expected<ChatAttachment, AppModel::TaskError>> AppModel::captureScreenAttachmentObject()
{
    using Result = std::expected<ChatAttachment, TaskError>;
    const JobGuard alive = guard();
    const auto image = m_platform.screenCapture.captureMainDisplay();
    if (!image || image->isNull()) {
        if (!image)
            qCWarning(lcAttachments) << "screen capture failed:" << image.error().description;
        co_return Result(std::unexpected(TaskError(AppModelError{
            kScreenCaptureDomain, 1, u"Tavro Agent can capture the screen only in an X11 session."_s})));
    }
    const auto folder = privateScreenshotFolder(m_platform.folders.temporary());
    if (!folder)
        co_return Result(std::unexpected(TaskError(folder.error())));
    const QString stamp = m_platform.clock.now().toLocalTime().toString(u"yyyy-MM-dd-HH-mm-ss"_s);
    const QString file = *folder + u"/tavro-screen-"_s + stamp + u".png"_s;

    // The worker gets its own picture and file name, so it does not depend on this coroutine's
    // locals.
    auto call = startOnWorker([picture = *image, file] { return writeScreenshot(picture, file); },
                              u"screenshot-writer"_s);
    const std::optional<TaskError> written = co_await workerResult(call);
    // The value only satisfies the return type: captureScreenAttachment asks its own guard first
    // and leaves without showing it.
    if (!alive)
        co_return Result(std::unexpected(TaskError(AppModelError{kScreenCaptureDomain, 2,
                                                                 u"Could not create screenshot PNG."_s})));
    if (written)
        co_return Result(std::unexpected(*written));
    Result result(makeAttachment(QUrl::fromLocalFile(file)));
    co_return result;
}

// Reads the file on the calling thread, which is why addAttachments uses it only below its worker
// limit.
ChatAttachment AppModel::makeAttachment(const QUrl &url) const
{
    return describe(url);
}

ChatAttachment::Kind AppModel::attachmentKind(const QMimeType &type, const QUrl &url)
{
    return kindOf(type, url);
}

std::optional<QString> AppModel::textPreview(const QUrl &url, const QMimeType &type, qint64 byteCount) const
{
    return preview(url, type, byteCount);
}

std::optional<QString> AppModel::pdfTextPreview(const QUrl &url, qint64 byteCount) const
{
    return pdfPreview(url, byteCount);
}

QString AppModel::attachmentPromptText(const QString &userText, const QList<ChatAttachment> &attachments) const
{
    using Kind = ChatAttachment::Kind;
    // Without attachments the user's words go out unchanged, with no heading after them.
    if (attachments.isEmpty())
        return userText;
    QStringList blocks;
    for (const ChatAttachment &a : attachments) {
        QStringList lines{u"- "_s + a.name, u"  Type: "_s + toText(a.kind),
                          u"  Size: "_s + fileByteCount(a.byteCount)};
        // A preview takes precedence over the notes, and at most one of these lines is added. A
        // plain file without a preview gets none, only its name, type and size.
        if (a.textPreview)
            lines.append(u"  Text preview:\n"_s + *a.textPreview);
        else if (a.kind == Kind::video)
            lines.append(u"  Note: Video upload is attached as metadata in this build. Ask for a summary only if you "
                         u"provide a transcript or still frames."_s);
        else if (a.kind == Kind::document)
            lines.append(u"  Note: Document text could not be extracted in this build, so only metadata is included."_s);
        else if (a.kind == Kind::photo && a.byteCount > kInlinePhotoBytes)
            lines.append(u"  Note: This photo is too large for inline vision, so only metadata is included."_s);
        else if (a.kind == Kind::photo)
            lines.append(u"  Note: This photo is attached for vision-capable models."_s);
        blocks.append(lines.join(u'\n'));
    }
    return userText + u"\n\nAttached file context:\n"_s + blocks.join(u"\n\n"_s);
}

void AppModel::attachToLatestUserMessage(const ChatAttachment &attachment)
{
    // Searches from the newest message back. A copy is edited, and the loop is left right after
    // replaceMessage, so the iterator is not used once the list may have changed. Without a user
    // message nothing happens.
    for (auto it = m_messages.crbegin(); it != m_messages.crend(); ++it) {
        if (it->role != ChatMessage::Role::user)
            continue;
        ChatMessage updated = *it;
        updated.attachments = normalizedAttachments(updated.attachments + QList<ChatAttachment>{attachment});
        replaceMessage(updated);
        return;
    }
}

} // namespace tavro
