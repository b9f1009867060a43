// Runs the sample application in a fresh folder and checks what it reports.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "command.h"

namespace {

using qorzelt::e2e::runCommand;
using qorzelt::e2e::shellQuote;

TEST(Demo, ReportsEveryStepAndTheLinesItLogged) {
    const auto ran = runCommand(shellQuote(QORZELT_E2E_DEMO));
    EXPECT_EQ(ran.exitCode, 0) << ran.output;
    for (const char* expected :
         {"QorZELT_SoftWare_Version: 0", "SDK version v1.1.46.1_B", "QorZELT_Initialize: 0",
          "QorZELT_FindDevice: 0", "devices found: 1",
          "device 0: model QOR-ZELT-1590-10GM-AA, serial QZ000000001, type 0x61111, 3 ports",
          "port 0: station 3", "port 2: station 1", "camera constructed",
          "QorZELT_Cmd_Open: 0", "QorZELT_Get_DevInfo: 0",
          "open device: type 0x61111, transport 1, 3 ports", "QorZELT_Cmd_Close: 0", "camera destroyed", "QorZELT_Terminate: 0",
          "log lines written to \"logs/CIS Operation Log.txt\":", "] Initialize",
          "The HANDLE1 was loaded in ", "] load SDK v1.1.46.1_B", "] Terminate",
          "log lines written to \"logs/CIS Image Log.txt\":"}) {
        EXPECT_NE(ran.output.find(expected), std::string::npos)
            << "missing \"" << expected << "\" in:\n" << ran.output;
    }
    EXPECT_TRUE(std::filesystem::is_directory("logs"));
}

}  // namespace
