// gauge-preview's command line, run as the program itself: what it writes
// for good arguments, and for bad ones a one-line message naming what was
// wrong and what exists, with exit status 2.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/module_under_test.h"

namespace {

struct Outcome {
    DWORD status = 0xFFFFFFFF;
    std::string out, err;
};

std::string env(const char* name) {
    char buf[1024];
    const DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
    return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

// Runs gauge-preview with `args`, capturing its output into files.
Outcome run(const std::string& args) {
    Outcome r;
    const std::string exe = env("PREVIEW_EXE");
    EXPECT_FALSE(exe.empty()) << "PREVIEW_EXE is not set";
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    const std::string out_path = std::string(tmp) + "gp_cli_out.txt", err_path = std::string(tmp) + "gp_cli_err.txt";
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE out = CreateFileA(out_path.c_str(), GENERIC_WRITE | GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileA(err_path.c_str(), GENERIC_WRITE | GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    si.hStdError = err;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    std::string cmd = "\"" + exe + "\" " + args;
    if (CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        WaitForSingleObject(pi.hProcess, 60000);
        GetExitCodeProcess(pi.hProcess, &r.status);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    } else {
        ADD_FAILURE() << "cannot start " << cmd;
    }
    CloseHandle(out);
    CloseHandle(err);
    std::ifstream fo(out_path, std::ios::binary), fe(err_path, std::ios::binary);
    r.out.assign(std::istreambuf_iterator<char>(fo), {});
    r.err.assign(std::istreambuf_iterator<char>(fe), {});
    return r;
}

std::string temp_dir(const char* name) {
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    const std::string d = std::string(tmp) + name;
    CreateDirectoryA(d.c_str(), nullptr);
    return d;
}

std::string module() {
    std::string quoted = "\"";
    quoted += test::module_path();
    quoted += "\"";
    return quoted;
}

struct BadCase {
    const char* name;
    std::string args;
    const char* expected;
};

TEST(CommandLine, BadArgumentsNameWhatWasWrongAndWhatExists) {
    const std::string dir = temp_dir("gp_cli_bad");
    {
        std::ofstream(dir + "\\frames.csv") << "161,999\n1,2\n";
    }
    const BadCase cases[] = {
        {"unknown gauge", module() + " XYZ", "unknown gauge \"XYZ\"; the module has: RPM, MP, AS, Blank, e1, op"},
        {"missing module", "\"" + dir + "\\none.gau\" RPM", "missing module"},
        {"unknown token", module() + " RPM --set 999=1", "reads token 999; tokens read: 161, 625"},
        {"token column nobody reads", module() + " RPM --csv \"" + dir + "\\frames.csv\"", "reads token 999"},
        {"--set without =", module() + " RPM --set 161", "--set 161: expected TOKEN=VALUE"},
        {"value not a number", module() + " RPM --set 161=fast", "expected TOKEN=VALUE"},
        {"unknown option", module() + " RPM --zoom 2", "unknown option --zoom; options: --set"},
        {"scale out of range", module() + " RPM --scale 0", "--scale 0"},
        {"no gauge", module(), "no gauge given; the module has: RPM, MP, AS, Blank, e1, op"},
        {"panel naming an unknown gauge", module() + " --panel \"" + dir + "\\panel.txt\"", "unknown gauge \"XX\""},
    };
    {
        std::ofstream(dir + "\\panel.txt") << "RPM 0 0 100 100\nXX 100 0 100 100\n";
    }
    for (const BadCase& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 2u) << c.name << ": exit status; stderr: " << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.name << ": expected \"" << c.expected << "\" in: " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": not one line: " << r.err;
    }
}

bool is_png(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    char sig[8] = {};
    f.read(sig, 8);
    return f && std::string(sig, 8) == "\x89PNG\r\n\x1a\n";
}

TEST(CommandLine, WritesOnePictureForEachGaugeAndFrame) {
    const std::string dir = temp_dir("gp_cli_good");
    {
        std::ofstream(dir + "\\frames.csv") << "time,161,625\n0,0,0\n1,9830,60\n2,16384,100\n";
    }
    Outcome r = run(module() + " RPM MP --set 156=4910 --out \"" + dir + "\"");
    EXPECT_EQ(r.status, 0u) << r.err;
    EXPECT_TRUE(is_png(dir + "\\RPM.png"));
    EXPECT_TRUE(is_png(dir + "\\MP.png"));
    r = run(module() + " RPM --csv \"" + dir + "\\frames.csv\" --scale 0.5 --out \"" + dir + "\"");
    EXPECT_EQ(r.status, 0u) << r.err;
    for (const char* f : {"RPM_0001.png", "RPM_0002.png", "RPM_0003.png"}) EXPECT_TRUE(is_png(dir + "\\" + f)) << f;
    r = run(module() + " e1 --sheet --sweep 4 --report --out \"" + dir + "\"");
    EXPECT_EQ(r.status, 0u) << r.err;
    for (const char* f : {"e1_sheet.png", "e1_sweep.png", "e1_report.png"}) EXPECT_TRUE(is_png(dir + "\\" + f)) << f;
    EXPECT_NE(r.out.find("unreachable rows: none"), std::string::npos) << r.out;
    {
        std::ofstream(dir + "\\panel.txt") << "# two gauges side by side\nRPM 0 0 200 200\nop 200 0 150 200\n";
    }
    r = run(module() + " --panel \"" + dir + "\\panel.txt\" --set 161=9830 --out \"" + dir + "\"");
    EXPECT_EQ(r.status, 0u) << r.err;
    EXPECT_TRUE(is_png(dir + "\\panel.png"));
    r = run("inspect " + module());
    EXPECT_EQ(r.status, 0u) << r.out;
    EXPECT_NE(r.out.find("0 problems"), std::string::npos);
}

}  // namespace
