// gauge-preview's command line, run as the program itself: what it writes
// for good arguments, and for bad ones a one-line message naming what was
// wrong and what exists, with exit status 2.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/expected_gauges.h"
#include "tests/module_under_test.h"
#include "tests/preview/log_fixture.h"
#include "tests/preview/patchable.h"

namespace {

// What run() brings back from one finished process. The status starts at 0xFFFFFFFF, so a process
// that never started cannot pass for one that ended with the 0, 1 or 2 the tests expect.
struct Outcome {
    DWORD status = 0xFFFFFFFF;
    // Expected texts can be written with plain \n because run() turns \r\n into \n here. The
    // exception is standard output that begins with YUV4MPEG2: it is kept byte for byte, since
    // dropping a 0x0D that happens to precede a 0x0A would alter pixels.
    std::string out, err;  // lines ending in \n, as the checks write them
    std::string raw_out;   // the bytes the file took (\r\n on Windows)
};

// Erases the \r of each \r\n pair in place and searches on from the same position, which now holds
// the \n. "a\r\nb" is found at 1 and becomes "a\nb". A \r without a \n after it stays, so a stray
// one still shows up in a comparison.
std::string without_cr(std::string s) {
    for (size_t at = s.find("\r\n"); at != std::string::npos; at = s.find("\r\n", at)) s.erase(at, 1);
    return s;
}

// Reads a variable into a fixed buffer. GetEnvironmentVariableA returns the length without the
// terminator when the value fits, and the size it would need when it does not, so n < sizeof buf
// tells the two apart. A value of 1023 characters is returned; a longer one, an unset one and an
// empty one all give an empty string, which callers treat as not set.
std::string env(const char* name) {
    char buf[1024];
    const DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
    return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

// Runs gauge-preview with `args`, capturing its output into files (or its
// standard output into `out_to`, where given).
Outcome run(const std::string& args, const std::string& cwd = "", HANDLE out_to = nullptr) {
    Outcome r;
    const std::string exe = env("PREVIEW_EXE");
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot stand
    // in a function that returns an Outcome. With no path the command below cannot start, and that
    // is reported as a second failure.
    EXPECT_FALSE(exe.empty()) << "PREVIEW_EXE is not set";
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    // GetTempPathA ends its path with a backslash, so the names are appended directly. The names
    // are the same for each call: a run overwrites the files of the one before, so their text has
    // to be read before run() returns and two runs must not overlap.
    const std::string out_path = std::string(tmp) + "gp_cli_out.txt", err_path = std::string(tmp) + "gp_cli_err.txt";
    // The TRUE makes the handles inheritable. Without it the child would get handle values that
    // mean nothing in its own process, and its output would be lost.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    // CREATE_ALWAYS empties what an earlier run left, so the text read back below belongs to this
    // run alone, even when the program writes nothing or never starts.
    HANDLE out = CreateFileA(out_path.c_str(), GENERIC_WRITE | GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileA(err_path.c_str(), GENERIC_WRITE | GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    // With this flag the three handle fields below replace the child's standard handles together,
    // which is why standard input is filled in too although no test feeds it anything.
    si.dwFlags = STARTF_USESTDHANDLES;
    // Given out_to, the program writes there and the file opened above stays empty. Both out and
    // raw_out are then empty, and the caller has to look at its own target; standard error is
    // still captured as usual.
    si.hStdOutput = out_to ? out_to : out;
    si.hStdError = err;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    // The program's path is quoted so that a space in it does not end the name. The arguments are
    // appended exactly as given: each caller does its own quoting, and the cases about unquoted
    // paths depend on nothing being added here.
    std::string cmd = "\"" + exe + "\" " + args;
    // The first argument is null, so Windows takes the program from the first quoted word of cmd.
    // The TRUE lets the child inherit the output handles. An empty cwd is passed as null, which
    // starts the child in the test's own current directory.
    if (CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, cwd.empty() ? nullptr : cwd.c_str(), &si, &pi)) {
        // A run that should have ended long before is ended, not left behind.
        if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_TIMEOUT) {
            // Records a failure without leaving the function, so that the process is still ended
            // and its handles are still closed.
            ADD_FAILURE() << cmd << ": still running after 60 s; ended";
            // The exit code given here, STILL_ACTIVE, is 259. It becomes r.status and matches no
            // status that a test expects, so the caller's own check fails as well.
            TerminateProcess(pi.hProcess, STILL_ACTIVE);
            // TerminateProcess only starts the ending and returns at once. This second wait, of at
            // most 5 s, gives the process time to let go of the output files before they are read
            // and then reused by the next run.
            WaitForSingleObject(pi.hProcess, 5000);
        }
        // Has to come after the wait: asked while the process still runs, this call would give
        // STILL_ACTIVE instead of an exit status.
        GetExitCodeProcess(pi.hProcess, &r.status);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    } else {
        ADD_FAILURE() << "cannot start " << cmd;
    }
    // Both files are closed here whether or not the process started. The child had its own
    // inherited copies of the handles, which went when it ended.
    CloseHandle(out);
    CloseHandle(err);
    // Binary mode keeps the bytes as the program wrote them. Text mode on Windows would turn \r\n
    // into \n while reading, and raw_out could no longer show which line ends were written.
    std::ifstream fo(out_path, std::ios::binary), fe(err_path, std::ios::binary);
    r.raw_out.assign(std::istreambuf_iterator<char>(fo), {});
    r.err.assign(std::istreambuf_iterator<char>(fe), {});
    // A frame stream is bytes, not lines.
    r.out = out_to || r.raw_out.rfind("YUV4MPEG2", 0) == 0 ? r.raw_out : without_cr(r.raw_out);
    // Standard error is treated as text in each run, also when standard output carries a frame
    // stream.
    r.err = without_cr(r.err);
    return r;
}

// Makes a folder under the temporary directory and returns its path without a closing backslash,
// so callers add "\\" before a file name. The result of CreateDirectoryA is ignored because the
// folder may be there from an earlier run. In that case its files are there too, so a test that
// counts files has to delete them first.
std::string temp_dir(const char* name) {
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    const std::string d = std::string(tmp) + name;
    CreateDirectoryA(d.c_str(), nullptr);
    return d;
}

// The path of the module under test in quotes, ready to be put into a command line. Tests that
// need the bare path, for CopyFileA or for an expected message, call test::module_path()
// themselves.
std::string module() {
    std::string quoted = "\"";
    quoted += test::module_path();
    quoted += "\"";
    return quoted;
}

// The names of the files in `dir`.
std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> out;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
    // A folder that does not exist gives an empty list, just as an empty one does. Clean-up loops
    // can therefore run before the program has made its output folders for the first time.
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        const std::string n = fd.cFileName;
        // The pattern \* also matches the entries for the folder itself and its parent. Left in,
        // they would keep an empty folder from giving an empty list. Subfolders are listed like
        // files.
        if (n != "." && n != "..") out.push_back(n);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return out;
}

// Replaces the file with exactly these bytes; binary mode keeps a \n from growing into \r\n. The
// stream is a temporary that closes at the end of the statement, so the file is complete before
// the program is started. Bytes that include NULs need a std::string built with an explicit
// length, because a plain literal would end at the first one.
void write_file(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The same for a module image held as bytes. An empty vector leaves a file of 0 bytes, which is
// what nothing.gau needs.
void write_module(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// One row of the table of bad inputs. The name labels a failure, args follow the program's name
// exactly as written, and expected is searched for as a part of the message, so a row can leave
// out wording or figures that it does not check.
struct BadCase {
    const char* name;
    std::string args;
    DWORD status;
    std::string expected;  // in the one line on stderr
};

// Every bad input ends the run with its status, one line on stderr naming
// what is wrong, and nothing written into the directory it runs in.
TEST(CommandLine, BadInputsEndWithOneLineAndNoOutput) {
    const std::string in = temp_dir("gp_cli_bad_in");
    // Each use has to close the quote itself after the file name. For example q + "none.gau\" RPM"
    // becomes "...\gp_cli_bad_in\none.gau" RPM, with the quotes around the whole path.
    const std::string q = "\"" + in + "\\";  // opens a quoted path to a fixture
    // The fixtures. Each is meant to go wrong in the way its row below names, and often on a line
    // or in a field that the expected message counts, so adding a line to one shifts the numbers
    // in that row. Here the header names tokens 999 and 998, while the RPM gauge reads 161 and
    // 625.
    write_file(in + "\\frames.csv", "999,998\n1,2\n");
    write_file(in + "\\oil.csv", "time,IAS,OilT\n0,10,100\n1,20,120\n");
    write_file(in + "\\oil.map", "op oil temperature = OilT deg F\n");
    write_file(in + "\\panel.txt", "RPM 0 0 100 100\nXX 100 0 100 100\n");
    write_file(in + "\\all.txt", "all 0 0 100 100\n");
    write_file(in + "\\fields.txt", "RPM 0 0 100 100\nMP 10 -5 100 100\n");
    write_file(in + "\\zero.txt", "op 0 0 0 10\n");
    write_file(in + "\\huge.txt", "AS 0 0 99999 10\n");
    write_file(in + "\\fraction.txt", "AS 0 0 1.5 10\n");
    write_file(in + "\\hex.txt", "AS 0x10 0 100 10\n");
    // The section line is 11 bytes and the filler 1048576, which makes the 1048587 bytes named in
    // the expected message: just past the limit of 1 MiB.
    write_file(in + "\\big.cfg", "[Window00]\n" + std::string(1 << 20, ';'));
    write_file(in + "\\host.cfg", "[Window00]\nsize_mm=640,480\ngauge00=Pelkad!RPM, 0, 0\ngauge01=Pelkad!MP, 10\n");
    write_file(in + "\\host_neg.cfg", "[Window00]\ngauge00=Pelkad!RPM, 0, -4, 100\nsize_mm=640,480\n");
    write_file(in + "\\host_name.cfg", "// names are case-sensitive\n[Window00]\ngauge00=Pelkad!Rpm, 0, 0\nsize_mm=640,480\n");
    write_file(in + "\\bom.csv", "\xEF\xBB\xBFtime,161\n0,x\n");
    write_file(in + "\\quoted.csv", "\"161\",\"625\"\n\"1\",\"2\n");
    write_file(in + "\\ragged.csv", "161,625\n1,2\n3\n4,5\n");
    write_file(in + "\\noheader.csv", "0,9830,60\n1,9830,60\n");
    write_file(in + "\\duplicate.csv", "161,625,161\n1,2,3\n");
    write_file(in + "\\afile", "x");
    // Rows at 0, 1 and 2 seconds. The stretch from 1.5 to 1.75 falls between two of them and so
    // holds no row to draw.
    write_file(in + "\\steps.csv", "time,161\n0,0\n1,8000\n2,16384\n");
    {
        std::string rows = "161\n";
        // 25 rows, with values from 0 to 14400 in steps of 600.
        for (int i = 0; i < 25; ++i) rows += std::to_string(i * 600) + "\n";
        write_file(in + "\\rows.csv", rows);
        // Cuts the same text before the row 6600, which is 11 times 600, leaving the 11 rows from
        // 0 to 6000. Drawn for two gauges they make the 22 pictures that the expected message
        // names.
        write_file(in + "\\few_rows.csv", rows.substr(0, rows.find("6600\n")));
    }
    // The cell begins with an escape character, as a terminal colour code does. The message has to
    // show it as the visible text \x1B, since printing the byte itself would make the terminal
    // obey it.
    write_file(in + "\\esc.csv", "time,161\n0,0\n1,\x1B[31mred\n");
    write_file(in + "\\nul_row.csv", std::string("time,161\n0,0\n1,ab\0cd\n2,zz\n", 26));
    // The literal is split after \xFE because a hex escape takes in all hex digits that follow,
    // and the A would become part of it. The length is 2 bytes of byte-order mark and three
    // characters of 2 bytes each.
    write_file(in + "\\utf16.map", std::string("\xFF\xFE" "A\0S\0\n\0", 8));
    // Starts with the 8 signature bytes of a PNG, followed by NULs. Counted from 0 the first NUL
    // is byte 8, the number in the expected message. The quotes and the line AS further on look
    // like map text, yet the file has to be refused as a whole.
    write_file(in + "\\picture.map", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\n\"\n\"\nAS\n", 24));
    // Split before the digits because \0 followed by 1 or 6 would be read as one longer octal
    // escape. The 20 bytes are the byte-order mark and nine characters of 2 bytes.
    write_file(in + "\\utf16.csv", std::string("\xFF\xFEt\0i\0m\0e\0,\0" "1\0" "6\0" "1\0\n\0", 20));
    // The C library's strtod takes both inf and 0x10 as numbers, so these two files check that a
    // cell is held to plain decimal notation.
    write_file(in + "\\inf.csv", "161\ninf\n");
    write_file(in + "\\hexcell.csv", "161\n0x10\n");
    write_file(in + "\\empty.txt", "# nothing placed\n");
    write_file(in + "\\one.txt", "RPM 0 0 100 100\n");
    write_file(in + "\\utf16.cfg", std::string("\xFF\xFE[\0W\0]\0\r\0\n\0", 12));
    // Three windows, so that a message can list the names it found. The gauge of the last one
    // belongs to another module, and the window is still listed.
    write_file(in + "\\windows.cfg", "[Window00]\nsize_mm=640,480\ngauge00=Pelkad!RPM, 0, 0\n[Window01]\nsize_mm=1000,1000\ngauge00=Pelkad!op, 0, 0\n"
                                        "[Window02]\nsize_mm=100,100\ngauge00=Other!X, 0, 0\n");
    write_file(in + "\\long_key.cfg", "[Window00]\ngauge00000=Pelkad!RPM, 0, 0\nsize_mm=640,480\n");
    // Used with the copy Pelkad-test.gau. A layout line is matched by the module's file name, so
    // neither Pelkad nor Other fits, and the message lists both.
    write_file(in + "\\renamed.cfg", "[Window00]\ngauge00=Pelkad!RPM, 0, 0\ngauge01=Other!X, 10, 0\nsize_mm=640,480\n");
    // A copy under another name, for the messages that suggest the name with .gau added. The FALSE
    // lets it replace the copy of an earlier run.
    CopyFileA(test::module_path().c_str(), (in + "\\Pelkad-test.gau").c_str(), FALSE);
    // The rows that use this folder leave its path unquoted, so the command line breaks at the
    // space after "with" and the message has to put the pieces together again. Their expected
    // texts take it that the temporary directory's own path has no space.
    CreateDirectoryA((in + "\\with spaces").c_str(), nullptr);
    CopyFileA(test::module_path().c_str(), (in + "\\with spaces\\Pelkad.gau").c_str(), FALSE);
    write_file(in + "\\with spaces\\panel.cfg", "[Window00]\nsize_mm=640,480\ngauge00=Pelkad!RPM, 0, 0\n");
    CreateDirectoryA((in + "\\adir.gau").c_str(), nullptr);
    // Begins with MZ like a real program file, so the first two bytes alone must not be enough to
    // accept it.
    write_file(in + "\\random.gau", "MZ\x13\x37 not a module at all, just bytes");
    const auto good = test::module_bytes();
    // The first half of a good module: its headers can be read, but the file ends before the
    // contents they describe. headers.gau further down is cut within the headers and gets a
    // different message.
    write_module(in + "\\truncated.gau", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)));
    // A patchable copy of the module. Between two variants p.reset() drops the earlier change, so
    // that each file written has one thing wrong and its message can be tied to that one change.
    test::Patchable p;
    // A zero in the first entry ends the gauge table before it has begun, so the module counts as
    // having no gauges.
    p.put32(p.linkage() + layout::linkage::gauge_entry(0), 0);
    write_module(in + "\\empty.gau", p.copy());
    p.reset();
    // An address far outside the image, in contrast to the zero above: the entry is there but
    // cannot be followed, and the message names entry 0.
    p.put32(p.linkage() + layout::linkage::gauge_entry(0), 0x7FFF0000);
    write_module(in + "\\nowhere.gau", p.copy());
    p.reset();
    // Breaks a link inside the RPM gauge rather than the gauge table. The module can still be
    // opened and its gauges listed, so the run fails only in drawing and ends with status 1, not
    // 2.
    p.put32(p.list_of(0, 2), 0x7FFF0000);
    write_module(in + "\\needle.gau", p.copy());
    p.reset();
    // The element types are 0 for a face and 1 for a needle; 7 is neither.
    p.put32(p.element(0, 2) + layout::element_header::element_type.offset, 7);
    write_module(in + "\\type7.gau", p.copy());
    {
        // Module code that faults or never returns: RPM needle 1's value_cb
        // and init_routine overwritten with a read of address 0, int3, or
        // a jump to itself.
        const uint32_t value_cb = p.word(p.element(0, 2) + layout::needle::value_cb.offset);
        const uint32_t init = p.word(p.linkage() + layout::linkage::init_routine.offset);
        const struct {
            const char* file;
            uint32_t at;
            std::vector<uint8_t> code;
        } faults[] = {
            {"cb_read0.gau", value_cb, {0xA1, 0, 0, 0, 0, 0xC3}},
            {"cb_int3.gau", value_cb, {0xCC}},
            {"cb_hang.gau", value_cb, {0xEB, 0xFE}},
            {"init_read0.gau", init, {0xA1, 0, 0, 0, 0, 0xC3}},
        };
        // Each variant starts from an unchanged module and overwrites the first bytes of one
        // routine in place. The records still point to the same address, so the program gets as
        // far as calling it.
        for (const auto& f : faults) {
            p.reset();
            p.put(f.at, f.code.data(), f.code.size());
            write_module(in + "\\" + f.file, p.copy());
        }
        p.reset();
    }
    {
        // Machine 0x8664 in the file header.
        std::vector<uint8_t> b = good;
        pe::Image image;
        // parse returns the text of its complaint and an empty string for success. The offsets
        // below are taken from this image, so the test stops here if the good module cannot be
        // parsed.
        ASSERT_EQ(image.parse(good.data(), good.size()), "");
        // The file header is 20 bytes long and directly precedes the optional header, so going
        // back 20 bytes from there reaches its start.
        const size_t machine = image.optional_header_offset() - 20;  // the file header's first field
        // The field is stored with its low byte first: 0x8664 becomes 0x64, then 0x86.
        b[machine] = 0x64, b[machine + 1] = 0x86;
        write_module(in + "\\amd64.gau", b);
    }
    {
        // The file header's characteristics without the DLL flag (0x2000):
        // a program. Its first 300 bytes: headers cut short. No bytes at all.
        std::vector<uint8_t> b = good;
        pe::Image image;
        ASSERT_EQ(image.parse(good.data(), good.size()), "");
        // The characteristics are the last 2 bytes of the file header, so the high byte is the one
        // just before the optional header. Bit 0x2000 of the field is bit 0x20 of that byte, and &
        // 0xDF clears it while leaving the other flags alone.
        b[image.optional_header_offset() - 1] &= 0xDF;  // characteristics' high byte
        write_module(in + "\\program.gau", b);
        write_module(in + "\\headers.gau", std::vector<uint8_t>(good.begin(), good.begin() + 300));
        write_module(in + "\\nothing.gau", {});
    }
    const std::string m = module();
    // Puts together the module, --panel and the quoted path of a fixture; callers append any
    // further options.
    auto panel = [&](const char* file) { return m + " --panel " + q + file + "\""; };
    // The status separates two kinds of failure. It is 2 where the arguments or the files they
    // name are wrong, and 1 where the work itself fails: a record inside the module that cannot be
    // drawn, module code that stops or never returns, or an encoder that will not start. Some rows
    // run the same command twice, to check the text before and after a figure that may change.
    const BadCase cases[] = {
        {"unknown gauge", m + " XYZ", 2, "unknown gauge \"XYZ\"; the module has: RPM, MP, AS, Blank, e1, op"},
        {"gauge name in the wrong case", m + " rpm", 2, "unknown gauge \"rpm\"; did you mean \"RPM\"? (the module has: RPM, MP, AS, Blank, e1, op, or all)"},
        {"gauge name one letter off", "tokens " + m + " e2", 2, "unknown gauge \"e2\"; did you mean \"e1\"?"},
        {"missing module", q + "none.gau\" RPM", 2, "none.gau is missing"},
        {"module named without .gau", q + "Pelkad-test\" RPM", 2, "module " + in + "\\Pelkad-test is missing; did you mean " + in + "\\Pelkad-test.gau?"},
        {"inspect of a module named without .gau", "inspect " + q + "Pelkad-test\"", 2, "Pelkad-test is missing; did you mean "},
        {"module named by an empty argument", "\"\" RPM", 2, "the module's name is empty (an empty argument, \"\")"},
        {"inspect of an empty argument", "inspect \"\"", 2, "the module's name is empty"},
        {"module is a directory", q + "adir.gau\" RPM", 2, "adir.gau is a directory"},
        {"random bytes", q + "random.gau\" RPM", 2, "random.gau is not a 32-bit Windows DLL (gauge-preview inspect"},
        {"truncated module", q + "truncated.gau\" RPM", 2, "truncated.gau is not a 32-bit Windows DLL (the file is cut short)"},
        {"not i386", q + "amd64.gau\" RPM", 2, "amd64.gau is not a 32-bit Windows DLL (it is built for another processor)"},
        {"a program, not a DLL", q + "program.gau\" RPM", 2, "program.gau is not a 32-bit Windows DLL (it is a program, not a library)"},
        {"headers cut short", q + "headers.gau\" RPM", 2, "headers.gau is not a 32-bit Windows DLL (its headers are cut short)"},
        {"empty file", q + "nothing.gau\" RPM", 2, "nothing.gau is not a 32-bit Windows DLL (the file is empty)"},
        {"empty gauge table", q + "empty.gau\" all", 2, "its gauge table is empty (gauge-preview inspect"},
        {"gauge pointer outside the image", q + "nowhere.gau\" all", 2, "gauge table entry 0 points outside the module"},
        {"needle record outside the image", q + "needle.gau\" RPM", 1, "gauge RPM: element 1 next_elements holds an element outside"},
        {"element of no known type", q + "type7.gau\" RPM", 1, "element 2: element_type 7 is neither a face (0) nor a needle (1)"},
        {"callback reads address 0", q + "cb_read0.gau\" RPM", 1, "gauge RPM needle 1: value_cb faulted reading address 0x00000000 at 0x"},
        {"callback hits int3", "tokens " + q + "cb_int3.gau\" RPM", 1, "gauge RPM needle 1: value_cb stopped at a breakpoint instruction"},
        {"callback never returns", q + "cb_hang.gau\" RPM", 1, "gauge RPM needle 1: value_cb did not return within 5 s"},
        {"init_routine reads address 0", q + "init_read0.gau\" RPM", 1, "the module's init_routine faulted reading address 0x00000000"},
        {"unknown token", m + " RPM --set 999=1", 2, "reads token 999; tokens read: 161, 625"},
        {"no token column that a needle reads", m + " RPM --csv " + q + "frames.csv\"", 2, "frames.csv line 1: no column holds a token that a needle drawn reads"},
        {"--set without =", m + " RPM --set 161", 2, "--set 161: expected TOKEN=VALUE"},
        {"value not a number", m + " RPM --set 161=fast", 2, "expected TOKEN=VALUE"},
        {"unknown option", m + " RPM --zoom 2", 2, "unknown option --zoom; options: --set"},
        {"unknown option with =", m + " RPM --zoom=2", 2, "unknown option --zoom; options: --set"},
        {"flag given a value", m + " RPM --sheet=1", 2, "--sheet takes no value"},
        {"scale zero", m + " RPM --scale 0", 2, "--scale 0: expected a number from 0.05 to 8"},
        {"scale in hex", m + " RPM --scale=0x2", 2, "--scale 0x2: expected a number"},
        {"sweep 1", m + " RPM --sweep 1", 2, "--sweep 1: expected 2 to 720 frames"},
        {"sweep 721", m + " RPM --sweep=721", 2, "--sweep 721: expected 2 to 720 frames"},
        {"no gauge", m, 2, "no gauge given; the module has: RPM, MP, AS, Blank, e1, op"},
        {"panel naming an unknown gauge", panel("panel.txt"), 2, "panel.txt line 2, field gauge: unknown gauge \"XX\" in Pelkad"},
        {"panel naming all", panel("all.txt"), 2, "all.txt line 1, field gauge: unknown gauge \"all\""},
        {"panel beside a gauge name", m + " RPM --panel " + q + "panel.txt\"", 2, "drop the gauge names (RPM)"},
        {"panel with a sweep", panel("panel.txt") + " --sweep", 2, "--sweep works on gauges, not on --panel"},
        {"negative field", panel("fields.txt"), 2, "fields.txt line 2, field y: \"-5\" is out of range; expected a whole number from 0 to 8192"},
        {"zero width", panel("zero.txt"), 2, "zero.txt line 1, field width: \"0\" is out of range; expected a whole number from 1 to 8192"},
        {"huge width", panel("huge.txt"), 2, "huge.txt line 1, field width: \"99999\" is out of range"},
        {"fractional width", panel("fraction.txt"), 2, "fraction.txt line 1, field width: \"1.5\": expected a whole number"},
        {"hex x", panel("hex.txt"), 2, "hex.txt line 1, field x: \"0x10\": expected a whole number"},
        {"host form: missing y", panel("host.cfg"), 2, "host.cfg line 4, field y: missing"},
        {"host form: negative y", panel("host_neg.cfg"), 2, "host_neg.cfg line 2, field y: \"-4\" is out of range"},
        {"host form: gauge name case", panel("host_name.cfg"), 2, "host_name.cfg line 3, field gauge: unknown gauge \"Rpm\" in Pelkad; did you mean \"RPM\"?"},
        {"CSV with a byte-order mark and a bad cell", m + " RPM --csv " + q + "bom.csv\"", 2, "bom.csv line 2, column 2 (token 161): \"x\" is not a number"},
        {"CSV with an open quote", m + " RPM --csv " + q + "quoted.csv\"", 2, "quoted.csv line 2: a quote is not closed"},
        {"ragged CSV", m + " RPM --csv " + q + "ragged.csv\"", 2, "ragged.csv line 3: 1 cell, the header has 2"},
        {"CSV without a header", m + " RPM --csv " + q + "noheader.csv\"", 2, "noheader.csv line 1: no column holds a token that a needle drawn reads (the first row names the columns"},
        {"CSV with a repeated column", m + " RPM --csv " + q + "duplicate.csv\"", 2, "duplicate.csv line 1: column 3 \"161\" repeats column 1"},
        {"--out naming a file", m + " RPM --out " + q + "afile\"", 2, "afile is a file, not a directory"},
        {"--out under a file", m + " RPM --out " + q + "afile\\sub\"", 2, "afile\\sub: " + in + "\\afile is a file, not a directory"},
        {"--out given twice", m + " RPM --out a --out b", 2, "--out is given twice (a, then b); give it once"},
        {"--panel path with spaces, unquoted", m + " --panel " + in + "\\with spaces\\panel.cfg", 2,
         "--panel " + in + "\\with: no such file; a path with spaces needs quotes: --panel \"" + in + "\\with spaces\\panel.cfg\""},
        {"--panel path with spaces that is not there", m + " --panel C:\\Program Files\\Flight Simulator\\panel.cfg", 2,
         "--panel C:\\Program: no such file; a path with spaces needs quotes: --panel \"C:\\Program Files\\Flight Simulator\\panel.cfg\""},
        {"module path with spaces, unquoted", in + "\\with spaces\\Pelkad.gau RPM", 2,
         "module " + in + "\\with is missing; a path with spaces needs quotes: \"" + in + "\\with spaces\\Pelkad.gau\""},
        {"serve's module path with spaces, unquoted", "serve " + in + "\\with spaces\\Pelkad.gau", 2,
         "module " + in + "\\with is missing; a path with spaces needs quotes: \"" + in + "\\with spaces\\Pelkad.gau\""},
        {"--out NAME.png for two pictures", m + " RPM MP --out " + q + "two.png\"", 2,
         "--out " + in + "\\two.png names one picture; this run writes 2 files: give --out a folder for them"},
        {"--out NAME.png with a report", m + " RPM --report --out one.png", 2, "--out one.png names one picture; this run writes 2 files"},
        {"a picture a row into the current folder", m + " RPM --csv " + q + "rows.csv\"", 2,
         "this run would write 25 pictures (one for each row of " + in + "\\rows.csv), about "},
        {"a picture a row: where to put them", m + " RPM --csv " + q + "rows.csv\"", 2,
         // The estimate follows the faces' bytes, so its figure is left out.
         " MB, into the current folder; name a folder for them with --out DIR, or make one video of the log with --video FILE.mp4"},
        // 11 rows of two gauges: each gauge's rows are few, their pictures are not.
        {"a few rows of two gauges", m + " RPM MP --csv " + q + "few_rows.csv\"", 2,
         "this run would write 22 pictures (one for each row of " + in + "\\few_rows.csv), about "},
        {"a few rows of two gauges: their size", m + " RPM MP --csv " + q + "few_rows.csv\"", 2, " MB, into the current folder"},
        {"single-dash word", m + " RPM -s", 2, "unknown option -s; options: --set"},
        {"help of no command", "help " + m, 2, "help " + test::module_path() + ": no such command; the commands are tokens, inspect, serve, help"},
        {"help of two commands", "help serve tokens", 2, "usage: gauge-preview help [COMMAND]"},
        {"negative sweep", m + " RPM --sweep -3", 2, "--sweep -3: expected 2 to 720 frames"},
        {"--set of a token twice", m + " RPM --set 161=1 --set 625=5 --set 161=2", 2, "--set 161 is given twice (1, then 2); give it once"},
        {"--out left without its value", m + " RPM --out --sheet", 2, "--out needs a value: --out DIR (--sheet is an option)"},
        {"--window naming nothing", panel("windows.cfg") + " --window \"\"", 2, "--window needs a window's name, e.g. --window Window00"},
        {"--from naming no moment", m + " RPM --csv " + q + "steps.csv\" --from= --to 1", 2, "--from needs a moment: seconds on the log's timeline"},
        {"--out naming no folder", m + " RPM --out=", 2, "--out needs a folder's name: --out DIR"},
        {"--ffmpeg naming no file", m + " RPM --sweep --video " + q + "v.mp4\" --ffmpeg \"\"", 2, "--ffmpeg needs a file name"},
        {"a stretch between two rows", m + " RPM --csv " + q + "steps.csv\" --from 1.5 --to 1.75", 2,
         "--from 1.5 --to 1.75: no row of " + in + "\\steps.csv lies in that stretch; pictures are one per row"},
        {"CSV cell with a terminal escape", m + " RPM --csv " + q + "esc.csv\"", 2, "esc.csv line 3, column 2 (token 161): \"\\x1B[31mred\" is not a number"},
        {"CSV with a NUL in a row", m + " RPM --csv " + q + "nul_row.csv\"", 2, "nul_row.csv: not a text file (line 3 holds a NUL byte)"},
        {"module named as the CSV", m + " RPM --csv " + q + "Pelkad-test.gau\"", 2, "Pelkad-test.gau: not a text file (line 1 holds a NUL byte)"},
        {"a map of a gauge not drawn", m + " AS --csv " + q + "oil.csv\" --map " + q + "oil.map\"", 2,
         "oil.map line 1 drives a needle not drawn, and no line a needle drawn; draw its gauge, or map a needle of the gauges drawn"},
        {"map saved as UTF-16", m + " AS --csv " + q + "frames.csv\" --map " + q + "utf16.map\"", 2, "utf16.map: saved as UTF-16"},
        {"picture named as the map", m + " AS --csv " + q + "frames.csv\" --map " + q + "picture.map\"", 2, "picture.map: not a text file (byte 8 is NUL)"},
        {"--set past a double", m + " RPM --set 161=1e400", 2, "--set 161=1e400: expected TOKEN=VALUE"},
        {"CSV saved as UTF-16", m + " RPM --csv " + q + "utf16.csv\"", 2, "utf16.csv: saved as UTF-16; save it as UTF-8"},
        {"CSV cell inf", m + " RPM --csv " + q + "inf.csv\"", 2, "inf.csv line 2, column 1 (token 161): \"inf\" is not a number"},
        {"CSV cell in hex", m + " RPM --csv " + q + "hexcell.csv\"", 2, "hexcell.csv line 2, column 1 (token 161): \"0x10\" is not a number"},
        {"empty layout", panel("empty.txt"), 2, "empty.txt: no gauges in the layout"},
        {"host form: gauge number of 5 digits", panel("long_key.cfg"), 2, "long_key.cfg line 2, field gauge00000: a gauge number has at most 4 digits"},
        {"host form: renamed module", q + "Pelkad-test.gau\" --panel " + q + "renamed.cfg\"", 2,
         "renamed.cfg: no line places a gauge of Pelkad-test (the module's file name); the lines name modules Other, Pelkad"},
        {"--out where nothing can be created", m + " RPM --out Z:\\proc\\gp_cli_out", 2, "--out Z:\\proc\\gp_cli_out cannot be created"},
        {"--window without --panel", m + " RPM --window Window00", 2, "--window picks a window of --panel, which is not given"},
        {"--window naming no window", panel("windows.cfg") + " --window Window07", 2,
         "--window Window07: " + in + "\\windows.cfg has no such window; it has: Window00, Window01, Window02"},
        {"--window with a plain layout", panel("one.txt") + " --window Window00", 2,
         "--window names a window of the host's panel configuration; " + in + "\\one.txt is a plain layout"},
        {"panel file past 1 MiB", panel("big.cfg"), 2, "--panel " + in + "\\big.cfg: 1048587 bytes; a panel file is at most 1 MiB (is it the panel file?)"},
        {"panel file saved as UTF-16", panel("utf16.cfg"), 2, "utf16.cfg: saved as UTF-16; save it as UTF-8 or in the Windows code page (ANSI)"},
        {"serve --window naming no window", "serve " + m + " --panel " + q + "windows.cfg\" --window Window07 --port 0", 2,
         "--window Window07: " + in + "\\windows.cfg has no such window; it has: Window00, Window01, Window02"},
        {"serve --window given empty", "serve " + m + " --panel " + q + "windows.cfg\" --window \"\" --port 0", 2,
         "--window needs a window's name, e.g. --window Window00"},
        {"serve given a picture's option", "serve " + m + " --scale 2", 2,
         "serve takes --panel FILE, --window NAME, --csv FILE, --map FILE, --port N, --listen ADDR, --live udp:PORT, --live-columns NAMES and --record FILE, not --scale"},
        {"serve without a module", "serve", 2,
         "usage: gauge-preview serve MODULE [--panel FILE [--window NAME]] [--csv FILE [--map FILE]] [--port N] [--listen ADDR]"},
        {"serve of two modules", "serve " + m + " " + m, 2, "serve takes one module; unexpected "},
        {"serve --csv naming nothing", "serve " + m + " --csv \"\"", 2, "--csv needs a file name"},
        {"serve --map without --csv", "serve " + m + " --map x.map", 2, "--map x.map maps the columns of --csv, which is not given"},
        {"serve --window without --panel", "serve " + m + " --window Window00", 2, "--window picks a window of --panel, which is not given"},
        {"--port outside serve", m + " RPM --port 1", 2,
         "--port is an option of serve: gauge-preview serve MODULE [--panel FILE [--window NAME]] [--csv FILE [--map FILE]] [--port N] [--listen ADDR]"},
        {"inspect given an option", "inspect " + m + " --scale 2", 2, "inspect takes no options: gauge-preview inspect MODULE"},
        {"tokens given an option", "tokens " + m + " --sheet", 2, "tokens takes no options: gauge-preview tokens MODULE [GAUGE...]"},
        {"serve of a panel file saved as UTF-16", "serve " + m + " --panel " + q + "utf16.cfg\" --port 0", 2,
         "utf16.cfg: saved as UTF-16; save it as UTF-8 or in the Windows code page (ANSI)"},
        {"video of an unknown kind", m + " RPM --sweep --video x.avi", 2,
         "--video x.avi: expected a .mp4, .webm, .gif, .apng or .y4m file, or - for standard output"},
        {"--ffmpeg without --video", m + " RPM --ffmpeg ffmpeg.exe", 2, "--ffmpeg names the encoder of --video, which is not given"},
        {"--ffmpeg naming nothing", m + " RPM --sweep --video x.mp4 --ffmpeg " + q + "none.exe\"", 2,
         "--ffmpeg " + in + "\\none.exe: no such file"},
        {"--ffmpeg naming a folder without it", m + " RPM --sweep --video x.mp4 --ffmpeg \"" + in + "\"", 2,
         "--ffmpeg " + in + " is a folder without ffmpeg.exe"},
        {"--ffmpeg naming no program", m + " RPM --sweep --video " + q + "v.mp4\" --ffmpeg " + q + "bom.csv\"", 1,
         "cannot start " + in + "\\bom.csv: not a program for this Windows"},
        {"--video - with --out", m + " RPM --sweep --video - --out a", 2, "--video - writes to standard output; drop --out"},
        {"video of a log and a sweep", m + " RPM --csv " + q + "steps.csv\" --sweep 5 --video " + q + "v.y4m\"", 2,
         "--video shows --csv (a flight log) or --sweep (frames), not both; give one"},
        {"a sweep's video time-lapsed", m + " RPM --sweep 5 --speed 4 --video " + q + "v.y4m\"", 2,
         "--speed time-lapses the flight log of --csv; a --sweep video has its 5 frames"},
        {"video from nothing", m + " RPM --video x.mp4", 2, "--video needs --csv (a flight log) or --sweep"},
        {"fps without a video", m + " RPM --fps 10", 2, "--fps sets the frame rate of --video"},
        {"no threads", m + " RPM --sweep --video x.mp4 --threads 0", 2, "--threads 0: expected a whole number from 1 to 64"},
        {"threads not a number", m + " RPM --sweep --video x.mp4 --threads x", 2, "--threads x: expected a whole number from 1 to 64"},
        {"threads past the limit", m + " RPM --sweep --video x.mp4 --threads 65", 2, "--threads 65: expected a whole number from 1 to 64"},
        {"threads without a video", m + " RPM --threads 4", 2, "--threads sets the threads that draw --video, which is not given"},
        {"--csv naming a device", m + " RPM --csv NUL", 2, "--csv NUL: not a regular file (a pipe or device?)"},
        {"--map naming a device", m + " AS --csv " + q + "oil.csv\" --map NUL", 2, "--map NUL: not a regular file (a pipe or device?)"},
    };
    // Apart from the folder of fixtures, because this one has to be empty after each run. It is
    // also the current directory of the runs, so relative names such as a, b or one.png would show
    // up in it if the program made them.
    const std::string out = temp_dir("gp_cli_bad_out");
    for (const BadCase& c : cases) {
        const Outcome r = run(c.args, out);
        // EXPECT lets the loop go on, so one wrong message does not hide the rows after it.
        EXPECT_EQ(r.status, c.status) << c.name << ": exit status; stderr: " << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.name << ": expected \"" << c.expected << "\" in: " << r.err;
        // Counting line ends checks two things at once: a message without its final \n gives 0,
        // and a second message or a usage text after the first gives more than 1.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": not one line: " << r.err;
        const auto left = files_in(out);
        EXPECT_TRUE(left.empty()) << c.name << ": left " << left.size() << " files, the first " << (left.empty() ? "" : left[0]);
        // An entry may be a file or a folder, and each of the two calls fails harmlessly on the
        // other kind. Clearing up here keeps something left by one row from being blamed on the
        // next.
        for (const std::string& f : left) DeleteFileA((out + "\\" + f).c_str()), RemoveDirectoryA((out + "\\" + f).c_str());
    }
    // A named pipe (a FIFO) that no program writes would keep a reader
    // waiting forever. Under Wine one is made by the system's mkfifo; a
    // Windows without it skips this.
    const std::string fifo = "Z:\\tmp\\gp_cli_fifo";
    // A pipe left by an interrupted run would make mkfifo fail, since it does not replace an
    // existing path.
    DeleteFileA(fifo.c_str());
    // Wine shows the Unix root as drive Z:, so /tmp/gp_cli_fifo here and Z:\tmp\gp_cli_fifo above
    // are the same pipe. mkfifo gets the Unix form, the program under test the Windows form.
    std::string make = "Z:\\usr\\bin\\mkfifo /tmp/gp_cli_fifo";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (CreateProcessA("Z:\\usr\\bin\\mkfifo", make.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        // The pipe has to exist before the runs below; otherwise they would be told of a file that
        // is not there, which is a different message.
        WaitForSingleObject(pi.hProcess, 10000);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        // The first entry is written as std::pair to settle the element type, and the bare braces
        // of the second are then converted to it.
        for (const auto& [option, args] : {std::pair{"--csv", m + " RPM --csv " + fifo}, {"--map", m + " AS --csv " + q + "oil.csv\" --map " + fifo}}) {
            const Outcome r = run(args, out);
            const std::string expected = std::string(option) + " " + fifo + ": not a regular file (a pipe or device?)";
            // A program that opened the pipe to read would wait until run() ends it after 60 s,
            // and the status would then be 259 instead of 2.
            EXPECT_EQ(r.status, 2u) << option << " naming a FIFO: exit status; stderr: " << r.err;
            // Compared as a whole, unlike the rows above, so the gauge-preview: prefix and the
            // absence of further text are checked too.
            EXPECT_EQ(r.err, "gauge-preview: " + expected + "\n") << option << " naming a FIFO";
        }
        DeleteFileA(fifo.c_str());
    } else {
        // Where mkfifo cannot be started the test still passes; the line in the log is the sign
        // that these two checks did not run.
        std::printf("no mkfifo under this Windows: the FIFO rows are skipped\n");
    }
}

// Messages and reports written into files end their lines in \r\n, as
// Windows' own text files do; a frame stream into a file stays as it is.
TEST(CommandLine, TextIntoAFileHasWindowsLineEnds) {
    const std::string dir = temp_dir("gp_cli_crlf");
    write_file(dir + "\\panel.txt", "RPM 0 0 100 100\n");
    const Outcome r = run(module() + " --panel \"" + dir + "\\panel.txt\" --report --out \"" + dir + "\"");
    EXPECT_EQ(r.status, 0u) << r.err;
    // Looked for in raw_out, since out has already lost its \r. The order is part of the check:
    // the report is named before the picture. The picture is 100 x 100 because the single gauge of
    // the layout reaches that far.
    const std::string wrote = "wrote " + dir + "\\panel_report.txt\r\nwrote " + dir + "\\panel.png (100 x 100)\r\n";
    EXPECT_NE(r.raw_out.find(wrote), std::string::npos) << "expected \"" << wrote << "\" in: " << r.raw_out;
    std::ifstream f(dir + "\\panel_report.txt", std::ios::binary);
    const std::string report(std::istreambuf_iterator<char>(f), {});
    // Needed beside the count below: an empty report has no \n and no \r, and the two equal counts
    // of 0 would pass.
    EXPECT_NE(report.find("\r\n"), std::string::npos) << report;
    // Equal counts mean that no \n came without its \r and that none was doubled: a line ending in
    // \r\r\n would count two against one.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), std::count(report.begin(), report.end(), '\r'))
        << "every line of the report ends in \\r\\n: " << report;
}

// The conventions: -V, help and help COMMAND, the exit statuses in --help.
TEST(CommandLine, HelpAndVersionFollowTheConventions) {
    // Each of these has to end with status 0 and print to standard output. The rows that name
    // x.gau use a module this test never creates, so help has to be given without opening it.
    const struct {
        const char* name;
        std::string args;
        std::string expected;  // in standard output
    } cases[] = {
        {"-V", "-V", "gauge-preview 1.0.0\n"},
        {"help", "help", "usage: gauge-preview MODULE GAUGE... [options]"},
        {"--help names the exit statuses", "--help", "exit status:\n  0    done\n  1    the work failed"},
        {"help serve: its usage line", "help serve",
         "usage: gauge-preview serve MODULE [--panel FILE [--window NAME]] [--csv FILE [--map FILE]] [--port N] [--listen ADDR]\n"},
        {"help serve: its options", "help serve", "  --port N            serve: the port to listen on"},
        {"help inspect", "help inspect", "usage: gauge-preview inspect MODULE               the module's records and their problems\n"},
        {"serve --help is help serve", "serve --help", "usage: gauge-preview serve MODULE [--panel FILE"},
        {"tokens MODULE --help is help tokens", "tokens x.gau --help", "usage: gauge-preview tokens MODULE [GAUGE...]"},
        {"MODULE --help is the whole usage", "x.gau --help", "exit status:\n  0    done"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 0u) << c.name << ": " << r.err;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.name << ": expected \"" << c.expected << "\" in:\n" << r.out;
    }
    // The loop shows that the options of serve are listed; this shows that the others are left
    // out, with --scale, an option for pictures, as the sample.
    const Outcome r = run("help serve");
    EXPECT_EQ(r.out.find("--scale"), std::string::npos) << "help serve names an option serve does not take:\n" << r.out;
}

// Checks the 8 signature bytes only, not the picture behind them. A file that cannot be opened, or
// is shorter than 8 bytes, leaves the stream in a failed state and gives false.
bool is_png(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    char sig[8] = {};
    f.read(sig, 8);
    return f && std::string(sig, 8) == "\x89PNG\r\n\x1a\n";
}

TEST(CommandLine, WritesOnePictureForEachGaugeAndFrame) {
    const std::string dir = temp_dir("gp_cli_good");
    {
        // Saved by a spreadsheet: a byte-order mark, quoted cells, semicolons.
        std::ofstream(dir + "\\frames.csv") << "\xEF\xBB\xBF\"time\";\"161\";\"625\"\r\n0;0;0\r\n1;\"9830\";60\r\n2;16384;100\r\n";
    }
    Outcome r = run(module() + " RPM MP --set 156=4910 --out \"" + dir + "\"");
    EXPECT_EQ(r.status, 0u) << r.err;
    EXPECT_TRUE(is_png(dir + "\\RPM.png"));
    EXPECT_TRUE(is_png(dir + "\\MP.png"));
    // A log gives one picture a row, numbered from 0001, so its three data rows give the three
    // names checked below. Row 2 becomes RPM_0002.png and is used again in the comparison that
    // follows.
    r = run(module() + " RPM --csv \"" + dir + "\\frames.csv\" --scale 0.5 --out \"" + dir + "\"");
    EXPECT_EQ(r.status, 0u) << r.err;
    for (const char* f : {"RPM_0001.png", "RPM_0002.png", "RPM_0003.png"}) EXPECT_TRUE(is_png(dir + "\\" + f)) << f;
    // Row 2 of the log draws what the same values given by --set draw.
    r = run(module() + " RPM --set 161=9830 --set 625=60 --scale 0.5 --out \"" + dir + "\"");
    EXPECT_EQ(r.status, 0u) << r.err;
    auto bytes = [](const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    // The files can be compared byte for byte because both runs use --scale 0.5. The --set run has
    // just replaced the full-size RPM.png of the first run, so the order of the runs matters.
    // Equal bytes also show that the quoted cell "9830" was read as the plain number.
    EXPECT_EQ(bytes(dir + "\\RPM_0002.png"), bytes(dir + "\\RPM.png")) << "row 2 of the log against --set";
    // Three kinds of output asked for in one run; each has to arrive in a file of its own, with
    // its kind added to the gauge's name.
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
    r = run("tokens " + module() + " RPM");
    EXPECT_EQ(r.status, 0u) << r.err;
    EXPECT_NE(r.out.find("token 161, R column (needle 1): the callback holds values to 0 .. 16384; at its rows, 16384 stands for 100 % RPM"),
              std::string::npos)
        << r.out;
        r = run("inspect " + module());
    EXPECT_EQ(r.status, 0u) << r.out;
    EXPECT_NE(r.out.find("0 problems"), std::string::npos);
    // One wrong field: inspect names it, counts it and exits 1.
    test::Patchable p;
    p.reset();
    // Gauge 5 is op, counting from 0 through RPM, MP, AS, Blank, e1 and op. The change is confined
    // to one field, so inspect has exactly one problem to count.
    p.put32(p.element(5, 3) + layout::element_header::image_flags.offset, 1);
    write_module(dir + "\\flags.gau", p.copy());
    r = run("inspect \"" + dir + "\\flags.gau\"");
    // inspect prints its findings to standard output even when it ends with 1, so the texts are
    // looked for there and not in err.
    EXPECT_EQ(r.status, 1u) << r.out;
    EXPECT_NE(r.out.find("PROBLEM: gauge \"op\" element 3 (NeedleElement): image_flags is 0x1, expected 0x83\n1 problem\n"),
              std::string::npos)
        << r.out;
}

// A panel file's every mistake in one run, by line; warnings alone let the
// run go on, and every window is drawn, or the one --window names.
TEST(CommandLine, PanelMistakesAllAtOnceAndEveryWindow) {
    const std::string dir = temp_dir("gp_cli_panel");
    // Files of an earlier run would upset the count of three below. Only files go this way;
    // DeleteFileA does not remove a folder.
    for (const std::string& left : files_in(dir)) DeleteFileA((dir + "\\" + left).c_str());
    write_file(dir + "\\mistakes.cfg",
               "[Window00]\n"
               "file=nowhere.bmp\n"
               "gauge00=Pelkad!as, 0, 0\n"
               "gauge01=Pelkad!MP, -3, 0\n"
               "Pelkad!op 5 5\n"
               "[Window00]\n");
    // A 2 x 1 bitmap beside the panel file: a red pixel and the black surround.
    write_file(dir + "\\bg.bmp", std::string("BM\x3E\0\0\0\0\0\0\0\x36\0\0\0" "\x28\0\0\0\x02\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0\x08\0\0\0"
                                             "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0" "\x10\x10\xC8\0\0\0\0\0",
                                             62));
    // The second window has no size_mm, which earns a warning but must not stop the run.
    write_file(dir + "\\windows.cfg",
               "[Window00]\nsize_mm=640,480\nfile=bg.bmp\ngauge00=Pelkad!RPM, 0, 0\n[Window01]\ngauge00=Pelkad!op, 0, 0\n");
    const std::string m = module();
    Outcome r = run(m + " --panel \"" + dir + "\\mistakes.cfg\" --out \"" + dir + "\"");
    EXPECT_EQ(r.status, 2u) << r.err;
    const std::string f = "gauge-preview: " + dir + "\\mistakes.cfg line ";
    EXPECT_EQ(r.err, f + "1, field size_mm: warning: [Window00] has no size_mm; it is drawn as far as its gauges reach\n" + f +
                         "2, field file: warning: nowhere.bmp: no such file beside the panel file (" + dir +
                         "\\nowhere.bmp); the window is drawn without it\n" + f +
                         "3, field gauge: unknown gauge \"as\" in Pelkad; did you mean \"AS\"? (it has: RPM, MP, AS, Blank, e1, op)\n" + f +
                         "4, field x: \"-3\" is out of range; expected a whole number from 0 to 8192\n" + f +
                         "5: \"Pelkad!op 5 5\": expected KEY=VALUE, e.g. gauge00=Pelkad!RPM, 20, 20\n" + f +
                         "6, field section: warning: [Window00] again (the first is on line 1): the host reads only the first, so this one is not drawn\n");
    // The three are mistakes.cfg, bg.bmp and windows.cfg. The later fixtures are written after
    // this check so that the number holds.
    EXPECT_EQ(files_in(dir).size(), 3u) << "nothing written beside the three fixtures";

    r = run(m + " --panel \"" + dir + "\\windows.cfg\" --report --out \"" + dir + "\"");
    EXPECT_EQ(r.status, 0u) << r.err;
    // The warning is expected on standard error, and below once more in the report on standard
    // output, where it is also counted.
    EXPECT_EQ(r.err, "gauge-preview: " + dir + "\\windows.cfg line 5, field size_mm: warning: [Window01] has no size_mm; it is drawn as far as its gauges reach\n");
    EXPECT_NE(r.out.find("wrote " + dir + "\\windows_Window00.png (640 x 480)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("wrote " + dir + "\\windows_Window01.png"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 warning\n  " + dir + "\\windows.cfg line 5, field size_mm: warning: [Window01] has no size_mm"),
              std::string::npos)
        << "--report: " << r.out;
    EXPECT_TRUE(is_png(dir + "\\windows_Window01.png"));
    // The same window without its background draws other pixels.
    write_file(dir + "\\plain_window.cfg", "[Window00]\nsize_mm=640,480\ngauge00=Pelkad!RPM, 0, 0\n");
    // A layout of one window gives a picture named after the file alone, plain_window.png, while
    // the two windows above add their names to it.
    r = run(m + " --panel \"" + dir + "\\plain_window.cfg\" --out \"" + dir + "\"");
    EXPECT_EQ(r.status, 0u) << r.err;
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The two windows agree in size and gauge, so a difference can come only from the background.
    // This has to be compared before the deletion below removes one of the pictures.
    EXPECT_NE(bytes(dir + "\\windows_Window00.png"), bytes(dir + "\\plain_window.png")) << "file=bg.bmp left undrawn";
    // Both pictures of the earlier run are removed, so the checks after the next run show what
    // that run wrote by itself.
    DeleteFileA((dir + "\\windows_Window00.png").c_str());
    DeleteFileA((dir + "\\windows_Window01.png").c_str());
    // Given in lower case on purpose: a window's name is matched whatever its case, while a
    // gauge's name is not.
    r = run(m + " --panel \"" + dir + "\\windows.cfg\" --window window01 --out \"" + dir + "\"");
    EXPECT_EQ(r.status, 0u) << r.err;
    EXPECT_TRUE(is_png(dir + "\\windows_Window01.png")) << "--window window01: " << r.out;
    EXPECT_FALSE(is_png(dir + "\\windows_Window00.png")) << "--window window01 drew Window00 too: " << r.out;

    // A window without size_mm takes its background's size; a directory is no background.
    CreateDirectoryA((dir + "\\sub").c_str(), nullptr);
    // The first window has no size_mm but has a bitmap, so it takes the 2 x 1 of bg.bmp and not
    // the reach of its gauge. The second names the folder made above as its bitmap and is drawn
    // without one.
    write_file(dir + "\\backgrounds.cfg",
               "[Window00]\nfile=bg.bmp\ngauge00=Pelkad!Blank, 0, 0, 1, 1\n[Window01]\nsize_mm=8,8\nfile=sub\ngauge00=Pelkad!Blank, 0, 0, 8, 8\n");
    r = run(m + " --panel \"" + dir + "\\backgrounds.cfg\" --out \"" + dir + "\"");
    EXPECT_EQ(r.status, 0u) << r.err;
    const std::string b = "gauge-preview: " + dir + "\\backgrounds.cfg line ";
    EXPECT_EQ(r.err, b + "1, field size_mm: warning: [Window00] has no size_mm; it is drawn at its background's size, 2 x 1\n" + b +
                         "6, field file: warning: sub: " + dir + "\\sub is a directory, not a bitmap file; the window is drawn without it\n");
    EXPECT_NE(r.out.find("wrote " + dir + "\\backgrounds_Window00.png (2 x 1)"), std::string::npos) << r.out;
    // The clean-up at the start of this test deletes only files. A folder left here would be
    // counted as a fourth entry in the next run.
    RemoveDirectoryA((dir + "\\sub").c_str());
}

// The frame stream of a video, YUV4MPEG2 as the wrapper pipes it to ffmpeg.
std::string video_stream(const std::string& args, const std::string& dir) {
    // The child inherits the test's environment, so the variable is set just before the run and
    // cleared right after it; otherwise later runs would have it too. With it set, the frames
    // meant for the encoder arrive on standard output. The run starts in dir, which lets the
    // arguments name their files without a path.
    SetEnvironmentVariableA("GAUGE_PREVIEW_VIDEO_PIPE", "1");
    Outcome r = run(module() + " " + args + " --video \"" + dir + "\\v.mp4\"", dir);
    SetEnvironmentVariableA("GAUGE_PREVIEW_VIDEO_PIPE", nullptr);
    EXPECT_EQ(r.status, 0u) << args << ": " << r.err;
    // These are the raw bytes, because run() leaves a stream that begins with YUV4MPEG2
    // unconverted.
    return r.out;
}

// Frames in a stream (or its start): "FRAME\n" and the planes, after the header line.
size_t frames_in(const std::string& stream) {
    int w = 0, h = 0;
    const size_t header = stream.find('\n');
    // Without a complete header line, or with one that does not give both sizes, nothing can be
    // measured and the count is 0.
    if (header == std::string::npos || std::sscanf(stream.c_str(), "YUV4MPEG2 W%d H%d", &w, &h) != 2) return 0;
    const bool full = stream.substr(0, header).find("C444") != std::string::npos;
    // Bytes of one frame: 6 for "FRAME\n", then three full planes for C444, or one full plane and
    // two of half the width and height. At 4 x 2 that is 6 + 24 = 30 or 6 + 8 + 4 = 18.
    const size_t frame = 6 + size_t(w) * h * (full ? 3 : 1) + (full ? 0 : 2 * size_t(w / 2) * (h / 2));
    // The division drops a frame that is not complete. Given the start of a stream up to some
    // byte, the result is therefore the index, from 0, of the frame that byte lies in.
    return (stream.size() - header - 1) / frame;
}

// Each video against the same moments written out as rows, one frame each.
TEST(CommandLine, VideoFramesShowTheLogsMoments) {
    const std::string dir = temp_dir("gp_cli_video");
    // The token goes from 0 to 16384 within one second. At 4 frames a second the moments between
    // are drawn at 4096, 8192 and 12288, which quarters.csv writes out as rows without a time
    // column.
    write_file(dir + "\\step.csv", "time,161\n0,0\n1,16384\n");
    write_file(dir + "\\quarters.csv", "161\n0\n4096\n8192\n12288\n16384\n");
    // For the run at double speed: two frames lie half a second of the log apart, which gives 0,
    // 8192 and 16384.
    write_file(dir + "\\halves.csv", "161\n0\n8192\n16384\n");
    write_file(dir + "\\middle.csv", "161\n4096\n8192\n12288\n");
    write_file(dir + "\\clean.csv", "time,161,625\n0,0,0\n1.5,9830,60\n2,16384,60\n");
    // The same log as clean.csv the way a spreadsheet saves it, with semicolons, decimal commas
    // and spaces around a name. The empty cell of 625 in the last row has to keep the 60 of the
    // row before, which clean.csv spells out. Column 156 is extra and no needle of RPM reads it.
    write_file(dir + "\\sheet.csv", "\xEF\xBB\xBF\"time\";\"161\";\"156\";\" 625 \"\r\n0;0;1,5;0\r\n1,5;9830,0;2;60\r\n2;16384;;\r\n");
    write_file(dir + "\\avionics.csv", test::avionics_log);
    write_file(dir + "\\avionics.map", test::avionics_map);
    write_file(dir + "\\twin.csv", test::avionics_as_tokens);
    // Two command lines that have to give the same stream, and its length. Both ends of the
    // stretch are drawn: 2 seconds at 4 frames a second make 2 x 4 + 1 = 9 frames.
    struct Case {
        const char* name;
        std::string args, twin;
        size_t frames;
    } cases[] = {
        {"a quarter of the step between two rows", "RPM --csv step.csv --fps 4", "RPM --csv quarters.csv --fps 4", 5},
        {"a time-lapse samples the timeline", "RPM --csv step.csv --fps 4 --speed 2", "RPM --csv halves.csv --fps 4", 3},
        {"a stretch of the log", "RPM --csv step.csv --fps 4 --from 0.25 --to 0.75", "RPM --csv middle.csv --fps 4", 3},
        {"a spreadsheet's log and its clean twin", "RPM --csv sheet.csv --fps 4", "RPM --csv clean.csv --fps 4", 9},
        {"an avionics log through a map and its token twin", "AS RPM MP op --csv avionics.csv --map avionics.map --fps 2",
         "AS RPM MP op --csv twin.csv --fps 2", 9},
    };
    for (const Case& c : cases) {
        const std::string a = video_stream(c.args, dir), b = video_stream(c.twin, dir);
        // Both lengths are checked, because two runs that failed in the same way could give two
        // empty streams, and those would compare as equal.
        EXPECT_EQ(frames_in(a), c.frames) << c.name << ": frames of " << c.args;
        EXPECT_EQ(frames_in(b), c.frames) << c.name << ": frames of " << c.twin;
        // Moves to the first byte that differs. The message turns it into a frame number by
        // counting the frames before it.
        size_t first = 0;
        while (first < a.size() && first < b.size() && a[first] == b[first]) ++first;
        // EXPECT_TRUE on the comparison keeps a failure short; EXPECT_EQ would print both streams.
        EXPECT_TRUE(a == b) << c.name << ": the streams differ from byte " << first << " (frame "
                            << frames_in(a.substr(0, first)) << "); " << a.size() << " against " << b.size() << " bytes";
    }
}

// --video - into a pipe whose reader has gone: the run fails with a line
// saying so, not with a status alone.
TEST(CommandLine, AStreamWhoseReaderStopsIsTold) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, &sa, 1 << 16));
    // Closed before the program starts. The read end is inheritable as well, and if the child held
    // a copy, the pipe would still have a reader and writing to it would fill the buffer and wait
    // instead of failing.
    CloseHandle(read_end);
    const Outcome r = run(module() + " RPM --sweep 100 --video -", "", write_end);
    // The child had its own copy, and this one belongs to the test, since run() does not close a
    // handle passed as out_to.
    CloseHandle(write_end);
    EXPECT_EQ(r.status, 1u) << r.err;
    EXPECT_EQ(r.err, "gauge-preview: --video -: standard output was closed before the last frame (the program reading it stopped)\n");
}

// Pictures go where the user says, and the run says first what it writes
// when it is more than a few; its messages name only the options given.
TEST(CommandLine, OutputsGoWhereTheUserSays) {
    const std::string dir = temp_dir("gp_cli_where");
    // The counts at the end need these two folders empty at the start. In a first run neither
    // exists yet, and files_in gives an empty list. The test does not create them: the program has
    // to do so for --out.
    for (const char* sub : {"\\rows", "\\sub"})
        for (const std::string& left : files_in(dir + sub)) DeleteFileA((dir + sub + "\\" + left).c_str());
    std::string rows = "161\n";
    for (int i = 0; i < 25; ++i) rows += std::to_string(i * 600) + "\n";
    write_file(dir + "\\rows.csv", rows);
    // The cwd matters to the rows without --out, whose pictures go into the current folder. In the
    // --set row both values lie past what the callback lets through, 200 against 120 and -500
    // against -127, and the run goes on but says so.
    const struct {
        const char* name;
        std::string args, cwd;
        DWORD status;
        std::string expected;  // in standard output, or standard error when the run fails
    } cases[] = {
        {"--out NAME.png", "RPM --out \"" + dir + "\\sub\\mine.png\"", "", 0, "wrote " + dir + "\\sub\\mine.png (307 x 313)\n"},
        {"a picture a row, said first", "RPM --csv \"" + dir + "\\rows.csv\" --out \"" + dir + "\\rows\"", "", 0,
         "writing 25 pictures (one for each row of " + dir + "\\rows.csv), about "},
        // A sweep of many frames is one picture of them, into the current folder.
        {"a sweep of 30 frames, one picture", "RPM --sweep 30", dir, 0, "wrote RPM_sweep.png ("},
        {"--set past the callback's bound", "AS --set 61=200 --set 69=-500 --out \"" + dir + "\"", "", 0,
         "--set 61=200: the callback of AS needle 2 holds values to 0 .. 120, so it is drawn at 120\n"
         "--set 69=-500: the callback of AS needle 1 holds values to -127 .. 127, so it is drawn at -127\n"},
        {"a current folder that takes no file", "RPM", "Z:\\proc", 2,
         "gauge-preview: the current folder (.): cannot write into it; name a folder for the pictures with --out DIR\n"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(module() + " " + c.args, c.cwd);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        // A run that fails is judged by standard error and one that succeeds by standard output,
        // so a message on the wrong stream does not pass.
        const std::string& said = c.status ? r.err : r.out;
        EXPECT_NE(said.find(c.expected), std::string::npos) << c.name << ": expected \"" << c.expected << "\" in:\n" << said;
    }
    EXPECT_TRUE(is_png(dir + "\\sub\\mine.png")) << "--out NAME.png";
    // The count shows that the path was taken as the name of the picture and that nothing was
    // written beside it.
    EXPECT_EQ(files_in(dir + "\\sub").size(), 1u) << "--out NAME.png writes that file alone";
    EXPECT_EQ(files_in(dir + "\\rows").size(), 25u) << "a picture a row";
}

// --video - writes to whatever standard output is, but a console: the NUL
// device (/dev/null as Wine gives it) and a file take the stream.
TEST(CommandLine, AStreamGoesToTheNulDeviceOrAFile) {
    const std::string dir = temp_dir("gp_cli_stream");
    // The handles opened below are passed on to the child, so they have to be inheritable, as in
    // run().
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    const struct {
        const char* name;
        std::string path;
    } cases[] = {{"the NUL device", "NUL"}, {"a file", dir + "\\stream.y4m"}};
    for (const auto& c : cases) {
        HANDLE h = CreateFileA(c.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.name;
        const Outcome r = run(module() + " RPM --sweep 3 --video -", "", h);
        // Closed before the file is read back below. Since the stream went to this handle, r.out
        // is empty, and the file itself has to be opened to see what was written.
        CloseHandle(h);
        EXPECT_EQ(r.status, 0u) << c.name << ": " << r.err;
        // The summary goes to standard error because standard output carries the frames, and text
        // among them would spoil the stream.
        EXPECT_NE(r.err.find("video: 3 frames of"), std::string::npos) << c.name << ": " << r.err;
    }
    std::ifstream f(dir + "\\stream.y4m", std::ios::binary);
    // Filled with NULs first, so a file of fewer than 9 bytes leaves some of them in place and the
    // comparison fails.
    std::string head(9, '\0');
    f.read(head.data(), 9);
    EXPECT_EQ(head, "YUV4MPEG2") << "the file's first bytes";
}

// A map's own mistakes and those of its lines against the log, in one run.
TEST(CommandLine, AMapsMistakesComeWithTheLogsInOneRun) {
    const std::string dir = temp_dir("gp_cli_map");
    write_file(dir + "\\avionics.csv", test::avionics_log);
    write_file(dir + "\\bad.map", "AS airspeed = IAS PSI\nMP manifold pressure = MAPX inHg\n");
    const Outcome r = run(module() + " AS MP --csv \"" + dir + "\\avionics.csv\" --map \"" + dir + "\\bad.map\" --out \"" + dir + "\"");
    EXPECT_EQ(r.status, 2u) << r.err;
    EXPECT_EQ(r.err, "gauge-preview: " + dir + "\\bad.map line 1: AS airspeed reads knots, the line says PSI (a pressure); it takes knots, mph, km/h, ft/s or m/s\ngauge-preview: " + dir +
                         "\\bad.map line 2: column \"MAPX\" is not in the header of " + dir + "\\avionics.csv (line 3)\n");
}

// The shipped map drives all six gauges from the shipped log.
TEST(CommandLine, ExampleMapDrivesEveryGaugeFromItsLog) {
    const std::string dir = temp_dir("gp_cli_example"), examples = env("PELKAD_EXAMPLES");
    // ASSERT stops the test here, since without the folder the paths below would point to the root
    // of the drive.
    ASSERT_FALSE(examples.empty()) << "PELKAD_EXAMPLES is not set";
    // The same moment for --from and --to picks out a single row, given here as a time of day and
    // not as seconds. Each gauge then gets exactly one picture, numbered 0001.
    const Outcome r = run(module() + " all --csv \"" + examples + "\\piston-single.csv\" --map \"" + examples +
                          "\\piston-single.map\" --from 10:15:00 --to 10:15:00 --out \"" + dir + "\"");
    EXPECT_EQ(r.status, 0u) << r.err;
    for (const std::string& g : test::expected_gauge_names())
        EXPECT_TRUE(is_png(dir + "\\" + g + "_0001.png")) << g << "; output:\n" << r.out;
    EXPECT_FALSE(is_png(dir + "\\op_0002.png")) << "one moment, one picture";
    // The log's clock goes backwards at one place. The run has to mention that and still succeed.
    EXPECT_NE(r.out.find("the clock steps back at 1 row"), std::string::npos) << r.out;
}

}  // namespace
