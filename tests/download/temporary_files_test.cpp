/*
 * Checks how the temporary files written for pictures and for the settings file are recognised by
 * their names and how the cleanup removes stale ones. The tests build names by hand in the
 * writer's pattern: ".vantrel-", a process id, a counter, 16 lower-case hex digits, then an
 * ending. They put these files beside files owned by a reaped child, by the parent process and by
 * this process, then compare the tree left behind. A WritingTemporary object marks one of this
 * process's names as held by a write, so the cleanup keeps it. A file two days old is removed even
 * when its id belongs to a living process.
 */
#include "download/temporary_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "download_fixtures.h"
#include "text/atomic_file.h"
#include "text/temporary_name.h"

namespace vantrel::download {
namespace {

using testing::TempRoot;
using testing::Tree;
using testing::WriteFile;
using text::WriteFileAtomically;
using text::WriteStatus;
using text::WritingTemporary;
namespace fs = testing::fs;

// The id of a process that has ended (and been reaped): no one answers to it now.
long DeadProcessId() {
    // The parent waits for the child, so the returned id belongs to no living process and no
    // longer answers as a zombie.
    const pid_t child = ::fork();
    // The child uses _exit so it runs no atexit handlers and does not flush the stdio buffers it
    // copied from the parent.
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Expected lists can be written in any order and are sorted here to compare with Tree's listing.
std::vector<std::string> Sorted(std::vector<std::string> entries) {
    std::sort(entries.begin(), entries.end());
    return entries;
}

// For example, PictureTemporary(12, "3") gives ".vantrel-12-3-00ff00ff00ff00ff.part", which meets
// the pattern checked in OnlyOurOwnPatternsAreRecognised.
std::string PictureTemporary(long pid, const char* counter = "3") {
    return ".vantrel-" + std::to_string(pid) + "-" + counter + "-00ff00ff00ff00ff.part";
}

// Sets both the access and modification times 48 hours back. AT_SYMLINK_NOFOLLOW changes a link
// itself rather than its target. An ASSERT failure here ends only this helper, not the calling
// test.
void MakeTwoDaysOld(const std::string& path) {
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - 2 * 24 * 3600;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(TemporaryNames, OnlyOurOwnPatternsAreRecognised) {
    const std::string made = text::NewTemporaryName(text::kPartSuffix);
    // A fresh name carries this process's id, which PictureTemporaryOwner reads back, and a second
    // fresh name differs from the first.
    EXPECT_EQ(PictureTemporaryOwner(made), static_cast<long>(::getpid()));
    EXPECT_NE(text::NewTemporaryName(text::kPartSuffix), made);
    EXPECT_EQ(PictureTemporaryOwner(".vantrel-12-0-0123456789abcdef.part"), 12);

    // Each rejected name breaks the pattern in one place: the prefix, the ending, the case or
    // count of the hex digits, the id, the counter, or extra text after the ending. The ten-digit
    // id is refused as too long.
    for (const char* name : {
             "", ".vantrel-.part", ".vantrel-12-0-0123456789abcdef",
             "vantrel-12-0-0123456789abcdef.part",
             ".vantrel-12-0-0123456789ABCDEF.part",  // upper-case hex is not what we write
             ".vantrel-12-0-0123456789abcde.part",   // one hex digit short
             ".vantrel-x2-0-0123456789abcdef.part",  // no process id
             ".vantrel-12--0123456789abcdef.part",   // no counter
             ".vantrel-12-0-0123456789abcdef.part.jpg",
             ".vantrel-1234567890-0-0123456789abcdef.part",  // no process has so long an id
         }) {
        EXPECT_FALSE(PictureTemporaryOwner(name)) << name;
    }

    // A settings temporary is the settings file name, then ".tmp.", then decimal digits; the
    // digits are the owner's id.
    EXPECT_EQ(SettingsTemporaryOwner("img.ini.tmp.4242", "img.ini"), 4242);
    // These are refused: no digits, a non-digit, a sign, another base name, and text after the
    // digits.
    for (const char* name : {"img.ini", "img.ini.tmp.", "img.ini.tmp.42x", "xmg.ini.tmp.42",
                             "img.ini.tmp.-42", "other.ini.tmp.42", "img.ini.tmp.42.bak"}) {
        EXPECT_FALSE(SettingsTemporaryOwner(name, "img.ini")) << name;
    }
}

// What a cleanup removes: our temporaries that no living writer holds, in the root and the
// folders directly under it. What it keeps: everything else.
TEST(RemoveStaleDownloadTemporaries, RemovesOnlyLeftoversOfOurOwn) {
    // The root is a folder inside outer, so "elsewhere" lies outside the tree being cleaned.
    TempRoot outer;
    const std::string root = outer / "root";
    const std::string host = root + "/pics.test";
    ASSERT_TRUE(fs::create_directories(host + "/deeper"));
    const long dead = DeadProcessId();
    // The parent process is alive and is not this process.
    const long living = ::getppid();
    const long self = ::getpid();

    // Removed.
    WriteFile(host + "/" + PictureTemporary(dead), "killed run");
    WriteFile(root + "/" + PictureTemporary(dead, "4"), "killed run, page without a host");
    WriteFile(host + "/" + PictureTemporary(self, "5"), "this process, no write holds it");
    // The owner is alive, but the age of the file alone makes it removable.
    WriteFile(host + "/" + PictureTemporary(living, "6"), "a day old, whoever has the id now");
    MakeTwoDaysOld(host + "/" + PictureTemporary(living, "6"));
    // This file is two folders below the root and is still reached.
    WriteFile(host + "/deeper/" + PictureTemporary(dead), "in a file name template's sub-folder");
    // Kept.
    WriteFile(host + "/" + PictureTemporary(living, "7"), "another program's write under way");
    WriteFile(host + "/" + PictureTemporary(self, "8"), "this process is writing it");
    // With `writing` in scope, the cleanup treats counter 8 as held, even though this process owns
    // it.
    WritingTemporary writing(PictureTemporary(self, "8"));
    WriteFile(host + "/cat1.jpg", "a picture");
    WriteFile(host + "/.vantrel-notes.part", "not our pattern");
    // A folder that is a link is not entered; a link with our name is no file of ours.
    const std::string elsewhere = outer / "elsewhere";
    ASSERT_TRUE(fs::create_directory(elsewhere));
    WriteFile(elsewhere + "/" + PictureTemporary(dead), "outside the root");
    fs::create_directory_symlink(elsewhere, root + "/linked.test");
    fs::create_directory_symlink(elsewhere, host + "/linked sub-folder");
    // This link has a dead owner's name but is kept, because it is not a file.
    fs::create_symlink(elsewhere + "/" + PictureTemporary(dead),
                       host + "/" + PictureTemporary(dead, "9"));

    // Five are removed: counters 3, 4, 5 and 6, and the file in "deeper".
    EXPECT_EQ(RemoveStaleDownloadTemporaries(root), 5u);
    EXPECT_EQ(Tree(root), Sorted({
                              "linked.test",
                              "pics.test",
                              "pics.test/" + PictureTemporary(dead, "9"),
                              "pics.test/" + PictureTemporary(living, "7"),
                              "pics.test/" + PictureTemporary(self, "8"),
                              "pics.test/.vantrel-notes.part",
                              "pics.test/cat1.jpg",
                              "pics.test/deeper",
                              "pics.test/linked sub-folder",
                          }));
    EXPECT_TRUE(fs::exists(elsewhere + "/" + PictureTemporary(dead)));
    // A root that does not exist removes nothing and reports zero.
    EXPECT_EQ(RemoveStaleDownloadTemporaries(outer / "missing"), 0u);
}

// A write that is under way while a run starts (runs may overlap) keeps its temporary.
TEST(RemoveStaleDownloadTemporaries, WritesUnderWayAreLeftAlone) {
    // The cleaner thread loops while this thread makes 200 atomic writes of 1 MiB (1 << 20 bytes),
    // so cleanups overlap writes. If the cleaner removed a temporary during a write, that write
    // would fail.
    TempRoot root;
    ASSERT_TRUE(fs::create_directory(root / "pics.test"));
    std::atomic<bool> stop{false};
    std::thread cleaner([&] {
        while (!stop) RemoveStaleDownloadTemporaries(root.path());
    });
    const std::string big(1 << 20, 'p');
    int failures = 0;
    for (int i = 0; i < 200; ++i) {
        if (WriteFileAtomically(root / "pics.test/a1.jpg", big) != WriteStatus::Written) ++failures;
    }
    stop = true;
    cleaner.join();
    EXPECT_EQ(failures, 0);
    // No temporary is left once every write has finished.
    EXPECT_EQ(Tree(root.path()), (std::vector<std::string>{"pics.test", "pics.test/a1.jpg"}));
}

TEST(RemoveStaleSettingsTemporaries, RemovesThoseOfProcessesThatAreGone) {
    TempRoot folder;
    const long dead = DeadProcessId();
    const std::string settings = folder / "img.ini";
    WriteFile(settings, "[界面]\n");
    WriteFile(settings + ".tmp." + std::to_string(dead), "killed write");
    WriteFile(settings + ".tmp." + std::to_string(::getpid()), "this process may be writing");
    WriteFile(settings + ".tmp." + std::to_string(::getppid()), "another program is writing");
    WriteFile(folder / ("other.ini.tmp." + std::to_string(dead)), "not our settings file");
    WriteFile(folder / PictureTemporary(dead), "no picture folder");

    // Only the reaped child's img.ini temporary goes. This process's ".tmp." file and the parent's
    // are kept, and so are the other base name's file and the picture temporary, since this folder
    // holds no pictures.
    EXPECT_EQ(RemoveStaleSettingsTemporaries(settings), 1u);
    EXPECT_EQ(Tree(folder.path()), Sorted({PictureTemporary(dead), "img.ini",
                                           "img.ini.tmp." + std::to_string(::getpid()),
                                           "img.ini.tmp." + std::to_string(::getppid()),
                                           "other.ini.tmp." + std::to_string(dead)}));
}

// The settings writer names its temporaries like a picture's but with their own ending; those of
// processes that are gone, and this process's that no write holds, are removed.
TEST(RemoveStaleSettingsTemporaries, RemovesTheSettingsWritersLeftovers) {
    TempRoot folder;
    const long dead = DeadProcessId();
    const std::string settings = folder / "img.ini";
    // Builds the settings writer's newer names: the picture pattern with a ".tmp" ending.
    const auto named = [](long pid, const char* counter) {
        return ".vantrel-" + std::to_string(pid) + "-" + counter + "-00ff00ff00ff00ff.tmp";
    };
    WriteFile(settings, "[界面]\n");
    WriteFile(folder / named(dead, "1"), "killed write");
    WriteFile(folder / named(::getpid(), "2"), "this process, no write holds it");
    WriteFile(folder / named(::getpid(), "3"), "this process is writing it");
    WritingTemporary writing(named(::getpid(), "3"));
    WriteFile(folder / named(::getppid(), "4"), "another program is writing");
    // A name made with kSettingsSuffix reads back to this process's id.
    ASSERT_EQ(
        text::TemporaryOwner(text::NewTemporaryName(text::kSettingsSuffix), text::kSettingsSuffix),
        static_cast<long>(::getpid()));

    // Two are removed: the dead owner's counter 1 and this process's unheld counter 2. Counter 3,
    // held by `writing`, and the parent's counter 4 stay.
    EXPECT_EQ(RemoveStaleSettingsTemporaries(settings), 2u);
    EXPECT_EQ(Tree(folder.path()),
              Sorted({"img.ini", named(::getpid(), "3"), named(::getppid(), "4")}));
    // A settings file written now leaves nothing beside it.
    ASSERT_EQ(WriteFileAtomically(settings, "[界面]\n分隔=3\n", 0644, text::kSettingsSuffix),
              WriteStatus::Written);
    EXPECT_EQ(Tree(folder.path()),
              Sorted({"img.ini", named(::getpid(), "3"), named(::getppid(), "4")}));
}

}  // namespace
}  // namespace vantrel::download
