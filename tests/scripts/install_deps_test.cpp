// scripts/install-deps.sh with apt and the service managers played by small
// scripts that write down what they were asked: server packages come
// without their services started or enabled, and the machine's own
// policy-rc.d is back afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "RunTool.h"
#include "TempFolder.h"

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteScript(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
}

class InstallDeps : public testing::Test {
  protected:
    InstallDeps() {
        const std::string bin = Folder.Path("bin");
        std::filesystem::create_directory(bin);
        const std::string log = Log();
        // Installed unless named in FAKE_MISSING.
        WriteScript(bin + "/dpkg-query",
                    "for p in $FAKE_MISSING; do [ \"$p\" = \"$3\" ] && exit 1; done\n"
                    "printf 'install ok installed'\n");
        // While installing, asks the policy whether services may start, as
        // invoke-rc.d and deb-systemd-invoke do.
        WriteScript(bin + "/apt-get",
                    "echo \"apt-get $*\" >> " + log +
                        "\n"
                        "[ \"$1\" = install ] || [ \"$3\" = install ] || exit 0\n"
                        "for s in ssh nginx mosquitto; do \"$FOTELLO_POLICY_RC_D\" \"$s\" start; "
                        "echo \"policy $s start: $?\" >> " +
                        log +
                        "; done\n"
                        "[ -z \"$FAKE_APT_FAILS\" ] || exit 100\n");
        for (const char* tool : {"systemctl", "update-rc.d", "npm"})
            WriteScript(bin + "/" + tool, std::string("echo \"") + tool + " $*\" >> " + log + "\n");
        WriteScript(bin + "/sudo", "exec \"$@\"\n");
    }

    std::string Log() const { return Folder.Path("log.txt"); }
    std::string Policy() const { return Folder.Path("policy-rc.d"); }

    TToolRun Run(const std::string& missing, bool aptFails = false) {
        std::filesystem::remove(Log());
        const std::string script = std::string(FOTELLO_TEST_SOURCE) + "/../scripts/install-deps.sh";
        return RunTool("env PATH=" + Folder.Path("bin") + ":/usr/bin:/bin FOTELLO_POLICY_RC_D=" +
                       Policy() + " FAKE_MISSING='" + missing + "'" +
                       (aptFails ? " FAKE_APT_FAILS=1" : "") + " bash " + script + " --test");
    }

    TTempFolder Folder;
};

TEST_F(InstallDeps, ServerPackagesComeWithoutTheirServicesRunningOrEnabled) {
    struct TCase {
        const char* Name;
        std::string Missing;
        bool PolicyBefore;
        std::vector<std::string> Disabled;  // the services of the packages installed now
    };
    const TCase cases[] = {
        {"ssh and mosquitto, a container's policy",
         "openssh-server curl mosquitto",
         true,
         {"ssh", "mosquitto"}},
        {"nginx, no policy before", "nginx-extras", false, {"nginx"}},
        {"no server package", "curl pngcheck", true, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove(Policy());
        if (c.PolicyBefore) WriteScript(Policy(), "exit 0  # the machine's own\n");
        const TToolRun run = Run(c.Missing);
        ASSERT_EQ(run.ExitCode, 0) << run.Output;
        const std::string log = ReadText(Log());
        EXPECT_NE(log.find("apt-get install"), std::string::npos) << log;
        // No service could start while apt ran.
        for (const char* service : {"ssh", "nginx", "mosquitto"})
            EXPECT_NE(log.find(std::string("policy ") + service + " start: 101"), std::string::npos)
                << log;
        for (const char* unit : {"ssh", "nginx", "mosquitto"}) {
            const bool installedNow =
                std::find(c.Disabled.begin(), c.Disabled.end(), unit) != c.Disabled.end();
            EXPECT_EQ(log.find(std::string("systemctl disable --quiet ") + unit + ".service") !=
                          std::string::npos,
                      installedNow)
                << unit << "\n"
                << log;
            EXPECT_EQ(run.Output.find(std::string("install-deps: ") + unit +
                                      " installed for the tests") != std::string::npos,
                      installedNow)
                << run.Output;
        }
        // The machine's policy is back as it was, or none is left behind.
        if (c.PolicyBefore)
            EXPECT_EQ(ReadText(Policy()), "#!/bin/sh\nexit 0  # the machine's own\n");
        else
            EXPECT_FALSE(std::filesystem::exists(Policy()));
        EXPECT_FALSE(std::filesystem::exists(Policy() + ".fotello-saved"));
    }
}

TEST_F(InstallDeps, NothingMissingTouchesNothing) {
    WriteScript(Policy(), "exit 0\n");
    const TToolRun run = Run("");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    const std::string log = ReadText(Log());
    EXPECT_EQ(log.find("apt-get"), std::string::npos) << log;
    EXPECT_EQ(log.find("systemctl"), std::string::npos) << log;
    EXPECT_EQ(ReadText(Policy()), "#!/bin/sh\nexit 0\n");
}

TEST_F(InstallDeps, AFailedInstallStillPutsThePolicyBack) {
    WriteScript(Policy(), "exit 0\n");
    const TToolRun run = Run("openssh-server", true);
    EXPECT_NE(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(ReadText(Policy()), "#!/bin/sh\nexit 0\n");
    EXPECT_FALSE(std::filesystem::exists(Policy() + ".fotello-saved"));
    EXPECT_EQ(ReadText(Log()).find("systemctl"), std::string::npos);
}

}  // namespace
