#include "services/HttpTransport.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <curl/curl.h>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

Q_LOGGING_CATEGORY(lcTransport, "tavro.http")

// X509_V_ERR_CERT_HAS_EXPIRED in OpenSSL's verification results.
constexpr long kCertificateExpired = 10;

bool curlReady()
{
    static const bool ready = [] {
        const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (code != CURLE_OK)
            qCWarning(lcTransport) << "libcurl did not start:" << curl_easy_strerror(code);
        return code == CURLE_OK;
    }();
    return ready;
}

QByteArray trimmedLine(QByteArrayView line)
{
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
        line.chop(1);
    return line.toByteArray();
}

// "HTTP/1.1 ...", "HTTP/2 ...": libcurl read a version and a status from such a line. It
// takes any other line that starts with "HTTP/" ("HTTP/x 200 OK") as a 200 of its own.
bool statesVersion(QByteArrayView statusLine)
{
    return statusLine.size() > 5 && statusLine.startsWith("HTTP/") && statusLine[5] >= '0' && statusLine[5] <= '9';
}

} // namespace

namespace http {

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<QByteArray> firstHeader(const HttpHeaders &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

} // namespace http

// ---- libcurl's callbacks ----

struct HttpTransfer::Callbacks {
    static size_t header(char *data, size_t size, size_t count, void *self)
    {
        // Any other count than the one given ends the transfer.
        const bool fine = static_cast<HttpTransfer *>(self)->headerLine(QByteArrayView(data, qsizetype(size * count)));
        return fine ? size * count : 0;
    }
    static size_t body(char *data, size_t size, size_t count, void *self)
    {
        auto *transfer = static_cast<HttpTransfer *>(self);
        if (transfer->holdBack()) {
            // libcurl keeps these bytes and gives them again once the transfer goes on.
            transfer->m_paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        transfer->bodyBytes(QByteArrayView(data, qsizetype(size * count)));
        return size * count;
    }
    static int progress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t upNow)
    {
        static_cast<HttpTransfer *>(self)->sentSoFar(upNow);
        return 0;
    }
};

struct HttpTransport::Callbacks {
    static int socket(CURL *, curl_socket_t socket, int what, void *self, void *watch)
    {
        static_cast<HttpTransport *>(self)->watch(socket, what, static_cast<SocketWatch *>(watch));
        return 0;
    }
    static int timer(CURLM *, long timeoutMs, void *self)
    {
        auto *transport = static_cast<HttpTransport *>(self);
        if (timeoutMs < 0)
            transport->m_timer.stop();
        else
            transport->m_timer.start(int(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
        return 0;
    }
};

// The notifiers of one socket libcurl asked us to watch.
struct HttpTransport::SocketWatch {
    int socket = -1;
    QSocketNotifier *read = nullptr;
    QSocketNotifier *write = nullptr;
};

// ---- HttpTransfer ----

HttpTransfer::HttpTransfer(HttpTransport *transport, const HttpRequest &request,
                           const QString &certificateAuthorityFile)
    : m_transport(transport)
    , m_url(request.url)
    , m_requestBody(request.body)
{
    m_errorText.fill('\0', CURL_ERROR_SIZE + 1);
    CURL *easy = curl_easy_init();
    m_easy = easy;
    if (!easy)
        return;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.toEncoded().constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorText.data());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Callbacks::header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Callbacks::body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Callbacks::progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    // Every coding this libcurl can decode is asked for, and the body arrives decoded.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    // A proxy's answer to CONNECT is no head of the server's.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // A request to this computer never goes through a proxy; every other request takes
    // the proxy the environment names, as libcurl reads it.
    if (http::isLoopbackHost(request.url.host()))
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
    if (!certificateAuthorityFile.isEmpty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, certificateAuthorityFile.toLocal8Bit().constData());

    const QByteArray method = request.method.toUpper();
    if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method == "POST" || !m_requestBody.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_requestBody.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, m_requestBody.constData());
        if (method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
    } else if (method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
    }

    curl_slist *list = nullptr;
    bool saysExpect = false;
    for (const auto &[name, value] : request.headers) {
        saysExpect = saysExpect || name.compare("Expect", Qt::CaseInsensitive) == 0;
        // "Name;" is how libcurl sends a header with an empty value.
        const QByteArray line = value.isEmpty() ? name + ';' : name + ": " + value;
        list = curl_slist_append(list, line.constData());
    }
    // A large body goes at once, as a small one does, without waiting for "100 Continue".
    if (!saysExpect)
        list = curl_slist_append(list, "Expect:");
    m_headerList = list;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
}

HttpTransfer::~HttpTransfer()
{
    if (m_transport)
        m_transport->remove(this);
    if (m_easy)
        curl_easy_cleanup(static_cast<CURL *>(m_easy));
    curl_slist_free_all(static_cast<curl_slist *>(m_headerList));
}

bool HttpTransfer::headerLine(QByteArrayView raw)
{
    if (m_headReceived)
        return true; // trailers say nothing the caller reads
    touched();
    m_tellProgress = true;
    const QByteArray line = trimmedLine(raw);
    if (!m_inHead) {
        // The first line of a head; libcurl has read its status.
        if (!statesVersion(line)) {
            m_invalidHead = true;
            return false;
        }
        long status = 0;
        curl_easy_getinfo(static_cast<CURL *>(m_easy), CURLINFO_RESPONSE_CODE, &status);
        m_pendingStatus = int(status);
        m_pendingHeaders.clear();
        m_inHead = true;
        return true;
    }
    if (line.isEmpty()) {
        m_inHead = false;
        // An interim answer ("100 Continue", "102 Processing") comes before the real one.
        if (m_pendingStatus >= 100 && m_pendingStatus < 200)
            return true;
        m_status = m_pendingStatus;
        m_headers = std::exchange(m_pendingHeaders, {});
        m_headReceived = true;
        m_tellHead = true;
        return true;
    }
    if ((line.startsWith(' ') || line.startsWith('\t')) && !m_pendingHeaders.isEmpty()) {
        m_pendingHeaders.last().second += ' ' + line.trimmed(); // an old-style folded line
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        m_pendingHeaders.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return true;
}

bool HttpTransfer::holdBack() const
{
    if (m_sinceDelivery < kDeliveryBytes)
        return false;
    // Only over HTTP/1: libcurl 7.88's pause is sure there, not on an HTTP/2 stream.
    long version = 0;
    curl_easy_getinfo(static_cast<CURL *>(m_easy), CURLINFO_HTTP_VERSION, &version);
    return version == CURL_HTTP_VERSION_1_0 || version == CURL_HTTP_VERSION_1_1;
}

void HttpTransfer::bodyBytes(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    touched();
    m_sinceDelivery += bytes.size();
    m_body.append(bytes);
    m_tellBody = true;
    m_tellProgress = true;
}

void HttpTransfer::sentSoFar(long long bytes)
{
    if (bytes <= m_sent)
        return;
    m_sent = bytes;
    touched();
    m_tellProgress = true;
}

void HttpTransfer::touched()
{
    if (!m_queued && m_transport) {
        m_queued = true;
        m_transport->queue(this);
    }
}

void HttpTransfer::done(int result)
{
    m_result = result;
    m_finished = true;
    m_tellFinished = true;
    touched();
}

void HttpTransfer::deliver()
{
    m_queued = false;
    // A handler may abort or destroy this transfer: each signal checks that it still lives.
    const QPointer<HttpTransfer> self(this);
    if (std::exchange(m_tellHead, false))
        Q_EMIT headArrived();
    if (self && std::exchange(m_tellBody, false) && !m_aborted)
        Q_EMIT bodyArrived();
    if (self && std::exchange(m_tellProgress, false) && !m_aborted)
        Q_EMIT progressed();
    if (self && std::exchange(m_tellFinished, false) && !m_aborted)
        Q_EMIT finished();
    if (!self)
        return;
    m_sinceDelivery = 0;
    // A long body that came in one go was held back after its first part, so that part
    // reached the reader at once; the rest follows, part by part, on the next turns.
    if (std::exchange(m_paused, false) && !m_finished && !m_aborted && m_easy)
        curl_easy_pause(static_cast<CURL *>(m_easy), CURLPAUSE_CONT);
}

void HttpTransfer::abort()
{
    if (m_finished)
        return;
    if (m_transport)
        m_transport->remove(this);
    m_finished = true;
    m_aborted = true;
    m_tellHead = m_tellBody = m_tellProgress = m_tellFinished = false;
    Q_EMIT finished();
}

bool HttpTransfer::reachedServer() const
{
    if (m_headReceived)
        return true;
    curl_off_t pretransfer = 0;
    if (m_easy)
        curl_easy_getinfo(static_cast<CURL *>(m_easy), CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    return pretransfer > 0;
}

std::optional<HttpError> HttpTransfer::failure() const
{
    const auto error = [this](QString text, HttpError::Kind kind = HttpError::Kind::transport) {
        return HttpError{kind, std::move(text), reachedServer()};
    };
    if (!m_easy)
        return error(u"The request could not be prepared."_s);
    if (m_aborted)
        return error(u"The request was abandoned."_s);
    if (!m_finished)
        return std::nullopt;
    // A head that never ended is no response, though libcurl ends the transfer as whole: a
    // close inside the head, or a NUL byte at the start of a head line, after which
    // libcurl 7.88 drops the rest of what it read.
    if (m_invalidHead
        || (!m_headReceived && (m_result == CURLE_OK || (m_inHead && m_result == CURLE_PARTIAL_FILE))))
        return error(u"The server's response is not valid HTTP."_s);
    if (m_result == CURLE_OK)
        return std::nullopt;
    if (m_headReceived) {
        // The body of a failing status that breaks off ends there: the status is the answer,
        // whatever follows it.
        if (m_status < 200 || m_status > 299) {
            qCInfo(lcTransport) << "the body of a" << m_status << "response from" << m_url.host()
                                << "broke off, so it ends with what came:" << m_errorText.constData();
            return std::nullopt;
        }
        if (m_result == CURLE_BAD_CONTENT_ENCODING)
            return error(u"The server's reply could not be decoded."_s);
        return error(u"The connection closed before the reply was complete."_s);
    }
    const QString host = m_url.host();
    long osError = 0;
    curl_easy_getinfo(static_cast<CURL *>(m_easy), CURLINFO_OS_ERRNO, &osError);
    long proxyAnswer = 0;
    curl_easy_getinfo(static_cast<CURL *>(m_easy), CURLINFO_HTTP_CONNECTCODE, &proxyAnswer);
    if (proxyAnswer >= 300)
        return error(u"The proxy refused the connection to %1 (HTTP %2)."_s.arg(host).arg(proxyAnswer));
    switch (CURLcode(m_result)) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return error(u"The host %1 could not be found."_s.arg(host));
    case CURLE_COULDNT_RESOLVE_PROXY:
        return error(u"The proxy's host could not be found."_s);
    case CURLE_COULDNT_CONNECT:
        return error(osError == ECONNREFUSED ? u"Connection refused"_s
                                             : u"The connection to %1 could not be made."_s.arg(host));
    case CURLE_PEER_FAILED_VERIFICATION: {
        long verify = 0;
        curl_easy_getinfo(static_cast<CURL *>(m_easy), CURLINFO_SSL_VERIFYRESULT, &verify);
        // libcurl checks the name itself once the chain has passed, and says so only in its
        // words ("no alternative certificate subject name matches target host name '...'",
        // "certificate subject name '...' does not match target host name '...'"): the
        // verification result stays at its first value, which is no chain's.
        if (QByteArrayView(m_errorText.constData()).contains("target host name"))
            return error(u"The server's certificate is not made out to %1, so nothing was sent."_s.arg(host),
                         HttpError::Kind::untrustedCertificate);
        if (verify == kCertificateExpired)
            return error(u"The server's certificate has expired, so nothing was sent."_s,
                         HttpError::Kind::untrustedCertificate);
        return error(u"The server's certificate is not trusted by this system, so nothing was sent."_s,
                     HttpError::Kind::untrustedCertificate);
    }
    case CURLE_SSL_CONNECT_ERROR:
        return error(u"The secure connection to %1 could not be set up."_s.arg(host));
    case CURLE_GOT_NOTHING:
        return error(u"The server closed the connection without answering."_s);
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
        return error(u"The server's response is not valid HTTP."_s);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return error(u"The connection closed before the server answered."_s);
    default:
        break;
    }
    const QString detail = QString::fromUtf8(m_errorText.constData());
    return error(detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(CURLcode(m_result))) : detail);
}

// ---- HttpTransport ----

HttpTransport::HttpTransport(QString certificateAuthorityFile)
    : m_certificateAuthorityFile(std::move(certificateAuthorityFile))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    if (!curlReady())
        return;
    CURLM *multi = curl_multi_init();
    m_multi = multi;
    if (!multi)
        return;
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Callbacks::socket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Callbacks::timer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
}

HttpTransport::~HttpTransport()
{
    // Transfers still alive end here; their handles leave the multi handle first.
    for (HttpTransfer *transfer : std::vector(m_transfers)) {
        if (m_multi && transfer->m_easy)
            curl_multi_remove_handle(static_cast<CURLM *>(m_multi), static_cast<CURL *>(transfer->m_easy));
        transfer->m_transport = nullptr;
        if (!transfer->m_finished) {
            transfer->m_finished = true;
            transfer->m_aborted = true;
        }
    }
    m_transfers.clear();
    for (auto &[socket, watch] : m_watches)
        delete watch;
    if (m_multi)
        curl_multi_cleanup(static_cast<CURLM *>(m_multi));
}

std::unique_ptr<HttpTransfer> HttpTransport::start(const HttpRequest &request)
{
    std::unique_ptr<HttpTransfer> transfer(new HttpTransfer(this, request, m_certificateAuthorityFile));
    if (!m_multi || !transfer->m_easy) {
        transfer->done(CURLE_FAILED_INIT);
        return transfer;
    }
    m_transfers.push_back(transfer.get());
    const CURLMcode added = curl_multi_add_handle(static_cast<CURLM *>(m_multi), static_cast<CURL *>(transfer->m_easy));
    if (added != CURLM_OK) {
        qCWarning(lcTransport) << "a transfer could not start:" << curl_multi_strerror(added);
        std::erase(m_transfers, transfer.get());
        transfer->done(CURLE_FAILED_INIT);
    }
    return transfer;
}

void HttpTransport::watch(int socket, int what, SocketWatch *watch)
{
    if (what == CURL_POLL_REMOVE) {
        if (watch) {
            // libcurl may close the socket right after: the notifiers must not fire on it,
            // and may be inside their own signal now.
            for (QSocketNotifier *notifier : {watch->read, watch->write}) {
                if (notifier) {
                    notifier->setEnabled(false);
                    notifier->deleteLater();
                }
            }
            m_watches.erase(socket);
            delete watch;
            curl_multi_assign(static_cast<CURLM *>(m_multi), socket, nullptr);
        }
        return;
    }
    if (!watch) {
        watch = new SocketWatch{socket};
        if (auto old = m_watches.find(socket); old != m_watches.end()) {
            delete old->second; // a socket libcurl forgot to remove before reusing its number
            m_watches.erase(old);
        }
        m_watches[socket] = watch;
        curl_multi_assign(static_cast<CURLM *>(m_multi), socket, watch);
    }
    const auto want = [this, socket](QSocketNotifier *&notifier, QSocketNotifier::Type type, bool on, int event) {
        if (!notifier && on) {
            notifier = new QSocketNotifier(qintptr(socket), type, this);
            connect(notifier, &QSocketNotifier::activated, this, [this, socket, event] { act(socket, event); });
        }
        if (notifier)
            notifier->setEnabled(on);
    };
    want(watch->read, QSocketNotifier::Read, what & CURL_POLL_IN, CURL_CSELECT_IN);
    want(watch->write, QSocketNotifier::Write, what & CURL_POLL_OUT, CURL_CSELECT_OUT);
}

void HttpTransport::act(int socket, int events)
{
    if (!m_multi || m_acting)
        return;
    m_acting = true;
    int running = 0;
    const CURLMcode code = curl_multi_socket_action(static_cast<CURLM *>(m_multi), socket, events, &running);
    if (code != CURLM_OK)
        qCWarning(lcTransport) << "libcurl could not act on a socket:" << curl_multi_strerror(code);
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(static_cast<CURLM *>(m_multi), &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        HttpTransfer *transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        const CURLcode result = message->data.result;
        if (transfer) {
            remove(transfer);
            transfer->done(result);
        }
    }
    m_acting = false;
    deliver();
}

void HttpTransport::deliver()
{
    const QPointer<HttpTransport> self(this);
    while (self && !m_queued.empty()) {
        std::vector<QPointer<HttpTransfer>> queued = std::exchange(m_queued, {});
        for (const QPointer<HttpTransfer> &transfer : queued) {
            if (transfer)
                transfer->deliver();
        }
    }
}

void HttpTransport::queue(HttpTransfer *transfer)
{
    m_queued.emplace_back(transfer);
    // A transfer that failed at once (or outside an action) is told on the next turn.
    if (!m_acting && m_queued.size() == 1)
        QMetaObject::invokeMethod(this, &HttpTransport::deliver, Qt::QueuedConnection);
}

void HttpTransport::remove(HttpTransfer *transfer)
{
    const auto it = std::find(m_transfers.begin(), m_transfers.end(), transfer);
    if (it == m_transfers.end())
        return;
    m_transfers.erase(it);
    if (m_multi && transfer->m_easy)
        curl_multi_remove_handle(static_cast<CURLM *>(m_multi), static_cast<CURL *>(transfer->m_easy));
}

} // namespace tavro
