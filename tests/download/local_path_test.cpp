#include "download/local_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "download_fixtures.h"
#include "http/url.h"
#include "text/atomic_file.h"

namespace vantrel::download {
namespace {

using testing::ReadFile;
using testing::TempRoot;
using testing::Tree;

// The picture written as the run's writer does: staged, then committed under its name.
text::WriteStatus WritePictureFile(const FolderResult& folder, const std::string& fileName,
                                   std::string_view bytes) {
    text::PendingFile file;
    const text::WriteStatus written = StagePictureFile(folder, fileName, bytes, file);
    return written == text::WriteStatus::Written ? file.Commit() : written;
}

std::string FileName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

TEST(DownloadRoot, ProgramDirectoryWhenWritableElsePicturesFolder) {
    struct Case {
        RootInputs inputs;
        const char* root;
    } cases[] = {
        {{"/opt/vantrel", true, "/home/u", "/home/u/Bilder"}, "/opt/vantrel"},
        {{"/opt/vantrel", false, "/home/u", "/home/u/Bilder"}, "/home/u/Bilder/Vantrel"},
        {{"/opt/vantrel", false, "/home/u", "/home/u/Bilder/"}, "/home/u/Bilder/Vantrel"},
        {{"/opt/vantrel", false, "/home/u", ""}, "/home/u/Pictures/Vantrel"},
        {{"", true, "/home/u", ""}, "/home/u/Pictures/Vantrel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        EXPECT_EQ(ChooseDownloadRoot(c.inputs), c.root);
    }
}

TEST(DownloadRoot, InstalledProgramSavesInThePicturesFolderElseBesideItself) {
    // Writable in every case: only where the program lies decides.
    struct Case {
        const char* programDirectory;
        const char* root;
    } cases[] = {
        {"/usr/bin", "/home/u/Bilder/Vantrel"},
        {"/usr/local/bin", "/home/u/Bilder/Vantrel"},
        {"/home/u/.local/bin", "/home/u/Bilder/Vantrel"},
        {"/home/u/.local/bin/", "/home/u/Bilder/Vantrel"},
        {"/tmp/prefix/bin", "/home/u/Bilder/Vantrel"},
        {"/bin", "/home/u/Bilder/Vantrel"},
        {"bin", "/home/u/Bilder/Vantrel"},
        // A build or an unpacked folder keeps the pictures beside the program.
        {"/home/u/vantrel/build/src/app", "/home/u/vantrel/build/src/app"},
        {"/home/u/vantrel-1.0", "/home/u/vantrel-1.0"},
        {"/home/u/bin/vantrel", "/home/u/bin/vantrel"},
        {"/home/u/cabin", "/home/u/cabin"},
        {"/home/u/bin.old", "/home/u/bin.old"},
        {"/home/u/Bin", "/home/u/Bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programDirectory);
        EXPECT_EQ(ChooseDownloadRoot({c.programDirectory, true, "/home/u", "/home/u/Bilder"}),
                  c.root);
    }
    // Without a pictures entry of the user's folders, ~/Pictures as for a read-only folder.
    EXPECT_EQ(ChooseDownloadRoot({"/usr/bin", true, "/home/u", ""}), "/home/u/Pictures/Vantrel");
}

TEST(DownloadRoot, ReadsThePicturesEntryOfUserDirs) {
    const char* file =
        "# written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    EXPECT_EQ(ParseXdgPicturesDirectory(file, "/home/u"), "/home/u/Bilder");
    EXPECT_EQ(ParseXdgPicturesDirectory("XDG_PICTURES_DIR=\"/data/pics\"\n", "/home/u"),
              "/data/pics");
    EXPECT_EQ(ParseXdgPicturesDirectory("XDG_PICTURES_DIR=\"Pictures\"\n", "/home/u"), "");
    EXPECT_EQ(ParseXdgPicturesDirectory("#XDG_PICTURES_DIR=\"$HOME/x\"\n", "/home/u"), "");
    EXPECT_EQ(ParseXdgPicturesDirectory("", "/home/u"), "");
}

TEST(DownloadRoot, SystemInputsNameTheTestProgramsDirectory) {
    const RootInputs inputs = SystemRootInputs();
    ASSERT_FALSE(inputs.programDirectory.empty());
    struct stat st {};
    EXPECT_EQ(::stat(inputs.programDirectory.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_FALSE(inputs.home.empty());
}

TEST(PictureFilePath, CaptionThenPositionThenJpg) {
    struct Case {
        const char* caption;
        std::size_t position;
        const char* name;
    } cases[] = {
        {"cat", 3, "cat3.jpg"},
        {"cat", 12, "cat12.jpg"},
        {"", 7, "7.jpg"},
        // Nothing stands between caption and number, so these two share a name.
        {"photo 2", 3, "photo 23.jpg"},
        {"photo ", 23, "photo 23.jpg"},
        {"风景 (1)", 4, "风景 (1)4.jpg"},
        // A leading dot would hide the file; dots further on stay.
        {"..", 1, "__1.jpg"},
        {".", 1, "_1.jpg"},
        {"../../.bashrc", 5, "___.._.bashrc5.jpg"},
        {"../../evil", 8, "___.._evil8.jpg"},
        {".hidden", 2, "_hidden2.jpg"},
        {"a.b.", 3, "a.b.3.jpg"},
        {"/etc/x", 2, "_etc_x2.jpg"},
        {"a\\b", 2, "a_b2.jpg"},
        {"a:b*c?d\"e<f>g|h", 1, "a_b_c_d_e_f_g_h1.jpg"},
        {"tab\there\nnew\x7f", 1, "tab_here_new_1.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(PictureFilePath("/r/pics.test", c.position, c.caption),
                  std::string("/r/pics.test/") + c.name);
    }
}

TEST(PictureFilePath, LongCaptionIsCutOnACharacterBoundary) {
    const std::string ascii(300, 'a');
    const std::string cut = FileName(PictureFilePath("/r/h", 12, ascii));
    EXPECT_EQ(cut.size(), kMaxFileNameBytes);
    EXPECT_EQ(cut, std::string(255 - 6, 'a') + "12.jpg");

    // 100 three-byte characters: 249 bytes of room hold 83 of them, never a part of the 84th.
    std::string han;
    for (int i = 0; i < 100; ++i) han += "图";
    const std::string hanName = FileName(PictureFilePath("/r/h", 12, han));
    EXPECT_EQ(hanName.size(), 83u * 3 + 6);
    EXPECT_EQ(hanName.substr(0, 6), "图图");
    EXPECT_EQ(hanName.substr(hanName.size() - 6), "12.jpg");

    // Exactly at the limit nothing is cut.
    const std::string fits(255 - 5, 'b');
    EXPECT_EQ(FileName(PictureFilePath("/r/h", 1, fits)), fits + "1.jpg");
}

TEST(PictureFilePath, GbkCaptionsKeepTheirTrailBytes) {
    const text::CodePage saved = text::SystemCodePage();
    text::SetSystemCodePage(text::CodePage::Gbk);
    // 0x955C and 0xAE7C: double-byte characters whose trail bytes read as "\" and "|".
    const std::string caption = "\x95\x5C\xAE\x7C/x";
    EXPECT_EQ(FileName(PictureFilePath("/r/h", 1, caption)), "\x95\x5C\xAE\x7C_x1.jpg");

    std::string long_gbk;
    for (int i = 0; i < 200; ++i) long_gbk += "\xD5\xC5";  // 400 bytes
    const std::string name = FileName(PictureFilePath("/r/h", 12, long_gbk));
    // 249 bytes of room hold 124 characters; the 125th would be split.
    EXPECT_EQ(name.size(), 124u * 2 + 6);
    EXPECT_EQ(name.substr(name.size() - 8),
              "\xD5\xC5"
              "12.jpg");
    text::SetSystemCodePage(saved);
}

TEST(SafeHostFolder, KeepsHostCharactersOnly) {
    struct Case {
        const char* host;
        const char* folder;
    } cases[] = {
        {"pics.test", "pics.test"},
        {"my-site_2.example.com", "my-site_2.example.com"},
        {"127.0.0.1", "127.0.0.1"},
        // No host at all still gets a folder of its own, never the root.
        {"", "_"},
        {".", "_"},
        {"..", "_"},
        // Leading dots would hide the folder.
        {"...", "___"},
        {".pics.test", "_pics.test"},
        {"..a", "__a"},
        {"a.test.", "a.test."},
        {"a/b", "a_b"},
        {"a\\..\\b", "a_.._b"},
        {"%2e%2e", "_2e_2e"},
        {"user@host", "user_host"},
        {"例子.test", "__.test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(SafeHostFolder(c.host), c.folder);
    }
    EXPECT_EQ(SafeHostFolder(std::string(300, 'h')).size(), kMaxFileNameBytes);
}

TEST(CreateFolderChain, CreatesEveryLevelAndNormalisesThePath) {
    TempRoot root;
    std::string path = root.path() + "\\a\\b/c\\";
    EXPECT_TRUE(CreateFolderChain(path));
    EXPECT_EQ(path, root.path() + "/a/b/c");
    EXPECT_EQ(Tree(root.path()), (std::vector<std::string>{"a", "a/b", "a/b/c"}));

    // Existing folders are fine; only one closing separator is dropped.
    std::string again = root.path() + "/a/b//";
    EXPECT_TRUE(CreateFolderChain(again));
    EXPECT_EQ(again, root.path() + "/a/b/");

    testing::WriteFile(root / "file", "x");
    std::string underFile = root.path() + "/file/sub";
    EXPECT_FALSE(CreateFolderChain(underFile));
    std::string isFile = root.path() + "/file";
    EXPECT_FALSE(CreateFolderChain(isFile));
}

TEST(PictureFolder, NamedAfterTheHostOfThePageShown) {
    TempRoot root;
    struct Case {
        const char* page;
        const char* folder;
    } cases[] = {
        {"http://Pics.Test:8080/album/1.html", "pics.test"},
        {"https://Secure.Test/a", "secure.test"},
        {"other.test/list", "other.test"},
        // Pages without a host: a fixed folder, not the root itself.
        {"", "_"},
        {"http:///x.html", "_"},
        {"http://[::1]:8080/x.html", "___1_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const FolderResult folder = PictureFolder(root.path() + "/", c.page);
        EXPECT_TRUE(folder.ready);
        EXPECT_EQ(folder.path, root.path() + "/" + c.folder);
    }
    EXPECT_EQ(Tree(root.path()),
              (std::vector<std::string>{"_", "___1_", "other.test", "pics.test", "secure.test"}));
}

// The page shown names the folder, as ever; only when it has no host (the start page, an empty
// tab) do the page the picture was found on, then the picture's own address, stand in for it.
TEST(PictureFolder, APageWithoutAHostGivesWayToThePicturesPageThenItsAddress) {
    struct Case {
        const char* shown;
        const char* foundOn;
        const char* picture;
        const char* folderFrom;  // the address that names the folder
        const char* resolveOn;   // the page a relative address is joined to
    } cases[] = {
        {"http://shown.test/", "http://found.test/", "http://pic.test/1.jpg", "http://shown.test/",
         "http://shown.test/"},
        {"HTTPS://Shown.Test/", "http://found.test/", "", "HTTPS://Shown.Test/",
         "HTTPS://Shown.Test/"},
        {"", "http://found.test/a.html", "http://pic.test/1.jpg", "http://found.test/a.html",
         "http://found.test/a.html"},
        {"about:blank", "https://found.test/", "http://pic.test/1.jpg", "https://found.test/",
         "https://found.test/"},
        {"file:///home/x.html", "", "http://pic.test/1.jpg", "http://pic.test/1.jpg",
         "file:///home/x.html"},
        {"", "about:blank", "https://pic.test/1.jpg", "https://pic.test/1.jpg", ""},
        {"http:///nohost.html", "", "http:///x.jpg", "http:///nohost.html", "http:///nohost.html"},
        {"", "", "/relative.jpg", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shown) + " | " + c.foundOn + " | " + c.picture);
        EXPECT_EQ(FolderAddress(c.shown, c.foundOn, c.picture), c.folderFrom);
        EXPECT_EQ(PageForPicture(c.shown, c.foundOn), c.resolveOn);
    }
    EXPECT_EQ(SafeHostFolder(http::UrlHost(FolderAddress("", "", "/relative.jpg"))), "_");
}

// A link planted in place of a host folder must not carry pictures out of the root, whether it
// stands there before the folder is made or comes between the folder and the write.
TEST(PictureFolder, SymbolicLinkInPlaceOfTheHostFolderIsNeverFollowed) {
    namespace fs = testing::fs;
    TempRoot outer;
    const std::string root = outer / "root";
    const std::string elsewhere = outer / "elsewhere";
    ASSERT_TRUE(fs::create_directory(root));
    ASSERT_TRUE(fs::create_directory(elsewhere));

    fs::create_directory_symlink(elsewhere, root + "/pics.test");
    const FolderResult planted = PictureFolder(root, "http://pics.test/a.html");
    EXPECT_FALSE(planted.ready);
    EXPECT_EQ(WritePictureFile(planted, "a1.jpg", "x"), text::WriteStatus::CannotCreate);

    const FolderResult swapped = PictureFolder(root, "http://other.test/");
    ASSERT_TRUE(swapped.ready);
    fs::remove(swapped.path);
    fs::create_directory_symlink(elsewhere, swapped.path);
    EXPECT_EQ(WritePictureFile(swapped, "b1.jpg", "x"), text::WriteStatus::CannotCreate);
    EXPECT_TRUE(Tree(elsewhere).empty());

    // A link at the picture's own name is replaced by the picture, not written through.
    const FolderResult third = PictureFolder(root, "http://third.test/");
    ASSERT_TRUE(third.ready);
    fs::create_symlink(elsewhere + "/target.jpg", third.path + "/c1.jpg");
    EXPECT_EQ(WritePictureFile(third, "c1.jpg", "picture"), text::WriteStatus::Written);
    EXPECT_FALSE(fs::exists(elsewhere + "/target.jpg"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(third.path + "/c1.jpg")));
    EXPECT_EQ(ReadFile(third.path + "/c1.jpg"), "picture");
    EXPECT_TRUE(Tree(elsewhere).empty());

    // The root itself is the user's choice and may be a link.
    const std::string linkedRoot = outer / "linked-root";
    fs::create_directory_symlink(root, linkedRoot);
    const FolderResult viaLink = PictureFolder(linkedRoot, "http://fourth.test/");
    ASSERT_TRUE(viaLink.ready);
    EXPECT_EQ(WritePictureFile(viaLink, "d1.jpg", "d"), text::WriteStatus::Written);
    EXPECT_EQ(ReadFile(root + "/fourth.test/d1.jpg"), "d");
}

// Hostile hosts and captions, written for real: every file must land directly in
// <root>/<host folder>, and nothing else may appear anywhere.
TEST(PictureFolder, NothingIsWrittenOutsideTheHostFolder) {
    TempRoot outer;
    const std::string root = outer / "root";
    const char* pages[] = {
        "http://../x",           "http://./x",       "http://..%2f..%2fetc/x",
        "http://a\\..\\..\\b/x", "http://...:80/x",  "http://\x01\x7f/x",
        "http://h.test/../../x", "..\\..\\evil/x",   "",
        "http:///x.html",        "http://.hidden/x", "http://[::1]:81/x",
    };
    const char* captions[] = {
        "../../.bashrc", "/etc/x", "..\\..\\win", "..",         ".", "a/../../b", "\x01\x1f",
        "c:\\d",         "",       ".hidden",     "../../evil",
    };
    for (const char* page : pages) {
        SCOPED_TRACE(page);
        const FolderResult folder = PictureFolder(root, page);
        ASSERT_TRUE(folder.ready);
        const std::string hostFolder = RealPath(folder.path);
        ASSERT_EQ(RealPath(hostFolder + "/.."), RealPath(root));
        std::size_t position = 1;
        for (const char* caption : captions) {
            SCOPED_TRACE(caption);
            const std::string path = PictureFilePath(folder.path, position++, caption);
            ASSERT_EQ(text::WriteFileAtomically(path, caption), text::WriteStatus::Written);
            EXPECT_EQ(RealPath(path.substr(0, path.rfind('/'))), hostFolder);
            EXPECT_EQ(ReadFile(path), caption);
        }
    }
    // Only the root was made next to it, and each host folder holds files only, none hidden.
    EXPECT_EQ(Tree(outer.path()).front(), "root");
    for (const std::string& entry : Tree(outer.path())) {
        EXPECT_EQ(entry.find("/."), std::string::npos) << entry;
        const std::string relative = entry.substr(0, 5) == "root/" ? entry.substr(5) : entry;
        if (entry == "root") continue;
        ASSERT_EQ(entry.substr(0, 5), "root/") << entry;
        const std::size_t slash = relative.find('/');
        if (slash == std::string::npos) {
            EXPECT_TRUE(testing::fs::is_directory(root + "/" + relative)) << entry;
        } else {
            EXPECT_EQ(relative.find('/', slash + 1), std::string::npos) << entry;
            EXPECT_TRUE(testing::fs::is_regular_file(root + "/" + relative)) << entry;
        }
    }
}

}  // namespace
}  // namespace vantrel::download
