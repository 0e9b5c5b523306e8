#include <gtest/gtest.h>

#include <cstdlib>

#include "SecretStore.h"

// Where no desktop secret store runs (no session bus: a server, a test
// machine), the store must say so at once instead of failing on every use
// or blocking, so callers can fall back to asking.
TEST(SecretStoreTest, DesktopStoreWithoutSessionBusIsUnavailable) {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ISecretStore& store = SecretStore();
    EXPECT_FALSE(store.Available());
    std::string error;
    EXPECT_FALSE(store.Read("source/Front door", &error).has_value());
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(store.Write("source/Front door", "secret", &error));
    EXPECT_FALSE(error.empty());
}

TEST(SecretStoreTest, TestStoreReplacesTheDesktopStoreUntilReset) {
    TMemorySecretStore memory;
    SetSecretStoreForTesting(&memory);
    std::string error;
    ASSERT_TRUE(SecretStore().Write("publish/camera1", "pa ss\n", &error));
    EXPECT_EQ(SecretStore().Read("publish/camera1", &error), "pa ss\n");
    ASSERT_TRUE(SecretStore().Remove("publish/camera1", &error));
    EXPECT_FALSE(SecretStore().Read("publish/camera1", &error).has_value());
    EXPECT_TRUE(error.empty()) << "nothing stored is not an error";
    EXPECT_TRUE(SecretStore().Remove("publish/camera1", &error)) << "removing nothing succeeds";
    SetSecretStoreForTesting(nullptr);
    EXPECT_NE(&SecretStore(), &memory);
}
