// The request builder against our scripted loopback server: the exact bytes
// it sends, and how it takes broken or hostile answers.
#include "http/httpbuilder.h"

#include "loopback/loopbacksocket.h"
#include "tests/http/httpbuildertestsupport.h"
#include "tests/support/scriptedserver.h"
#include "tests/http/wxsockets.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/ffile.h>
#include <wx/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <memory>
#include <string>

namespace
{

using Clock = std::chrono::steady_clock;
using Stream = std::unique_ptr<wxHTTPBuilderStream>;
using S = ScriptedServer;

struct WxReady
{
    WxReady() { InitWxSocketsForTests(); }
};

class HttpBuilderTest : public ::testing::Test
{
protected:
    HttpBuilderTest()
    {
        m_builder.SetTimeout(2);
        m_builder.InitMimeTypes();
    }

    wxString Url(const std::string& path, const std::string& host = "localhost") const
    {
        return wxString::Format("http://%s:%d%s", host, m_server.Port(), path);
    }
    std::string Authority(const std::string& host = "localhost") const
    {
        return host + ":" + std::to_string(m_server.Port());
    }
    std::string LastRequest()
    {
        const auto requests = m_server.Requests(m_server.ConnectionCount());
        return requests.empty() ? std::string() : requests.back();
    }

    WxReady m_wx;
    ScriptedServer m_server;
    wxHTTPBuilder m_builder;
};

} // namespace

TEST_F(HttpBuilderTest, DirectGetIsExactOnTheWire)
{
    m_server.Queue(S::Response("HTTP/1.0 200 OK\r\nContent-Length: 5\r\nContent-Type: text/plain", "hello"));

    Stream stream(m_builder.OpenUrl(Url("/a/b?c=1")));
    ASSERT_TRUE(stream);
    EXPECT_EQ(m_builder.GetStatus(), "");
    EXPECT_EQ(m_builder.GetResponse(), 200);
    EXPECT_EQ(m_builder.GetHeader("content-type"), "text/plain");
    EXPECT_FALSE(m_builder.IsViaProxy());
    const ReadResult read = ReadAll(*stream);
    EXPECT_EQ(read.body, "hello");
    EXPECT_TRUE(stream->IsComplete());

    EXPECT_EQ(LastRequest(),
              "GET /a/b?c=1 HTTP/1.0\r\n"
              "Host: localhost\r\n"
              "User-Agent: Pontiro 1.2\r\n"
              "\r\n");
}

TEST_F(HttpBuilderTest, RequestTargetOfBareHost)
{
    for (const char* suffix : {"", "/"})
    {
        m_server.Queue(S::Response("HTTP/1.0 200 OK\r\nContent-Length: 0"));
        Stream stream(m_builder.OpenUrl(Url(suffix)));
        ASSERT_TRUE(stream) << suffix;
        EXPECT_EQ(LastRequest().substr(0, 16), "GET / HTTP/1.0\r\n") << suffix;
    }
}

TEST_F(HttpBuilderTest, CredentialsFromUrlAreSentAndKept)
{
    m_server.Queue(S::Response("HTTP/1.0 200 OK\r\nContent-Length: 0"));
    m_server.Queue(S::Response("HTTP/1.0 200 OK\r\nContent-Length: 0"));

    Stream first(m_builder.OpenUrl(wxString::Format("http://user:pw@localhost:%d/x", m_server.Port())));
    ASSERT_TRUE(first);
    first.reset();
    EXPECT_EQ(HeaderNames(LastRequest()), (std::vector<std::string>{"Host", "User-Agent", "Authorization"}));
    EXPECT_EQ(HeaderValue(LastRequest(), "Authorization"), "Basic dXNlcjpwdw==");

    Stream second(m_builder.OpenUrl(Url("/y")));
    ASSERT_TRUE(second);
    EXPECT_EQ(HeaderValue(LastRequest(), "Authorization"), "Basic dXNlcjpwdw==");
    EXPECT_EQ(m_builder.GetAuthSettings().m_authType, wxHTTPAuthSettings::AuthBasic);
}

TEST_F(HttpBuilderTest, FormPostCarriesHeadersInOrder)
{
    m_builder.SetAuth("u", "p", wxHTTPAuthSettings::AuthBasic);
    m_builder.AddField("q", "1", FieldQuery);
    m_builder.AddField("name", "a b.c", FieldBody);
    m_builder.AddField("e", "x", FieldEither);
    m_builder.AddField("session", "v 1", FieldCookie);
    m_builder.AddField("raw", "v 1", FieldRawCookie);
    m_server.Queue(S::Response("HTTP/1.0 200 OK\r\nContent-Length: 2", "ok"));

    Stream stream(m_builder.OpenUrl(Url("/form")));
    ASSERT_TRUE(stream);
    EXPECT_EQ(LastRequest(),
              "POST /form?q=1 HTTP/1.0\r\n"
              "Host: localhost\r\n"
              "User-Agent: Pontiro 1.2\r\n"
              "Content-Length: 16\r\n"
              "Authorization: Basic dTpw\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\n"
              "Cookie: session=v+1; raw=v 1\r\n"
              "\r\n"
              "name=a+b%2Ec&e=x");
    EXPECT_EQ(m_builder.GetBytesSent(), 16);
}

TEST_F(HttpBuilderTest, FieldsOfEitherKindAloneKeepAGet)
{
    m_builder.AddField("a", "1", FieldEither);
    m_server.Queue(S::Response("HTTP/1.0 200 OK\r\nContent-Length: 0"));
    Stream stream(m_builder.OpenUrl(Url("/g")));
    ASSERT_TRUE(stream);
    EXPECT_EQ(LastRequest().substr(0, 22), "GET /g?a=1 HTTP/1.0\r\nH");
}

TEST_F(HttpBuilderTest, MultipartUploadSendsFileWholeAndRemovesTemporaryFile)
{
    const wxString scratch = wxFileName::CreateTempFileName("pontiro-upload");
    wxRemoveFile(scratch);
    ASSERT_TRUE(wxMkdir(scratch));
    const wxString photo = scratch + "/photo.JPG";
    std::string content(20000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7);
    {
        wxFFile out(photo, "wb");
        ASSERT_TRUE(out.Write(content.data(), content.size()));
    }
    m_builder.AddField("title", "Trip", FieldBody);
    m_builder.AddField("file", photo, FieldFile);
    m_builder.AddField("raw", "Content-Type: text/plain\r\n\r\nraw text", FieldRawPart);
    m_server.Queue(S::Response("HTTP/1.0 200 OK\r\nContent-Length: 0"));

    Stream stream(m_builder.OpenUrl(Url("/up"), scratch + "/body"));
    ASSERT_TRUE(stream) << m_builder.GetStatus();
    const std::string request = LastRequest();
    ASSERT_EQ(request.substr(0, 20), "POST /up HTTP/1.0\r\nH");
    const std::string type = HeaderValue(request, "Content-Type");
    ASSERT_EQ(type.substr(0, 30), "multipart/form-data; boundary=");
    const std::string boundary = type.substr(30);
    EXPECT_EQ(boundary, std::string(26, '-') + boundary.substr(26));
    const std::string body = request.substr(request.find("\r\n\r\n") + 4);
    EXPECT_EQ(HeaderValue(request, "Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(body,
              "--" + boundary + "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nTrip\r\n" +
              "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
              std::string(photo.utf8_str()) + "\"\r\nContent-Type: image/jpeg\r\n\r\n" + content + "\r\n" +
              "--" + boundary + "\r\nContent-Type: text/plain\r\n\r\nraw text\r\n" +
              "--" + boundary + "--\r\n");
    EXPECT_EQ(m_builder.GetBytesSent(), static_cast<wxInt32>(body.size()));

    stream.reset();
    wxRemoveFile(photo);
    EXPECT_TRUE(wxRmdir(scratch)) << "the temporary body file was left behind";
}

// The body file is built before the head goes out; a request that fails
// there must still remove it (Windows cannot remove a file still open).
TEST_F(HttpBuilderTest, TemporaryBodyFileGoesWhenTheHeadCannotBeSent)
{
    const wxString scratch = wxFileName::CreateTempFileName("pontiro-upload");
    wxRemoveFile(scratch);
    ASSERT_TRUE(wxMkdir(scratch));
    const wxString photo = scratch + "/photo.jpg";
    {
        wxFFile out(photo, "wb");
        ASSERT_TRUE(out.Write("jpeg", 4));
    }
    m_builder.AddField("file", photo, FieldFile);
    // No narrow encoding of the test's locale has this character.
    m_builder.SetHeader("X-Name", wxString::FromUTF8("\xe4\xb8\x80"));

    EXPECT_FALSE(Stream(m_builder.OpenUrl(Url("/up"), scratch + "/body")));
    EXPECT_EQ(m_builder.GetStatus(), "Sending Request");
    EXPECT_EQ(m_builder.GetError(), wxPROTO_INVVAL);
    wxRemoveFile(photo);
    EXPECT_TRUE(wxRmdir(scratch)) << "the temporary body file was left behind";
}

namespace
{

// Asks for a stop as soon as the first body chunk went out, the way the
// window's Cancel would during an upload.
class StoppingBuilder : public wxHTTPBuilder
{
public:
    wxInt32 AddBytesSent(wxInt32 n) override
    {
        RequestStop();
        return wxHTTPBuilder::AddBytesSent(n);
    }
};

} // namespace

TEST_F(HttpBuilderTest, StopDuringUploadEndsAfterTheCurrentChunk)
{
    const wxString file = wxFileName::CreateTempFileName("pontiro-upload");
    {
        const std::string content(100000, 'x');
        wxFFile out(file, "wb");
        ASSERT_TRUE(out.Write(content.data(), content.size()));
    }
    StoppingBuilder builder;
    builder.SetTimeout(2);
    builder.AddField("file", file, FieldFile);
    m_server.Queue(S::Response("HTTP/1.0 200 OK\r\nContent-Length: 0"));

    Stream stream(builder.OpenUrl(Url("/up")));
    EXPECT_FALSE(stream);
    EXPECT_EQ(builder.GetStatus(), "Sending Request");
    EXPECT_EQ(builder.GetError(), wxPROTO_ABRT);
    EXPECT_EQ(builder.GetBytesSent(), 8192);
    wxRemoveFile(file);
}

namespace
{

// After the first body chunk, waits until another thread asked for a stop.
class WaitingBuilder : public wxHTTPBuilder
{
public:
    wxInt32 AddBytesSent(wxInt32 n) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_sentSome = true;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(5), [this] { return m_stopAsked; });
        return wxHTTPBuilder::AddBytesSent(n);
    }
    void WaitForFirstChunk()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(5), [this] { return m_sentSome; });
    }
    void StopFromOutside()
    {
        RequestStop();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopAsked = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_sentSome = false;
    bool m_stopAsked = false;
};

} // namespace

// The builder works on its own thread, as in the download thread, while the
// window's thread asks for the stop.
TEST_F(HttpBuilderTest, StopFromAnotherThread)
{
    const wxString file = wxFileName::CreateTempFileName("pontiro-upload");
    {
        const std::string content(100000, 'x');
        wxFFile out(file, "wb");
        ASSERT_TRUE(out.Write(content.data(), content.size()));
    }
    WaitingBuilder builder;
    builder.SetTimeout(2);
    builder.AddField("file", file, FieldFile);
    const wxString url = Url("/up");

    bool gotStream = true;
    wxString status;
    std::thread worker([&] {
        Stream stream(builder.OpenUrl(url));
        gotStream = static_cast<bool>(stream);
        status = builder.GetStatus();
    });
    builder.WaitForFirstChunk();
    builder.StopFromOutside();
    worker.join();

    EXPECT_FALSE(gotStream);
    EXPECT_EQ(status, "Sending Request");
    EXPECT_EQ(builder.GetBytesSent(), 8192);
    wxRemoveFile(file);
}

namespace
{

// A loopback listener that never accepts. A connect to it completes in the
// system and what is sent lies unread; with its queue taken by one
// connection (full), further connects stay pending: their SYNs are dropped.
class SilentListener
{
public:
    explicit SilentListener(bool full)
    {
        m_listener = loopback::Listen(m_port, full ? 0 : 8);
        if (full)
            m_filler = loopback::Connect(m_port);
    }
    ~SilentListener()
    {
        loopback::Close(m_filler);
        loopback::Close(m_listener);
    }
    int Port() const { return m_port; }

private:
    loopback::Socket m_listener = loopback::kNoSocket;
    loopback::Socket m_filler = loopback::kNoSocket;
    int m_port = 0;
};

// Counts body bytes sent where another thread can read them.
class CountingBuilder : public wxHTTPBuilder
{
public:
    wxInt32 AddBytesSent(wxInt32 n) override
    {
        m_sent += n;
        return wxHTTPBuilder::AddBytesSent(n);
    }
    std::atomic<long> m_sent{0};
};

} // namespace

// Every stage at which a request waits on its peer, stopped from the
// window's thread while it waits there: the request ends at once (not at
// the timeout) as a failure.
TEST_F(HttpBuilderTest, StopEndsAWaitAtEveryStage)
{
    // More than the loopback buffers of both ends hold, so the upload waits.
    const wxString bigFile = wxFileName::CreateTempFileName("pontiro-upload");
    {
        const std::string content(16 << 20, 'x');
        wxFFile out(bigFile, "wb");
        ASSERT_TRUE(out.Write(content.data(), content.size()));
    }
    SilentListener full(true);
    SilentListener deaf(false);
    const std::string bodyHead = "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n";
    enum Wait { Connect, Send, Head, Body };
    const struct
    {
        const char* stage;
        Wait wait;
        int port;
        ScriptedServer::Script script;
        const char* status;
    } cases[] = {
        {"connecting", Connect, full.Port(), {}, "Connecting to server"},
        {"sending the body", Send, deaf.Port(), {}, "Sending Request"},
        {"waiting for the head", Head, m_server.Port(), {S::Stall()}, "Sending Request"},
        {"reading the body", Body, m_server.Port(), {S::Send(bodyHead + std::string(400, 'p')), S::Stall()}, ""},
    };
    size_t served = m_server.Requests(0, std::chrono::milliseconds(0)).size();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stage);
        CountingBuilder builder;
        // Only a fallback, so that a stop that does not work fails the test
        // rather than hang it.
        builder.SetTimeout(30);
        if (c.wait == Send)
            builder.AddField("file", bigFile, FieldFile);
        if (!c.script.empty())
            m_server.Queue(c.script);
        const wxString url = wxString::Format("http://127.0.0.1:%d/wait", c.port);

        bool gotStream = false;
        bool cut = false;
        wxString status;
        wxProtocolError error = wxPROTO_NOERR;
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        std::thread worker([&] {
            Stream stream(builder.OpenUrl(url));
            gotStream = static_cast<bool>(stream);
            status = builder.GetStatus();
            error = builder.GetError();
            if (stream)
            {
                ReadAll(*stream);
                cut = stream->IsCut();
            }
            done.set_value();
        });

        // Into the wait: the server holds the request, or the upload stopped
        // moving, or the connect had time to be refused if it would be.
        if (!c.script.empty())
        {
            ++served;
            EXPECT_EQ(m_server.Requests(served).size(), served);
        }
        if (c.wait == Send)
        {
            // The upload begins once the 16 MiB body is built, which a slow
            // or instrumented build may take a while to do; then it moves
            // until the buffers are full.
            for (int i = 0; i < 200 && builder.m_sent.load() <= 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            long last = -1;
            for (int i = 0; i < 100 && builder.m_sent.load() != last; ++i)
            {
                last = builder.m_sent.load();
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            EXPECT_GT(last, 0);
            EXPECT_LT(last, 16 << 20);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(finished.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
            << "the request ended before the stop";

        const auto start = Clock::now();
        builder.RequestStop();
        EXPECT_EQ(finished.wait_for(std::chrono::seconds(5)), std::future_status::ready)
            << "the stop did not end the wait";
        worker.join();
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 5.0);

        EXPECT_EQ(status, c.status);
        if (c.wait == Body)
        {
            ASSERT_TRUE(gotStream);
            EXPECT_TRUE(cut);
        }
        else
        {
            EXPECT_FALSE(gotStream);
            EXPECT_EQ(error, wxPROTO_ABRT);
        }
    }
    wxRemoveFile(bigFile);
}

TEST_F(HttpBuilderTest, UnreadableUploadFileFailsTheRequest)
{
    m_builder.AddField("file", "/nonexistent/pontiro/file.txt", FieldFile);
    Stream stream(m_builder.OpenUrl(Url("/up")));
    EXPECT_FALSE(stream);
    EXPECT_EQ(m_builder.GetStatus(), "Sending Request");
}

TEST_F(HttpBuilderTest, ResponsesThatYieldAStream)
{
    const struct
    {
        const char* name;
        std::string answer;
        int code;
        const char* location;
        const char* contentType;
        std::string body;
        wxUint32 size;
    } cases[] = {
        {"no status line", "hello\r\nworld", 0, "", "none/none", "world", wxHTTPBuilderStream::NoLength},
        {"301 with Location", "HTTP/1.0 301 Moved\r\nLocation: http://x/y\r\nContent-Length: 3\r\n\r\nabc",
         301, "http://x/y", "", "abc", 3},
        {"302 without Location", "HTTP/1.0 302 Found\r\n\r\n", 302, "", "", "", wxHTTPBuilderStream::NoLength},
        {"204", "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n", 204, "", "", "", 0},
        // A length of 0 bounds nothing: the body is read to the close.
        {"Content-Length 0, read to the close", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\nuntil close", 200, "",
         "", "until close", 0},
        {"no length, read to the close", "HTTP/1.0 200 OK\r\nContent-Type: a/b\r\n\r\nuntil close", 200, "",
         "a/b", "until close", wxHTTPBuilderStream::NoLength},
        {"bare line feeds", "HTTP/1.0 200 OK\nContent-Length: 2\n\nhi", 200, "", "", "hi", 2},
        {"negative length", "HTTP/1.0 200 OK\r\nContent-Length: -7\r\n\r\nxyz", 200, "", "", "xyz",
         wxHTTPBuilderStream::NoLength},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_server.Queue({S::Send(c.answer)});
        Stream stream(m_builder.OpenUrl(Url("/r")));
        ASSERT_TRUE(stream) << m_builder.GetStatus();
        EXPECT_EQ(m_builder.GetStatus(), "");
        EXPECT_EQ(m_builder.GetResponse(), c.code);
        EXPECT_EQ(m_builder.GetHeader("Location"), c.location);
        EXPECT_EQ(m_builder.GetHeader("Content-Type"), c.contentType);
        EXPECT_EQ(stream->GetSize(), c.size);
        const ReadResult read = ReadAll(*stream);
        EXPECT_EQ(read.body, c.body);
        EXPECT_EQ(read.lastError, wxSTREAM_EOF);
        EXPECT_TRUE(stream->IsComplete());
        EXPECT_FALSE(stream->IsCut());
    }
}

TEST_F(HttpBuilderTest, ResponsesThatFailAtSendingRequest)
{
    const std::string longLine(9000, 'a');
    std::string manyHeaders = "HTTP/1.0 200 OK\r\n";
    for (int i = 0; i < 101; ++i)
        manyHeaders += "X-Filler: " + std::to_string(i) + "\r\n";
    const struct
    {
        const char* name;
        ScriptedServer::Script script;
        int code;
        wxProtocolError error;
    } cases[] = {
        {"404", S::Response("HTTP/1.0 404 Not Found\r\nContent-Length: 3", "abc"), 404, wxPROTO_NOFILE},
        {"500", S::Response("HTTP/1.0 500 Oops"), 500, wxPROTO_NOFILE},
        {"status line without code", S::Response("HTTP/1.0"), 0, wxPROTO_NOFILE},
        {"closed without answer", {}, 0, wxPROTO_NETERR},
        {"head cut short", {S::Send("HTTP/1.0 200 OK\r\nContent-Le")}, 0, wxPROTO_NETERR},
        {"over-long header line", S::Response("HTTP/1.0 200 OK\r\nX-Long: " + longLine), 0, wxPROTO_PROTERR},
        {"over-long status line", {S::Send("HTTP/1.0 200 " + longLine + "\r\n\r\n")}, 0, wxPROTO_PROTERR},
        {"101 header lines", {S::Send(manyHeaders + "\r\n")}, 0, wxPROTO_PROTERR},
        {"endless header lines", {S::Send("HTTP/1.0 200 OK\r\n"), S::EndlessLines("X-Filler: 0123456789\r\n")},
         0, wxPROTO_PROTERR},
        {"endless line", {S::Send("HTTP/1.0 200 OK\r\nX: "), S::EndlessLines(std::string(4096, 'z'))},
         0, wxPROTO_PROTERR},
        {"endless bytes without a line", {S::EndlessLines(std::string(4096, 'z'))}, 0, wxPROTO_PROTERR},
        {"connection reset", {S::Send("HTTP/1.0 200 OK\r\n"), S::Pause(50), S::Reset()}, 0, wxPROTO_NETERR},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_server.Queue(c.script);
        Stream stream(m_builder.OpenUrl(Url("/r")));
        EXPECT_FALSE(stream);
        EXPECT_EQ(m_builder.GetStatus(), "Sending Request");
        EXPECT_EQ(m_builder.GetResponse(), c.code);
        EXPECT_EQ(m_builder.GetError(), c.error);
    }
    // The endless answers were cut off by the client, not by the server's cap.
    EXPECT_LT(m_server.EndlessBytesSent(), 32u << 20);

    // The builder stays usable after every failure.
    m_server.Queue(S::Response("HTTP/1.0 200 OK\r\nContent-Length: 2", "ok"));
    Stream stream(m_builder.OpenUrl(Url("/after")));
    ASSERT_TRUE(stream);
    EXPECT_EQ(ReadAll(*stream).body, "ok");
}

TEST_F(HttpBuilderTest, HeadLimitsAreInclusive)
{
    std::string head = "HTTP/1.0 200 OK\r\nX-Long: " + std::string(8192 - 8, 'a') + "\r\n";
    for (int i = 1; i < 100; ++i)
        head += "X-Filler-" + std::to_string(i) + ": 1\r\n";
    m_server.Queue({S::Send(head + "\r\nbody")});
    Stream stream(m_builder.OpenUrl(Url("/r")));
    ASSERT_TRUE(stream) << m_builder.GetStatus();
    EXPECT_EQ(m_builder.GetHeader("X-Long").length(), 8192u - 8);
    EXPECT_EQ(m_builder.GetHeader("X-Filler-99"), "1");
    EXPECT_EQ(ReadAll(*stream).body, "body");
}

TEST_F(HttpBuilderTest, ContentLengthCountsTheBody)
{
    const std::string body(15000, 'b');
    // The server closes after the body, or keeps the connection and sends
    // more: either way the reads stop at the announced length.
    const ScriptedServer::Script scripts[] = {
        S::Response("HTTP/1.0 200 OK\r\nContent-Length: 15000", body),
        {S::Send("HTTP/1.0 200 OK\r\nContent-Length: 15000\r\n\r\n" + body + "TRAILING GARBAGE"), S::Stall()},
    };
    for (const auto& script : scripts)
    {
        m_builder.SetTimeout(10);
        m_server.Queue(script);
        const auto start = Clock::now();
        Stream stream(m_builder.OpenUrl(Url("/big")));
        ASSERT_TRUE(stream);
        const ReadResult read = ReadAll(*stream);
        EXPECT_EQ(read.reads, (std::vector<size_t>{10240, 4760, 0}));
        EXPECT_EQ(read.body, body);
        EXPECT_EQ(read.lastError, wxSTREAM_EOF);
        EXPECT_TRUE(stream->IsComplete());
        EXPECT_EQ(stream->GetBytesDue(), 0u);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << "waited for the timeout";
    }
}

TEST_F(HttpBuilderTest, CutBodiesAreReportedAsCut)
{
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n";
    const std::string part(400, 'p');
    const struct
    {
        const char* name;
        ScriptedServer::Script script;
        wxUint32 due;
        bool onlyTheResetTells;
    } cases[] = {
        {"closed early", {S::Send(head + part)}, 600, false},
        {"stalled", {S::Send(head + part), S::Stall()}, 600, false},
        {"reset", {S::Send(head + part), S::Pause(50), S::Reset()}, 600, false},
        {"stalled without length", {S::Send("HTTP/1.0 200 OK\r\n\r\n" + part), S::Stall()}, 0, false},
        {"reset without length", {S::Send("HTTP/1.0 200 OK\r\n\r\n" + part), S::Pause(50), S::Reset()}, 0, true},
    };
    m_builder.SetTimeout(1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_server.Queue(c.script);
        Stream stream(m_builder.OpenUrl(Url("/cut")));
        ASSERT_TRUE(stream);
        const ReadResult read = ReadAll(*stream);
        EXPECT_EQ(read.body, part);
#ifdef _WIN32
        // Wine's sockets take a reset in themselves: the receive after it
        // reads as an orderly close (Windows proper reports WSAECONNRESET).
        if (c.onlyTheResetTells && !stream->IsCut())
        {
            EXPECT_EQ(read.lastError, wxSTREAM_EOF);
            continue;
        }
#endif
        EXPECT_EQ(read.lastError, wxSTREAM_READ_ERROR);
        EXPECT_TRUE(stream->IsCut());
        EXPECT_FALSE(stream->IsComplete());
        EXPECT_EQ(stream->GetBytesDue(), c.due);
        // Further reads keep saying so.
        char byte;
        EXPECT_EQ(stream->Read(&byte, 1).LastRead(), 0u);
        EXPECT_EQ(stream->GetLastError(), wxSTREAM_READ_ERROR);
    }
}

TEST_F(HttpBuilderTest, StalledServerEndsAtTheTimeout)
{
    m_builder.SetTimeout(1);
    m_server.Queue({S::Stall()});
    const auto start = Clock::now();
    Stream stream(m_builder.OpenUrl(Url("/stall")));
    EXPECT_FALSE(stream);
    EXPECT_EQ(m_builder.GetStatus(), "Sending Request");
    EXPECT_EQ(m_builder.GetError(), wxPROTO_NETERR);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

TEST_F(HttpBuilderTest, FailuresBeforeTheRequestNameTheirStep)
{
    const struct
    {
        wxString url;
        const char* status;
    } cases[] = {
        {"localhost/x", "Parsing URL"},
        {"http:/localhost/x", "Parsing URL"},
        {"http:///x", "Parsing URL"},
        {"http://localhost/a\r\nX-Injected: 1", "Parsing URL"},
        {"http://localhost:99999/x", "Parsing URL"},
        {"http://nonexistent.invalid/x", "Resolving host name"},
        {wxString::Format("http://localhost:%d/x", loopback::UnusedPort()), "Connecting to server"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url);
        EXPECT_FALSE(Stream(m_builder.OpenUrl(c.url)));
        EXPECT_EQ(m_builder.GetStatus(), c.status);
    }
    EXPECT_EQ(m_server.ConnectionCount(), 0u);
}

TEST_F(HttpBuilderTest, ProxiedRequestUsesTheAbsoluteTarget)
{
    m_builder.SetProxy("localhost", m_server.Port());
    const struct
    {
        wxString url;
        std::string requestLine;
        std::string host;
    } cases[] = {
        {"http://origin.example/x?y=1", "GET http://origin.example/x?y=1 HTTP/1.0", "origin.example"},
        {"http://origin.example:8080/x", "GET http://origin.example:8080/x HTTP/1.0", "origin.example"},
        {"http://origin.example:80", "GET http://origin.example/ HTTP/1.0", "origin.example"},
        {"http://origin.example:/x", "GET http://origin.example/x HTTP/1.0", "origin.example"},
        {"https://secure.example/x", "GET https://secure.example/x HTTP/1.0", "secure.example"},
        {"HTTPS://secure.example/x", "GET HTTPS://secure.example/x HTTP/1.0", "secure.example"},
        {"https://secure.example:80/x", "GET https://secure.example:80/x HTTP/1.0", "secure.example"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url);
        m_server.Queue(S::Response("HTTP/1.0 200 OK\r\nContent-Length: 0"));
        Stream stream(m_builder.OpenUrl(c.url));
        ASSERT_TRUE(stream) << m_builder.GetStatus();
        EXPECT_TRUE(m_builder.IsViaProxy());
        const std::string request = LastRequest();
        EXPECT_EQ(request.substr(0, request.find("\r\n")), c.requestLine);
        EXPECT_EQ(HeaderValue(request, "Host"), c.host);
    }
}

TEST_F(HttpBuilderTest, ProxyAuthorizationComesBeforeAuthorization)
{
    m_builder.SetProxy("localhost", m_server.Port());
    m_builder.GetProxySettings().m_requiresAuth = true;
    m_builder.GetProxySettings().m_user = "proxyuser";
    m_builder.GetProxySettings().m_password = "proxypw";
    m_server.Queue(S::Response("HTTP/1.0 200 OK\r\nContent-Length: 0"));

    Stream stream(m_builder.OpenUrl("http://u:p@origin.example/x"));
    ASSERT_TRUE(stream);
    const std::string request = LastRequest();
    EXPECT_EQ(HeaderNames(request),
              (std::vector<std::string>{"Host", "User-Agent", "Proxy-Authorization", "Authorization"}));
    EXPECT_EQ(HeaderValue(request, "Proxy-Authorization"), "Basic cHJveHl1c2VyOnByb3h5cHc=");
    EXPECT_EQ(HeaderValue(request, "Authorization"), "Basic dTpw");
}

TEST_F(HttpBuilderTest, ProxyExceptionsAreCaseBlindSuffixes)
{
    m_builder.SetProxy("localhost", m_server.Port());
    m_builder.GetProxySettings().m_exceptions = "host, .EXAMPLE";
    const struct
    {
        const char* host;
        bool direct;
    } cases[] = {
        {"localhost", true},
        {"LOCALHOST", true},
        {"localhostx", false},
        {"name.example", true},
        {"NAME.Example", true},
        {"nameexample", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(m_builder.UseProxyFor(c.host), !c.direct);
    }

    // Direct to localhost reaches the server with a plain path; through the
    // proxy it gets the absolute form; a direct name that does not resolve
    // fails at resolving rather than going to the proxy.
    m_server.Queue(S::Response("HTTP/1.0 200 OK\r\nContent-Length: 0"));
    ASSERT_TRUE(Stream(m_builder.OpenUrl(Url("/d"))));
    EXPECT_FALSE(m_builder.IsViaProxy());
    EXPECT_EQ(LastRequest().substr(0, 18), "GET /d HTTP/1.0\r\nH");

    m_server.Queue(S::Response("HTTP/1.0 200 OK\r\nContent-Length: 0"));
    ASSERT_TRUE(Stream(m_builder.OpenUrl("http://localhostx/p")));
    EXPECT_TRUE(m_builder.IsViaProxy());
    EXPECT_EQ(LastRequest().substr(0, 34), "GET http://localhostx/p HTTP/1.0\r\n");

    EXPECT_FALSE(Stream(m_builder.OpenUrl("http://name.example.invalid.example/x")));
    EXPECT_EQ(m_builder.GetStatus(), "Resolving host name");
}

TEST_F(HttpBuilderTest, UnresolvableProxyFailsAtItsStep)
{
    m_builder.SetProxy("proxy.nonexistent.invalid", 3128);
    EXPECT_FALSE(Stream(m_builder.OpenUrl(Url("/x"))));
    EXPECT_EQ(m_builder.GetStatus(), "Resolving proxy host name");
    EXPECT_EQ(m_builder.GetError(), wxPROTO_NETERR);
}

namespace
{

// A resolver that hangs until released, as one does without a network. It
// gives up by itself after a minute so that a lost release cannot keep its
// thread for long, and the fixture waits for it to return, so that no
// lookup thread outlives the test still inside it.
class HangingLookup
{
public:
    ~HangingLookup()
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        m_state->released = true;
        m_state->changed.notify_all();
        m_state->changed.wait_for(lock, std::chrono::seconds(10),
                                  [this] { return m_state->left == m_state->entered; });
    }

    HostLookup Function() const
    {
        const std::shared_ptr<State> state = m_state;
        return [state](const wxString&, wxIPV4address&) {
            std::unique_lock<std::mutex> lock(state->mutex);
            ++state->entered;
            state->changed.notify_all();
            state->changed.wait_for(lock, std::chrono::minutes(1), [&] { return state->released; });
            ++state->left;
            state->changed.notify_all();
            return false;
        };
    }

    // Waits (bounded) until count lookups have begun.
    bool WaitForEntered(int count) const
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        return m_state->changed.wait_for(lock, std::chrono::seconds(10),
                                         [&] { return m_state->entered >= count; });
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        int entered = 0;
        int left = 0;
    };
    const std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace

// The system resolver cannot be interrupted: a stop must not wait for it.
TEST_F(HttpBuilderTest, StopEndsAHangingHostLookup)
{
    HangingLookup lookup;
    const struct
    {
        bool viaProxy;
        const char* status;
    } cases[] = {
        {false, "Resolving host name"},
        {true, "Resolving proxy host name"},
    };
    int lookups = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.status);
        wxHTTPBuilder builder;
        // Only a fallback, so that a stop that does not work fails the test
        // rather than hang it.
        builder.SetTimeout(30);
        builder.SetHostLookup(lookup.Function());
        if (c.viaProxy)
            builder.SetProxy("proxy.test", 3128);

        wxString status;
        wxProtocolError error = wxPROTO_NOERR;
        bool gotStream = true;
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        std::thread worker([&] {
            Stream stream(builder.OpenUrl("http://server.test/x"));
            gotStream = static_cast<bool>(stream);
            status = builder.GetStatus();
            error = builder.GetError();
            done.set_value();
        });
        ASSERT_TRUE(lookup.WaitForEntered(++lookups));
        EXPECT_EQ(finished.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
            << "the request ended before the stop";

        builder.RequestStop();
        EXPECT_EQ(finished.wait_for(std::chrono::seconds(5)), std::future_status::ready)
            << "the stop did not end the lookup";
        worker.join();

        EXPECT_FALSE(gotStream);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(error, wxPROTO_ABRT);
    }
}

// A substituted resolver's answer is the address used; without one, or
// when it takes longer than the timeout, the request fails at its step.
TEST_F(HttpBuilderTest, HostLookupDecidesTheAddress)
{
    HangingLookup hanging;
    const HostLookup loopback = [](const wxString& host, wxIPV4address& address) {
        return host == "server.test" && address.Hostname("127.0.0.1");
    };
    const HostLookup unknown = [](const wxString&, wxIPV4address&) { return false; };
    const struct
    {
        const char* name;
        HostLookup lookup;
        const char* proxy;
        const char* status;
    } cases[] = {
        {"found", loopback, nullptr, ""},
        {"found proxy", loopback, "server.test", ""},
        {"unknown host", unknown, nullptr, "Resolving host name"},
        {"unknown proxy", unknown, "proxy.test", "Resolving proxy host name"},
        {"outlasts the timeout", hanging.Function(), nullptr, "Resolving host name"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wxHTTPBuilder builder;
        builder.SetTimeout(1);
        builder.SetHostLookup(c.lookup);
        if (c.proxy)
            builder.SetProxy(c.proxy, m_server.Port());
        const bool found = *c.status == '\0';
        if (found)
            m_server.Queue(S::Response("HTTP/1.0 200 OK\r\nContent-Length: 2", "ok"));

        Stream stream(builder.OpenUrl(wxString::Format("http://server.test:%d/x", m_server.Port())));
        EXPECT_EQ(builder.GetStatus(), c.status);
        if (found)
        {
            ASSERT_TRUE(stream);
            EXPECT_EQ(ReadAll(*stream).body, "ok");
            EXPECT_EQ(HeaderValue(LastRequest(), "Host"), "server.test");
        }
        else
        {
            EXPECT_FALSE(stream);
            EXPECT_EQ(builder.GetError(), wxPROTO_NETERR);
        }
    }
    EXPECT_EQ(m_server.ConnectionCount(), 2u);
}

TEST_F(HttpBuilderTest, NothingOfOneRequestLeaksIntoTheNext)
{
    // A proxied request with proxy credentials fails; the next one goes
    // direct and must not carry them. A response without status line must
    // not turn its stand-in headers into request headers.
    m_builder.SetProxy("localhost", m_server.Port());
    m_builder.GetProxySettings().m_exceptions = "localhost";
    m_builder.GetProxySettings().m_requiresAuth = true;
    m_builder.GetProxySettings().m_user = "secret";
    m_server.Queue(S::Response("HTTP/1.0 407 Proxy Authentication Required"));
    EXPECT_FALSE(Stream(m_builder.OpenUrl("http://origin.example/x")));
    EXPECT_EQ(m_builder.GetResponse(), 407);
    EXPECT_FALSE(HeaderValue(LastRequest(), "Proxy-Authorization").empty());

    m_server.Queue({S::Send("no status line here\r\nbody")});
    Stream noStatus(m_builder.OpenUrl(Url("/a")));
    ASSERT_TRUE(noStatus);
    EXPECT_EQ(HeaderNames(LastRequest()), (std::vector<std::string>{"Host", "User-Agent"}));
    noStatus.reset();

    m_server.Queue(S::Response("HTTP/1.0 200 OK\r\nContent-Length: 0"));
    ASSERT_TRUE(Stream(m_builder.OpenUrl(Url("/b"))));
    EXPECT_EQ(HeaderNames(LastRequest()), (std::vector<std::string>{"Host", "User-Agent"}));
    EXPECT_EQ(m_builder.GetHeader("Content-Type"), "");
}

TEST_F(HttpBuilderTest, OwnerHeadersGoOutAfterTheBuildersOwn)
{
    m_server.Queue(S::Response("HTTP/1.0 200 OK\r\nContent-Length: 0"));
    m_builder.SetHeader("X-Zeta", "z");
    m_builder.SetHeader("Accept", "*/*");
    ASSERT_TRUE(Stream(m_builder.OpenUrl(Url("/h"))));
    EXPECT_EQ(HeaderNames(LastRequest()), (std::vector<std::string>{"Host", "User-Agent", "Accept", "X-Zeta"}));
}
