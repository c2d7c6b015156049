// Settings databases another program has written into: rows this store would never write, a
// table of another shape, and changes made by a second program while this one holds a cache.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <climits>

#include "engine/core/Log.h"
#include "engine/settings/Prefs.h"
#include "tests/support/TempDir.h"

using namespace hf;

namespace {
// Prefs is reached through static calls, so an open store would carry over from one test to the
// next; it is closed on both sides of each test. The second close also comes before the scratch
// folder is deleted, because members outlive TearDown.
class PrefsTamperedTest : public ::testing::Test {
protected:
    void SetUp() override {
        Prefs::Close();
    }
    void TearDown() override {
        Prefs::Close();
    }
    // Runs SQL on the database as another program would.
    void Sql(const std::string& sql) {
        // sqlite3_open creates the file when it is absent, so this can also build a database
        // before the store has ever been opened. The folder itself must already exist.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir / "settings.db").c_str(), &db), SQLITE_OK);
        char* err = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
        sqlite3_free(err);
        sqlite3_close(db);
    }
    hf::test::TempDir scratch{"hf_prefs_tampered"};
    // Initialised from scratch, so it must stay declared after it.
    std::filesystem::path dir = scratch.path();
};

// Type codes 0, 1 and 2 go with int, float and string values. The first three rows fit. The other
// eight each break one rule: a NULL or blob key, an unknown or NULL type, text under an int, 2^40
// in an int, 1e300 in a float, and a NULL string. A row added here changes the skipped count the
// test expects.
constexpr const char* kUnfitRows =
    "INSERT INTO prefs VALUES('coins', 0, 777);"
    "INSERT INTO prefs VALUES('sfx', 1, 0.25);"
    "INSERT INTO prefs VALUES('name', 2, 'Ryan');"
    "INSERT INTO prefs VALUES(NULL, 0, 5);"
    "INSERT INTO prefs VALUES(x'6b6579', 0, 5);"
    "INSERT INTO prefs VALUES('badtype', 7, 5);"
    "INSERT INTO prefs VALUES('textint', 0, 'abc');"
    "INSERT INTO prefs VALUES('hugeint', 0, 1099511627776);"
    "INSERT INTO prefs VALUES('hugefloat', 1, 1e300);"
    "INSERT INTO prefs VALUES('nullstring', 2, NULL);"
    "INSERT INTO prefs VALUES('nulltype', NULL, 1);";
}  // namespace

TEST_F(PrefsTamperedTest, RowsThatDoNotFitAreSkippedWithOneWarningAndTheRestStaysUsable) {
    // The store's own table, with one NOT NULL dropped (a primary key then takes NULL), and a
    // table with no key constraint at all.
    for (const char* table : {"CREATE TABLE prefs(key TEXT PRIMARY KEY, type INTEGER, value);",
                              "CREATE TABLE prefs(key, type, value);"}) {
        SCOPED_TRACE(table);
        // The second table needs an empty folder, or CREATE TABLE would fail on the first one; the
        // close at the end of the loop lets go of the old file first.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Sql(std::string(table) + kUnfitRows);
        LogCapture log;
        ASSERT_TRUE(Prefs::Open(dir));
        EXPECT_TRUE(Prefs::isWritable());
        EXPECT_EQ(log.Count("skipped 8 rows"), 1);
        std::vector<std::string> keys;
        for (const PrefEntry& e : Prefs::Entries()) keys.push_back(e.key);
        EXPECT_EQ(keys, (std::vector<std::string>{"coins", "name", "sfx"}));
        EXPECT_EQ(Prefs::GetInt("coins"), 777);
        EXPECT_FLOAT_EQ(Prefs::GetFloat("sfx"), 0.25f);
        EXPECT_EQ(Prefs::GetString("name"), "Ryan");
        // Changes still reach the file, replacing the old row rather than adding to it.
        EXPECT_TRUE(Prefs::SetInt("coins", 800));
        // A new key must work as well as a replaced one, even in the table without a key
        // constraint. After reopening, four entries remain: coins, fresh, name and sfx.
        EXPECT_TRUE(Prefs::SetInt("fresh", 1));
        Prefs::Close();
        ASSERT_TRUE(Prefs::Open(dir));
        EXPECT_EQ(Prefs::GetInt("coins"), 800);
        EXPECT_EQ(Prefs::GetInt("fresh"), 1);
        EXPECT_EQ(Prefs::Entries().size(), 4u);
        Prefs::Close();
    }
}

TEST_F(PrefsTamperedTest, ATableOfAnotherShapeIsSetAsideLikeACorruptFile) {
    // The table has the right name but none of the key, type and value columns, so no row can be
    // read. The file is renamed and a new store takes its place.
    Sql("CREATE TABLE prefs(name TEXT, data BLOB); INSERT INTO prefs VALUES('coins', x'00');");
    std::string notice;
    ASSERT_TRUE(Prefs::Open(dir, &notice));
    EXPECT_NE(notice.find("moved it to"), std::string::npos) << notice;
    EXPECT_TRUE(std::filesystem::exists(dir / "settings.db.corrupt-1"));
    EXPECT_TRUE(Prefs::SetInt("coins", 5));
    EXPECT_EQ(Prefs::GetInt("coins"), 5);
}

TEST_F(PrefsTamperedTest, AddIntBuildsOnWhatIsStoredNotOnThisProgramsCopy) {
    ASSERT_TRUE(Prefs::Open(dir));
    ASSERT_TRUE(Prefs::SetInt("coins", 500));
    // Another game on the same folder credits its reward meanwhile.
    Sql("UPDATE prefs SET value = 1690 WHERE key = 'coins';");
    EXPECT_EQ(Prefs::GetInt("coins"), 500) << "this program's copy is stale";
    // The sum starts from the stored 1690, giving 2880. Starting from the cached 500 would give
    // 1690 and wipe out the other program's credit.
    EXPECT_EQ(Prefs::AddInt("coins", 1190, 500, 0, INT_MAX), 2880);
    EXPECT_EQ(Prefs::GetInt("coins"), 2880);

    struct Case {
        const char* what;
        std::string setup;
        int64_t delta;
        int expected;
    };
    // The arguments after the delta are the default and the lower and upper limits. The stored
    // value is brought into range before adding: -1000000 becomes 0, then 100, whereas limiting
    // only the sum would give 0. The sum is limited as well, so 50 - 500 ends at 0. A string
    // counts as absent: 500 + 1 = 501.
    for (const Case& c : {Case{"absent: from the default", "DELETE FROM prefs WHERE key = 'coins';", 10, 510},
                          Case{"at the top", "UPDATE prefs SET value = 2147483647 WHERE key = 'coins';", 1190, INT_MAX},
                          Case{"below the floor", "UPDATE prefs SET value = -1000000 WHERE key = 'coins';", 100, 100},
                          Case{"spending past zero", "UPDATE prefs SET value = 50 WHERE key = 'coins';", -500, 0},
                          Case{"of another type", "UPDATE prefs SET type = 2, value = 'x' WHERE key = 'coins';", 1, 501}}) {
        SCOPED_TRACE(c.what);
        // Puts back an int row for the UPDATE statements to find, and leaves 0 in the cache, so an
        // answer built on the cache would show.
        ASSERT_TRUE(Prefs::SetInt("coins", 0));
        Sql(c.setup);
        EXPECT_EQ(Prefs::AddInt("coins", c.delta, 500, 0, INT_MAX), c.expected);
        Prefs::Close();
        ASSERT_TRUE(Prefs::Open(dir));
        EXPECT_EQ(Prefs::GetInt("coins"), c.expected) << "saved";
    }
}
