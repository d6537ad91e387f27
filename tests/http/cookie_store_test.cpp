// The cookie store as a mirror of another store sees it, and the cookie file it writes itself.

#include "http/cookie_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "http/internet.h"
#include "support/test_server.h"

namespace vantrel::http {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using vantrel::testing::TestServer;

// One GET through the handle functions; the request takes part in cookies.
void Get(const TestServer& server, const std::string& path) {
    const InternetHandle internet = InternetOpen("vantrel-test", AccessType::Direct);
    const InternetHandle connect = InternetConnect(internet, "127.0.0.1", server.port());
    const InternetHandle request =
        HttpOpenRequest(connect, "GET", path, "HTTP/1.1", kFlagReload, false);
    HttpSendRequest(request, "");
    char buffer[1024];
    while (InternetReadFile(request, buffer, sizeof buffer).count > 0) {
    }
    InternetCloseHandle(request);
    InternetCloseHandle(connect);
    InternetCloseHandle(internet);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

JarCookie Cookie(std::string name, std::string value, bool httpOnly = false) {
    JarCookie c;
    c.domain = "127.0.0.1";
    c.name = std::move(name);
    c.value = std::move(value);
    c.httpOnly = httpOnly;
    return c;
}

// Each test gets a cookie file of its own in a fresh folder, and leaves the store as it found it.
class StoreAndFileTest : public ::testing::Test {
  protected:
    StoreAndFileTest() {
        std::string pattern = ::testing::TempDir() + "vantrel_store_XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
        previous_ = CookieFilePath();
        SetCookieFilePath(File());
        server_.Serve("/echo", "echo");
    }
    ~StoreAndFileTest() override {
        CookieStore::Get().SetChangeListener(nullptr);
        SetCookieFilePath(previous_);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    std::string File() const { return folder_ + "/cookies.txt"; }
    std::string SentCookies() {
        Get(server_, "/echo");
        return server_.LastRequest().Header("Cookie");
    }

    std::string folder_;
    std::string previous_;
    TestServer server_;
};

TEST_F(StoreAndFileTest, TheFileIsReplacedWholeOwnerOnlyAndLeavesNothingBehind) {
    {
        std::ofstream old(File());
        old << "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tolder\to\n";
    }
    ::chmod(File().c_str(), 0644);
    SetCookieFilePath(File());  // loads it
    server_.Serve("/set", "", "text/html", 200,
                  "Set-Cookie: fresh=f; Max-Age=3600; path=/\r\n"
                  "Set-Cookie: secret=s; Max-Age=3600; path=/; HttpOnly\r\n");
    Get(server_, "/set");

    const std::string text = ReadFile(File());
    EXPECT_EQ(text.rfind("# Netscape HTTP Cookie File\n", 0), 0u) << text;
    EXPECT_THAT(text, HasSubstr("\tolder\to\n"));
    EXPECT_THAT(text, HasSubstr("\tfresh\tf\n"));
    EXPECT_THAT(text, HasSubstr("#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t"));
    struct stat st {};
    ASSERT_EQ(::stat(File().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The temporary file went by rename: the folder holds the cookie file alone.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_THAT(names, ::testing::ElementsAre("cookies.txt"));
}

TEST_F(StoreAndFileTest, AMirrorsChangesGoOutWithRequestsButNeitherToTheFileNorTheListener) {
    std::atomic<int> heard{0};
    CookieStore::Get().SetChangeListener([&heard] { ++heard; });
    CookieStore& store = CookieStore::Get();

    ASSERT_TRUE(store.Put(Cookie("mirrored", "m1", /*httpOnly=*/true)));
    EXPECT_THAT(SentCookies(), HasSubstr("mirrored=m1"));
    EXPECT_THAT(store.Cookies(), ::testing::Contains(Cookie("mirrored", "m1", true)));
    EXPECT_FALSE(std::filesystem::exists(File()));

    store.Put(Cookie("mirrored", "m2", true));  // the same key: replaced
    EXPECT_EQ(SentCookies(), "mirrored=m2");
    store.Remove(Cookie("mirrored", "m2", true));
    EXPECT_THAT(SentCookies(), Not(HasSubstr("mirrored")));
    EXPECT_THAT(store.Cookies(), ::testing::IsEmpty());
    EXPECT_EQ(heard.load(), 0);

    store.Put(Cookie("kept", "k"));
    store.Save();
    EXPECT_THAT(ReadFile(File()), HasSubstr("\tkept\tk\n"));

    // What a response or the cookie call store is heard of; a response that sets none is not.
    Get(server_, "/echo");
    EXPECT_EQ(heard.load(), 0);
    server_.Serve("/set", "", "text/html", 200, "Set-Cookie: fromResponse=r; path=/\r\n");
    Get(server_, "/set");
    EXPECT_EQ(heard.load(), 1);
    EXPECT_TRUE(InternetSetCookie("http://127.0.0.1/", "byCall", "c; path=/"));
    EXPECT_EQ(heard.load(), 2);

    store.Clear();
    EXPECT_EQ(SentCookies(), "");
}

// A listener that saves leaves the disk out of the downloads' way.
TEST_F(StoreAndFileTest, AListenerThatSavesWritesTheFileInsteadOfTheResponse) {
    std::atomic<int> heard{0};
    CookieStore::Get().SetChangeListener([&heard] { ++heard; }, /*listenerSaves=*/true);
    server_.Serve("/set", "", "text/html", 200, "Set-Cookie: late=l; Max-Age=60; path=/\r\n");
    Get(server_, "/set");
    EXPECT_EQ(heard.load(), 1);
    EXPECT_FALSE(std::filesystem::exists(File()));
    EXPECT_EQ(SentCookies(), "late=l");
    CookieStore::Get().Save();
    EXPECT_THAT(ReadFile(File()), HasSubstr("\tlate\tl\n"));

    // Without a listener the response writes it again.
    CookieStore::Get().SetChangeListener(nullptr, true);
    server_.Serve("/set", "", "text/html", 200, "Set-Cookie: now=n; Max-Age=60; path=/\r\n");
    Get(server_, "/set");
    EXPECT_THAT(ReadFile(File()), HasSubstr("\tnow\tn\n"));
}

}  // namespace
}  // namespace vantrel::http
