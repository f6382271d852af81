/*
 * Checks GetSetting and SaveSetting against a store file kept under the test's config home.
 * Reading returns the caller's default without creating anything, and writing creates the file and
 * replaces keys. A store that cannot be written makes SaveSetting throw.
 */
#include "app/settings.h"

#include "tests/support/tempdir.h"

#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// The test's private config home (set by the test environment) starts empty for each test.
class SettingsTest : public ::testing::Test {
protected:
    // Removes any store folder left behind by an earlier test, so each test starts without a
    // store, and makes sure the config home itself exists.
    void SetUp() override {
        root = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
        std::filesystem::remove_all(root / "Orlwyn");
        std::filesystem::create_directories(root);
    }
    // Removes the store again, so one test's writes never reach the next.
    void TearDown() override { std::filesystem::remove_all(root / "Orlwyn"); }
    std::filesystem::path root;
};

TEST_F(SettingsTest, ReadReturnsTheDefaultAndCreatesNothing) {
    EXPECT_EQ(GetSetting(kSettingsApplication, kSettingsSection, QStringLiteral("Extension"),
                         QStringLiteral("doc")),
              QStringLiteral("doc"));
    EXPECT_EQ(GetSetting(kSettingsApplication, kSettingsSection, QStringLiteral("Snapshot"),
                         QStringLiteral("False")),
              QStringLiteral("False"));
    // A read of a missing key must not create the store's folder.
    EXPECT_FALSE(std::filesystem::exists(root / "Orlwyn"));
}

TEST_F(SettingsTest, WriteCreatesAndReplacesUnderOrlwynTabvance) {
    SaveSetting(kSettingsApplication, kSettingsSection, QStringLiteral("LastFolder"),
                QStringLiteral("/tmp/a"));
    SaveSetting(kSettingsApplication, kSettingsSection, QStringLiteral("LastFolder"),
                QStringLiteral("/tmp/b b"));
    // Saves an empty string; the later read must return it in place of its default "doc".
    SaveSetting(kSettingsApplication, kSettingsSection, QStringLiteral("Extension"), QString());
    EXPECT_EQ(GetSetting(kSettingsApplication, kSettingsSection, QStringLiteral("LastFolder"), QString()),
              QStringLiteral("/tmp/b b"));
    // An empty value is a value, not an absent key.
    EXPECT_EQ(GetSetting(kSettingsApplication, kSettingsSection, QStringLiteral("Extension"),
                         QStringLiteral("doc")),
              QString());
    const auto file = root / "Orlwyn" / "Tabvance.conf";
    ASSERT_TRUE(std::filesystem::exists(file));
    // The store file carries a bracketed section header for the keys saved.
    EXPECT_NE(testsupport::readFile(file).find("[Tabvance]"), std::string::npos);
}

TEST_F(SettingsTest, AnUnwritableStoreIsAnError) {
    // A plain file where the store's folder belongs: not even root can write there.
    testsupport::writeFile(root / "Orlwyn", "");
    // The failed write surfaces as an exception from SaveSetting.
    EXPECT_THROW(SaveSetting(kSettingsApplication, kSettingsSection, QStringLiteral("Extension"),
                             QStringLiteral("txt")),
                 std::exception);
}

} // namespace
