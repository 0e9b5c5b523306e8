#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "SecretFile.h"
#include "TempFolder.h"

TEST(SecretFile, OnlyAFileItsOwnerAloneMayReadGivesTheSecret) {
    TTempFolder folder;
    struct TCase {
        const char* Content;
        mode_t Mode;
        bool Accepted;
        const char* Secret;
        const char* Error;
    } const cases[] = {
        {"pass word\n", 0600, true, "pass word", ""},
        {"pass word\r\n", 0400, true, "pass word", ""},
        {"no line break", 0600, true, "no line break", ""},
        {"pass word\n", 0640, false, "", "chmod 600"},
        {"pass word\n", 0604, false, "", "chmod 600"},
        {"pass word\n", 0620, false, "", "chmod 600"},
        {"\n", 0600, false, "", "empty"},
    };
    for (const TCase& c : cases) {
        const std::string path = folder.Path("secret");
        std::filesystem::remove(path);
        WriteBytes(path, std::string_view(c.Content));
        chmod(path.c_str(), c.Mode);
        std::string error;
        const std::optional<std::string> secret = ReadSecretFile(path, &error);
        EXPECT_EQ(secret.has_value(), c.Accepted) << c.Content << " " << c.Mode;
        if (secret) {
            EXPECT_EQ(*secret, c.Secret);
        }
        if (!secret) {
            EXPECT_NE(error.find(c.Error), std::string::npos) << error;
            EXPECT_EQ(error.find("pass word"), std::string::npos) << error;
        }
    }
    std::string error;
    EXPECT_FALSE(ReadSecretFile(folder.Path("missing"), &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_FALSE(ReadSecretFile(folder.Path(), &error));
    EXPECT_NE(error.find("regular file"), std::string::npos) << error;
}
