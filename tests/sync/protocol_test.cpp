// Request URLs, proxy settings, device recognition and card location.
#include "sync/cardroot.h"
#include "sync/connectingthread.h"
#include "sync/downloadingthread.h"
#include "sync/navfolder.h"
#include "sync/serverprotocol.h"
#include "sync/syncdefs.h"

#include "crypt/seal.h"
#include "http/httpbuilder.h"
#include "tests/support/scratchfolder.h"

#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/utils.h>
#ifdef __WXMSW__
#include <wx/msw/registry.h>
#endif

#include <string>

namespace
{

TEST(RequestUrl, SealsThePathAndEscapesNothing)
{
    wxInitializer wx;
    // Chosen so that the sealed text holds '+', '/' or '=' somewhere.
    const wxString path = AddressBookPath(wxT("a&b=c@example.com"), wxT("p+ss/w=rd"));
    EXPECT_EQ(path, wxT("/BtoB/PND/session?email=a&b=c@example.com&password=p+ss/w=rd"));
    const wxString url = ComposeRequestUrl(wxT("127.0.0.1:8080"), wxT("/pnd/request"), path);
    const wxString prefix = wxT("http://127.0.0.1:8080/pnd/request?user=PND;uri=");
    ASSERT_TRUE(url.StartsWith(prefix));
    const wxString sealed = url.Mid(prefix.length());
    EXPECT_EQ(sealed, SealText(path));
    EXPECT_EQ(UnsealText(sealed), path);
    EXPECT_EQ(sealed.find('%'), wxString::npos);

    EXPECT_EQ(SpeedCamPath(DEVICE_KIND_OSELAN), wxT("/BtoB/PND/radars"));
    EXPECT_EQ(SpeedCamPath(DEVICE_KIND_TARVIK), wxT("/BtoB/PND/radarsv3"));
    EXPECT_EQ(SpeedCamPath(DEVICE_KIND_NONE), wxT("/BtoB/PND/radars"));
    EXPECT_EQ(SecondSpeedCamPath(), wxT("/BtoB/PND/radarsv2"));
    // Empty configuration values simply give empty parts.
    EXPECT_TRUE(ComposeRequestUrl(wxString(), wxString(), wxT("/x")).StartsWith(wxT("http://?user=PND;uri=")));
}

TEST(ProxyEnvironment, ReadsTheUsualForms)
{
    struct Case
    {
        const char* proxy;
        const char* noProxy;
        bool enabled;
        const char* host;
        int port;
        const char* user;
        const char* password;
        const char* exceptions;
    };
    const Case cases[] = {
        {"", "", false, "", 8080, "", "", ""},
        {"proxy.lan", "", true, "proxy.lan", 8080, "", "", ""},
        {"http://proxy.lan:3128/", "", true, "proxy.lan", 3128, "", "", ""},
        {"http://bob:s%40cret@proxy.lan:3128", "", true, "proxy.lan", 3128, "bob", "s@cret", ""},
        {"bob@10.0.0.1", "", true, "10.0.0.1", 8080, "bob", "", ""},
        {"http://[::1]:3128", "", true, "::1", 3128, "", "", ""},
        {"proxy.lan:notaport", "", true, "proxy.lan", 8080, "", "", ""},
        {"proxy.lan:3128", "localhost, .example.com,*.lan", true, "proxy.lan", 3128, "", "",
         "localhost,.example.com,.lan"},
        {"proxy.lan:3128", "*", false, "proxy.lan", 3128, "", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.proxy);
        const ProxySetting s = ParseProxyEnvironment(c.proxy, c.noProxy);
        EXPECT_EQ(s.enabled, c.enabled);
        EXPECT_EQ(s.host, c.host);
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(s.user, c.user);
        EXPECT_EQ(s.password, c.password);
        EXPECT_EQ(s.exceptions, c.exceptions);
    }
}

#ifdef __WXMSW__
// On Windows the setting is the registry's (the key exists in any profile).
TEST(ProxyRegistry, DiscoveryReadsTheInternetSettings)
{
    wxInitializer wx;
    wxRegKey key(wxRegKey::HKCU, wxT("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings"));
    ASSERT_TRUE(key.Create());
    long oldEnable = 0;
    wxString oldServer;
    const bool hadEnable = key.HasValue(wxT("ProxyEnable")) && key.QueryValue(wxT("ProxyEnable"), &oldEnable);
    const bool hadServer = key.HasValue(wxT("ProxyServer")) && key.QueryValue(wxT("ProxyServer"), oldServer);

    ASSERT_TRUE(key.SetValue(wxT("ProxyEnable"), 1L));
    ASSERT_TRUE(key.SetValue(wxT("ProxyServer"), wxT("proxy.lan:3128")));
    ProxySetting s = DiscoverProxy();
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.host, wxT("proxy.lan"));
    EXPECT_EQ(s.port, 3128);

    ASSERT_TRUE(key.SetValue(wxT("ProxyEnable"), 0L));
    EXPECT_FALSE(DiscoverProxy().enabled);
    ASSERT_TRUE(key.DeleteValue(wxT("ProxyEnable")));
    EXPECT_FALSE(DiscoverProxy().enabled);

    if (hadEnable)
        key.SetValue(wxT("ProxyEnable"), oldEnable);
    if (hadServer)
        key.SetValue(wxT("ProxyServer"), oldServer);
    else
        key.DeleteValue(wxT("ProxyServer"));
}
#else
TEST(ProxyEnvironment, DiscoveryReadsLowerCaseFirst)
{
    wxInitializer wx;
    wxSetEnv(wxT("http_proxy"), wxT("lower.lan:1"));
    wxSetEnv(wxT("HTTP_PROXY"), wxT("upper.lan:2"));
    wxSetEnv(wxT("no_proxy"), wxT("direct.lan"));
    ProxySetting s = DiscoverProxy();
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.host, wxT("lower.lan"));
    EXPECT_EQ(s.exceptions, wxT("direct.lan"));
    wxUnsetEnv(wxT("http_proxy"));
    s = DiscoverProxy();
    EXPECT_EQ(s.host, wxT("upper.lan"));
    EXPECT_EQ(s.port, 2);
    wxUnsetEnv(wxT("HTTP_PROXY"));
    wxUnsetEnv(wxT("no_proxy"));
    EXPECT_FALSE(DiscoverProxy().enabled);
}
#endif

TEST(ProxyEnvironment, AppliedToTheBuilder)
{
    wxInitializer wx;
    wxHTTPBuilder builder;
    ApplyProxy(builder, ParseProxyEnvironment(wxT(""), wxT("")));
    EXPECT_FALSE(builder.GetProxySettings().m_enabled);

    ApplyProxy(builder, ParseProxyEnvironment(wxT("http://bob:pw@proxy.lan:3128"), wxT("a.lan,b.lan")));
    const wxProxySettings& proxy = builder.GetProxySettings();
    EXPECT_TRUE(proxy.m_enabled);
    EXPECT_EQ(proxy.m_host, wxT("proxy.lan"));
    EXPECT_EQ(proxy.m_port, 3128);
    EXPECT_TRUE(proxy.m_requiresAuth);
    EXPECT_EQ(proxy.m_user, wxT("bob"));
    EXPECT_EQ(proxy.m_password, wxT("pw"));
    EXPECT_FALSE(builder.UseProxyFor(wxT("b.lan")));
    EXPECT_TRUE(builder.UseProxyFor(wxT("c.lan")));
}

TEST(ProxyServerValue, HostBeforeTheFirstColon)
{
    ProxySetting s = ParseProxyServerValue(wxT("proxy.lan:3128"));
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.host, wxT("proxy.lan"));
    EXPECT_EQ(s.port, 3128);
    s = ParseProxyServerValue(wxT("http=proxy.lan:3128;https=other:443"));
    EXPECT_EQ(s.host, wxT("http=proxy.lan"));
    EXPECT_EQ(s.port, 3128);
    s = ParseProxyServerValue(wxT("proxy.lan"));
    EXPECT_EQ(s.port, 8080);
    EXPECT_FALSE(ParseProxyServerValue(wxT("")).enabled);
}

TEST(Recognition, PrefixesAreCaseSensitiveAndAnchored)
{
    struct Case
    {
        const char* text;
        int kind;
    };
    const Case cases[] = {
        {"KELVO", DEVICE_KIND_OSELAN},      {"Kelvo 5020", DEVICE_KIND_OSELAN},
        {"KELVO7070x", DEVICE_KIND_TARVIK}, {"Kelvo7070", DEVICE_KIND_TARVIK},
        {"Kelvo5020abc", DEVICE_KIND_TARVIK}, {"KelvoRT42B8", DEVICE_KIND_TARVIK},
        {"KELVO5020", DEVICE_KIND_OSELAN},  {"kelvo7070", DEVICE_KIND_NONE},
        {"xKELVO", DEVICE_KIND_NONE},       {"", DEVICE_KIND_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecogniseMapExtra(c.text), c.kind) << c.text;
}

TEST(DevicePaths, BackslashesBecomeSlashes)
{
    EXPECT_EQ(ToDevicePath(wxT("\\SDMMC Card\\Kelvo\\speedcam")), wxT("/SDMMC Card/Kelvo/speedcam"));
    EXPECT_EQ(ToDevicePath(wxT("/Kelvo//speedcam/")), wxT("/Kelvo/speedcam/"));
    EXPECT_EQ(CountPathLevels(wxT("\\SDMMC Card\\Kelvo\\")), 2);
    EXPECT_EQ(CountPathLevels(wxT("/Kelvo/")), 1);
    EXPECT_EQ(CountPathLevels(wxT("/")), 0);
}

TEST(LoginMarker, LookedForInTheFirst500Bytes)
{
    auto bytes = [](const std::string& text) { return ByteVector(text.begin(), text.end()); };
    EXPECT_TRUE(HasLoginErrorMarker(bytes("<Response><Error>no</Error>")));
    EXPECT_FALSE(HasLoginErrorMarker(bytes("")));
    EXPECT_FALSE(HasLoginErrorMarker(bytes("<Error")));
    EXPECT_FALSE(HasLoginErrorMarker(bytes(std::string(494, ' ') + "<Error>")));
    EXPECT_TRUE(HasLoginErrorMarker(bytes(std::string(493, ' ') + "<Error>")));
    // Byte 500 cuts a two-byte character: the marker before it still counts.
    EXPECT_TRUE(HasLoginErrorMarker(bytes("<Error>" + std::string(492, 'x') + "\xc3\xa9 more")));
}

TEST(CardLocation, DeepestMountPointWins)
{
    const wxArrayString points = [] {
        wxArrayString p;
        p.push_back(wxT("/"));
        p.push_back(wxT("/media"));
        p.push_back(wxT("/media/card"));
        p.push_back(wxT("/media/cardreader"));
        return p;
    }();
    EXPECT_EQ(DeepestMountPoint(wxT("/media/card/Kelvo"), points), wxT("/media/card"));
    EXPECT_EQ(DeepestMountPoint(wxT("/media/card"), points), wxT("/media/card"));
    EXPECT_EQ(DeepestMountPoint(wxT("/media/cards/x"), points), wxT("/media"));
    EXPECT_EQ(DeepestMountPoint(wxT("/home/x"), points), wxT("/"));
    EXPECT_EQ(DeepestMountPoint(wxT("/home/x"), wxArrayString()), wxT(""));
}

TEST(CardLocation, MountTableEscapesAreUndone)
{
    wxInitializer wx;
    ScratchFolder folder;
    ASSERT_TRUE(folder.Write("mounts", "sysfs /sys sysfs rw 0 0\n"
                                       "/dev/sdb1 /media/my\\040card vfat rw 0 0\n"));
    const wxArrayString points = ReadMountPoints(folder.Full("mounts"));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1], wxT("/media/my card"));
}

#ifdef __WINDOWS__
TEST(CardLocation, DriveLetterAndFolderOnIt)
{
    CardLocation location;
    ASSERT_TRUE(LocateCard(wxT("E:\\Kelvo/"), location));
    EXPECT_EQ(location.root, wxT("E"));
    EXPECT_EQ(location.navFolder, wxT("\\Kelvo/"));
    EXPECT_FALSE(LocateCard(wxT("E"), location));
}
#else
TEST(CardLocation, ChosenFolderIsRelativeToItsFileSystem)
{
    wxInitializer wx;
    CardLocation location;
    // /proc is always a mount point of its own.
    ASSERT_TRUE(LocateCard(wxT("/proc/self/"), location));
    EXPECT_EQ(location.root, wxT("/proc"));
    EXPECT_EQ(location.navFolder.Left(1), wxT("/"));
    EXPECT_TRUE(location.navFolder.EndsWith(wxT("/")));
    EXPECT_FALSE(LocateCard(wxT("/no/such/folder/"), location));
}
#endif

} // namespace
