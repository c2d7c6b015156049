/*
 * Exercises the settings store against real files: values are written, the store is closed or its
 * process killed, and a later open must find them. Other tests put damage, locks, missing
 * permissions or links in the way and check what is reported, what stays on disk and what still
 * works in memory. Prefs is static, so the fixture closes it around each test. Cases that depend
 * on file permissions run in a forked child without root rights and hand their findings back as
 * text.
 */
#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/settings/Prefs.h"
#include "tests/support/TempDir.h"

using namespace hf;

namespace {
class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Prefs::Close();
        // Not created here, so that Open has to make the folder itself unless a test prepares it
        // first.
        dir = scratch / "data";
    }
    void TearDown() override {
        Prefs::Close();
        ::chmod(dir.c_str(), 0700);  // a test may have taken the owner's write bit
        std::filesystem::remove_all(dir);
    }
    hf::test::TempDir scratch{"hf_prefs"};
    std::filesystem::path dir;
};

// Runs body in a child process as an ordinary user: root may write anywhere, so a file or
// folder is only unwritable to someone else. When the tests already run as an ordinary user the
// child keeps that user. body returns what went wrong, or "" when all is well. DIR is created
// for the child and handed to it.
std::string AsOrdinaryUser(const std::filesystem::path& dir, const std::function<std::string()>& body) {
    constexpr uid_t kNobody = 65534;
    std::filesystem::create_directories(dir);
    // The new owner can then create files in the folder and change its mode, which the permission
    // tests do from inside the child.
    if (::geteuid() == 0 && ::chown(dir.c_str(), kNobody, kNobody) != 0) return "cannot hand the folder over";
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    pid_t child = ::fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        ::close(fds[0]);
        std::string result;
        // Order matters: groups go first and the user id last, because a process that has given up
        // root may no longer change its groups. Setting the real, effective and saved ids together
        // leaves no way back to root.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
             ::setresuid(kNobody, kNobody, kNobody) != 0))
            result = "cannot leave root";
        else
            result = body();
        // _exit runs no destructors or exit handlers, so the store is closed by hand. It also
        // keeps the child from flushing stdio buffers it inherited and from running the rest of
        // the test program.
        Prefs::Close();
        ssize_t ignored = ::write(fds[1], result.data(), result.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent has closed its own write end, so read returns 0 once the child is gone; with it
    // open the loop would never end. Reading comes before waitpid because a child blocked on a
    // full pipe could not exit.
    std::string result;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that crashes before writing leaves an empty result, which would otherwise pass for
    // success.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result += " (the child process failed)";
    return result;
}

// A file that cannot be opened reads as "", so compare the result with text that is not empty.
std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream o;
    o << in.rdbuf();
    return o.str();
}

// Follows links, and gives 0 when the path cannot be examined, which matches none of the modes the
// tests expect.
mode_t ModeOf(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Another program's connection to the same database.
struct OtherProgram {
    sqlite3* db = nullptr;
    explicit OtherProgram(const std::filesystem::path& file, const char* sql) {
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    }
    // Closing rolls back a transaction still open and drops its locks, so the scope of the object
    // is how long the database stays locked.
    ~OtherProgram() { sqlite3_close(db); }
};
}  // namespace

TEST_F(PrefsTest, TypedValuesPersistAcrossReopenAndWrongTypeReadsDefault) {
    ASSERT_TRUE(Prefs::Open(dir));
    Prefs::SetInt("coins", 777);
    Prefs::SetFloat("sfx", 0.25f);
    Prefs::SetString("nextEnergyTime", "12/22/2026 7:12:00 PM");
    Prefs::SetString("quote'; DROP TABLE prefs; --", "x");  // keys are bound, never spliced into SQL
    Prefs::SetInt("gone", 1);
    Prefs::DeleteKey("gone");
    Prefs::Close();

    // Reopening forces the values to come from the file instead of the memory of the first
    // session.
    ASSERT_TRUE(Prefs::Open(dir));
    EXPECT_EQ(Prefs::GetInt("coins", 0), 777);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("sfx", 1), 0.25f);
    EXPECT_EQ(Prefs::GetString("nextEnergyTime"), "12/22/2026 7:12:00 PM");
    EXPECT_EQ(Prefs::GetString("quote'; DROP TABLE prefs; --"), "x");
    EXPECT_FALSE(Prefs::HasKey("gone"));
    EXPECT_EQ(Prefs::GetInt("absent", 42), 42);
    EXPECT_EQ(Prefs::GetFloat("coins", 1.5f), 1.5f) << "an int key read as float gives the default";
    EXPECT_EQ(Prefs::GetInt("sfx", -1), -1);
    // The type is replaced along with the value, so the int read that gave 777 above now falls
    // back to its default.
    Prefs::SetFloat("coins", 2.0f);  // a key may change type
    EXPECT_EQ(Prefs::GetInt("coins", -5), -5);
}

TEST_F(PrefsTest, DataDirectoryAndDatabaseAreOwnerOnly) {
    ASSERT_TRUE(Prefs::Open(dir));
    Prefs::SetInt("k", 1);
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The write-ahead log holds the same values as the database, so it needs the same protection.
    // It is checked while the store is open because SQLite normally deletes it on the last close.
    for (const char* f : {"settings.db", "settings.db-wal"}) {
        ASSERT_EQ(stat((dir / f).c_str(), &st), 0) << f;
        // Masks the group and other bits only; the owner's bits are left open.
        EXPECT_EQ(st.st_mode & 0077, 0u) << f << " is readable by others";
    }
}

TEST_F(PrefsTest, ValueSurvivesSigkillRightAfterSetReturned) {
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipefd[0]);
        if (!Prefs::Open(dir)) _exit(3);
        // The byte sent next tells the parent that SetInt has returned, so the kill cannot land in
        // the middle of the save.
        Prefs::SetInt("coins", 777);
        char ok = 'k';
        if (write(pipefd[1], &ok, 1) != 1) _exit(4);
        for (;;) pause();  // never closes the store: only the kill ends this process
    }
    // With this end closed, a child that exits early makes the read below return 0 and fail the
    // test instead of hanging it.
    close(pipefd[1]);
    char got = 0;
    ASSERT_EQ(read(pipefd[0], &got, 1), 1);
    close(pipefd[0]);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    // Waiting until the child is gone ensures its file locks are released before the store is
    // opened here. Data already written to the file outlives the process, unlike anything it kept
    // in memory.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    ASSERT_TRUE(Prefs::Open(dir));
    EXPECT_EQ(Prefs::GetInt("coins", 0), 777);
}

// A value replaced with secure delete on must leave no copy on disk once the log is emptied,
// while the store stays open: the log file holds the old page until then.
TEST_F(PrefsTest, ACheckpointLeavesNoCopyOfAReplacedValueInTheLogFile) {
    ASSERT_TRUE(Prefs::Open(dir));
    ASSERT_TRUE(Prefs::SetSecureDelete(true));
    ASSERT_TRUE(Prefs::SetString("login", "plain-record-4f2a9c"));
    ASSERT_TRUE(Prefs::SetString("login", "marker"));
    // Reads the raw bytes of both files, past SQLite, since a replaced value no longer shows up in
    // a query but may still sit in an old page.
    auto onDisk = [&] {
        std::string all;
        for (const char* f : {"settings.db", "settings.db-wal"}) {
            std::ifstream in(dir / f, std::ios::binary);
            all += std::string(std::istreambuf_iterator<char>(in), {});
        }
        return all;
    };
    // Proves that the search can find the old value; without this the check after the checkpoint
    // could pass for the wrong reason.
    ASSERT_NE(onDisk().find("plain-record-4f2a9c"), std::string::npos) << "the log file holds the old page";
    ASSERT_TRUE(Prefs::Checkpoint());
    EXPECT_EQ(onDisk().find("plain-record-4f2a9c"), std::string::npos);
    EXPECT_EQ(Prefs::GetString("login"), "marker");
    Prefs::Close();
    EXPECT_FALSE(Prefs::Checkpoint()) << "nothing open";
}

TEST_F(PrefsTest, CorruptDatabaseIsMovedAsideAndDefaultsUsed) {
    std::filesystem::create_directories(dir);
    {
        std::ofstream f(dir / "settings.db", std::ios::binary);
        // The text matches the start of a SQLite header but the byte after it does not, so SQLite
        // rejects the file. The enclosing block closes the stream, which puts the bytes on disk
        // before Open.
        f << "SQLite format 3" << std::string(4096, '\x5a');
    }
    LogCapture log;
    std::string notice;
    ASSERT_TRUE(Prefs::Open(dir, &notice));
    EXPECT_NE(notice.find("unreadable"), std::string::npos) << notice;
    EXPECT_TRUE(log.Contains("moved it to"));
    EXPECT_TRUE(std::filesystem::exists(dir / "settings.db.corrupt-1"));
    EXPECT_EQ(Prefs::GetInt("coins", 500), 500);
    Prefs::SetInt("coins", 1);
    Prefs::Close();
    ASSERT_TRUE(Prefs::Open(dir));
    // Getting 1 and not the default 500 shows that the replacement file was written and read back.
    EXPECT_EQ(Prefs::GetInt("coins", 500), 1) << "the fresh store works";
}

TEST_F(PrefsTest, WithoutAnOpenStoreValuesLiveInMemoryWithOneWarning) {
    LogCapture log;
    Prefs::SetInt("a", 1);
    Prefs::SetInt("b", 2);
    EXPECT_EQ(Prefs::GetInt("a"), 1);
    EXPECT_EQ(log.Count("memory only"), 1);
}

TEST_F(PrefsTest, ALockedDatabaseIsWaitedForThenReportedAndNeverMovedAside) {
    ASSERT_TRUE(Prefs::Open(dir));
    ASSERT_TRUE(Prefs::SetInt("coins", 777));
    // The other connection can only get its exclusive lock once this one is gone.
    Prefs::Close();
    {
        // Held for the whole open: nothing can be read.
        OtherProgram other(dir / "settings.db", "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT * FROM prefs;");
        LogCapture log;
        std::string notice;
        EXPECT_FALSE(Prefs::Open(dir, &notice));
        EXPECT_NE(notice.find("locked"), std::string::npos) << notice;
        EXPECT_FALSE(log.Contains("moved it to"));
        EXPECT_FALSE(std::filesystem::exists(dir / "settings.db.corrupt-1"));
        // The value may live on in memory, but the result must say that it was not saved. The 777
        // read after the lock ends confirms that this 1 never reached the file.
        EXPECT_FALSE(Prefs::SetInt("coins", 1)) << "nothing reaches the database";
    }
    ASSERT_TRUE(Prefs::Open(dir));
    EXPECT_EQ(Prefs::GetInt("coins", 0), 777) << "the player's progress is where it was";
    {
        // A writer that keeps its transaction open: reading works, saving waits and then fails.
        OtherProgram other(dir / "settings.db", "BEGIN IMMEDIATE; INSERT INTO prefs VALUES('other', 0, 1);");
        // BEGIN IMMEDIATE takes the write lock and leaves readers alone, so only the save fails.
        EXPECT_FALSE(Prefs::SetInt("coins", 778));
        EXPECT_NE(Prefs::lastError().find("locked"), std::string::npos) << Prefs::lastError();
        EXPECT_EQ(Prefs::GetInt("coins", 0), 778) << "the game plays on with the value in memory";
    }
    // The other connection has closed and its insert is rolled back, so saving works again without
    // reopening.
    EXPECT_TRUE(Prefs::SetInt("coins", 779));
}

TEST_F(PrefsTest, AnUnwritableDatabaseOpensReadOnlyWithAWarning) {
    struct Case {
        const char* name;
        const char* chmodTarget;  // relative to the data folder
        mode_t mode;
    };
    // The first case forbids writing the database itself. The second leaves it writable but allows
    // no new file beside it, and SQLite needs to create its log there.
    for (const Case& c : {Case{"read-only file", "settings.db", 0400}, Case{"read-only folder", ".", 0500}}) {
        std::filesystem::remove_all(dir);
        std::string problem = AsOrdinaryUser(dir, [&]() -> std::string {
            if (!Prefs::Open(dir) || !Prefs::SetInt("coins", 777) || !Prefs::SetString("name", "Ryan")) return "no store";
            // Permissions are checked when a file is opened, so a store left open could go on
            // writing after the chmod.
            Prefs::Close();
            ::chmod((dir / c.chmodTarget).c_str(), c.mode);
            LogCapture log;
            std::string notice;
            // Collects each problem instead of stopping at the first, so one run shows the whole
            // picture. The modes are restored before returning; otherwise an ordinary user could
            // not empty the read-only folder.
            std::string out;
            if (!Prefs::Open(dir, &notice)) out += "not opened: " + notice + "; ";
            if (notice.find("read-only") == std::string::npos) out += "no warning: " + notice + "; ";
            if (log.Contains("moved it to") || std::filesystem::exists(dir / "settings.db.corrupt-1")) out += "moved; ";
            if (Prefs::GetInt("coins", 0) != 777 || Prefs::GetString("name") != "Ryan") out += "values lost; ";
            if (Prefs::isWritable() || Prefs::SetInt("coins", 1)) out += "claims to save; ";
            if (Prefs::GetInt("coins", 0) != 1) out += "not kept in memory; ";
            ::chmod((dir / c.chmodTarget).c_str(), 0700);
            return out;
        });
        EXPECT_EQ(problem, "") << c.name;
    }
}

TEST_F(PrefsTest, ZeroLengthDatabaseIsResetAndSaysSo) {
    std::filesystem::create_directories(dir);
    // SQLite accepts a zero-length file as a valid empty database, so nothing fails by itself; the
    // notice is the only sign that the settings are gone.
    std::ofstream(dir / "settings.db").close();
    LogCapture log;
    std::string notice;
    ASSERT_TRUE(Prefs::Open(dir, &notice));
    EXPECT_NE(notice.find("empty"), std::string::npos) << notice;
    EXPECT_NE(notice.find("defaults"), std::string::npos) << notice;
    EXPECT_FALSE(log.Contains("moved it to"));
    EXPECT_TRUE(Prefs::SetInt("coins", 3));
}

TEST_F(PrefsTest, ACorruptDatabaseThatCannotBeMovedStaysWhereItIs) {
    const std::string garbage = "SQLite format 3" + std::string(4096, '\x5a');
    // Renaming a file needs write permission on its folder, which mode 0500 takes away. Root would
    // ignore that, hence the child process.
    std::string problem = AsOrdinaryUser(dir, [&]() -> std::string {
        { std::ofstream(dir / "settings.db", std::ios::binary) << garbage; }
        ::chmod(dir.c_str(), 0500);
        LogCapture log;
        std::string notice;
        std::string out;
        if (Prefs::Open(dir, &notice)) out += "opened; ";
        if (log.Contains("moved it to") || notice.find("moved it to") != std::string::npos) out += "claims a move; ";
        if (notice.find("could not be moved aside") == std::string::npos) out += "no reason: " + notice + "; ";
        // The unreadable file may be all that is left of the settings, so it must stay the same
        // byte for byte.
        if (ReadAll(dir / "settings.db") != garbage) out += "file changed; ";
        ::chmod(dir.c_str(), 0700);
        return out;
    });
    EXPECT_EQ(problem, "");
}

TEST_F(PrefsTest, FoldersAndLinksTheStoreDidNotMakeKeepTheirModes) {
    // A sibling of dir, so that links inside dir lead out of the data folder.
    const std::filesystem::path elsewhere = dir.string() + "_elsewhere";
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::filesystem::path watched;  // a file or folder whose mode must not change
        mode_t mode;
        bool opens;
    };
    // A linked folder is accepted, but a link in place of the database or its log is refused:
    // following it would write into, or change the mode of, a file that belongs to something else.
    // The modes are set with chmod because the umask would alter those given at creation.
    const Case cases[] = {
        {"the player's own folder", [&] { std::filesystem::create_directories(dir); ::chmod(dir.c_str(), 0750); }, dir,
         0750, true},
        {"a link to a folder", [&] {
             std::filesystem::create_directories(elsewhere);
             ::chmod(elsewhere.c_str(), 0755);
             std::filesystem::create_directory_symlink(elsewhere, dir);
         },
         elsewhere, 0755, true},
        {"settings.db a link to a file", [&] {
             std::filesystem::create_directories(dir);
             std::filesystem::create_directories(elsewhere);
             std::ofstream(elsewhere / "notes.txt") << "keep";
             ::chmod((elsewhere / "notes.txt").c_str(), 0644);
             std::filesystem::create_symlink(elsewhere / "notes.txt", dir / "settings.db");
         },
         elsewhere / "notes.txt", 0644, false},
        {"settings.db-wal a link to a file", [&] {
             std::filesystem::create_directories(dir);
             std::filesystem::create_directories(elsewhere);
             std::ofstream(elsewhere / "notes.txt") << "keep";
             ::chmod((elsewhere / "notes.txt").c_str(), 0644);
             std::filesystem::create_symlink(elsewhere / "notes.txt", dir / "settings.db-wal");
         },
         elsewhere / "notes.txt", 0644, false},
    };
    for (const Case& c : cases) {
        Prefs::Close();
        // When dir is a link this removes only the link, so the folder it points to is cleared
        // separately.
        std::filesystem::remove_all(dir);
        std::filesystem::remove_all(elsewhere);
        c.setUp();
        std::string notice;
        EXPECT_EQ(Prefs::Open(dir, &notice), c.opens) << c.name << ": " << notice;
        if (!c.opens) {
            EXPECT_NE(notice.find("symbolic link"), std::string::npos) << c.name << ": " << notice;
            EXPECT_EQ(ReadAll(c.watched), "keep") << c.name;
        } else {
            EXPECT_TRUE(Prefs::SetInt("coins", 1)) << c.name;
        }
        EXPECT_EQ(ModeOf(c.watched), c.mode) << c.name;
    }
    Prefs::Close();
    std::filesystem::remove_all(elsewhere);
}

TEST_F(PrefsTest, ADataDirectoryThatIsAFileIsReported) {
    // The scratch folder exists but dir does not yet, so this creates a plain file at the path
    // where the folder should go.
    std::ofstream(dir) << "not a folder";
    std::string notice;
    EXPECT_FALSE(Prefs::Open(dir, &notice));
    EXPECT_NE(notice.find("not a directory"), std::string::npos) << notice;
    EXPECT_FALSE(Prefs::isOpen());
    EXPECT_FALSE(Prefs::SetInt("coins", 1));
    std::filesystem::remove(dir);
}
