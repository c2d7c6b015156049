#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "engine/core/Log.h"
#include "engine/settings/Prefs.h"

using namespace hf;

namespace {
class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Prefs::Close();
        dir = std::filesystem::temp_directory_path() /
              ("hf_prefs_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
    }
    void TearDown() override {
        Prefs::Close();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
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

    ASSERT_TRUE(Prefs::Open(dir));
    EXPECT_EQ(Prefs::GetInt("coins", 0), 777);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("sfx", 1), 0.25f);
    EXPECT_EQ(Prefs::GetString("nextEnergyTime"), "12/22/2026 7:12:00 PM");
    EXPECT_EQ(Prefs::GetString("quote'; DROP TABLE prefs; --"), "x");
    EXPECT_FALSE(Prefs::HasKey("gone"));
    EXPECT_EQ(Prefs::GetInt("absent", 42), 42);
    EXPECT_EQ(Prefs::GetFloat("coins", 1.5f), 1.5f) << "an int key read as float gives the default";
    EXPECT_EQ(Prefs::GetInt("sfx", -1), -1);
    Prefs::SetFloat("coins", 2.0f);  // a key may change type
    EXPECT_EQ(Prefs::GetInt("coins", -5), -5);
}

TEST_F(PrefsTest, DataDirectoryAndDatabaseAreOwnerOnly) {
    ASSERT_TRUE(Prefs::Open(dir));
    Prefs::SetInt("k", 1);
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const char* f : {"settings.db", "settings.db-wal"}) {
        ASSERT_EQ(stat((dir / f).c_str(), &st), 0) << f;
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
        Prefs::SetInt("coins", 777);
        char ok = 'k';
        if (write(pipefd[1], &ok, 1) != 1) _exit(4);
        for (;;) pause();  // never closes the store: only the kill ends this process
    }
    close(pipefd[1]);
    char got = 0;
    ASSERT_EQ(read(pipefd[0], &got, 1), 1);
    close(pipefd[0]);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    ASSERT_TRUE(Prefs::Open(dir));
    EXPECT_EQ(Prefs::GetInt("coins", 0), 777);
}

TEST_F(PrefsTest, CorruptDatabaseIsMovedAsideAndDefaultsUsed) {
    std::filesystem::create_directories(dir);
    {
        std::ofstream f(dir / "settings.db", std::ios::binary);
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
    EXPECT_EQ(Prefs::GetInt("coins", 500), 1) << "the fresh store works";
}

TEST_F(PrefsTest, WithoutAnOpenStoreValuesLiveInMemoryWithOneWarning) {
    LogCapture log;
    Prefs::SetInt("a", 1);
    Prefs::SetInt("b", 2);
    EXPECT_EQ(Prefs::GetInt("a"), 1);
    EXPECT_EQ(log.Count("memory only"), 1);
}
