// Message area sources and their installation, through the real board tool.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>

#include "core/records.h"
#include "tests/unit/board_fixture.h"
#include "tests/unit/file_helpers.h"

namespace fs = std::filesystem;

namespace {

// Reads a 16-bit field stored low byte first. The casts to unsigned char keep a byte of 0x80 or
// more from being sign-extended and spilling ones into the other half. For 32767 the bytes are FF
// 7F, giving 0xFF | 0x7F00 = 0x7FFF; for 300 they are 2C 01, giving 0x2C | 0x100. The caller must
// have checked the record's size, since nothing here tests the offset.
int int16_at(const std::string& rec, std::size_t off)
{
    return static_cast<std::int16_t>(static_cast<unsigned char>(rec[off]) |
                                     static_cast<unsigned char>(rec[off + 1]) << 8);
}

// Serves one-byte numbers and the length bytes in front of texts alike. Without the cast a stored
// 255 would come back as -1 wherever char is signed.
int byte_at(const std::string& rec, std::size_t off) { return static_cast<unsigned char>(rec[off]); }

// Each text takes its capacity plus one length byte: the command fills 0-10, the name 11-36, the
// description 37-77, and so on up to the address at 260-300. The four bytes of LASTSCAN at 301
// bring the total to 305. A change to the record layout moves this size and the fixed offsets used
// throughout the tests.
constexpr std::size_t rec_size = 305;

// 40 double lines: 120 bytes of UTF-8, 40 characters of code page 437 (0xCD).
std::string box(int n)
{
    std::string s;
    // Each character is three bytes in UTF-8 but one in code page 437, so a limit counted in bytes
    // would refuse box(14) already, while one counted in characters first refuses box(41).
    for (int i = 0; i < n; ++i)
        s += "\xe2\x95\x90";
    return s;
}

// Sets values that differ from the defaults, several at their limits: 40 characters of
// description, 32767 as the largest signed 16-bit number, 255 as the largest byte. The escaped
// quotes and backslashes have to survive both reading and dumping. The address stands before the
// directory here but after it in the record, so the order of keys is not the order of bytes. The
// final newline lets another area be appended.
const std::string full_area =
    "[[area]]\n"
    "command      = \"Tech2\"\n"
    "name         = \"Retro \\\"Rigs\\\" \xc2\xbb\"\n"  // » is 0xAF
    "description  = \"" + box(40) + "\"\n"
    "subop        = \"Wren\"\n"
    "password     = \"Sesame\"\n"
    "read         = \"S20\"\n"
    "post         = \"S30 FA\"\n"
    "max_messages = 32767\n"
    "kill         = 300\n"
    "private      = true\n"
    "net_type     = 255\n"
    "address      = \"1:2/3\"\n"
    "directory    = \"net\\\\in\\\\\"\n";

// Holds just the keys an area cannot do without; the rest comes from defaults. A description may
// be empty as long as the key is there, whereas an empty name is refused.
const std::string minimal_area =
    "[[area]]\n"
    "command     = \"GENERAL\"\n"
    "name        = \"General\"\n"
    "description = \"\"\n";

}  // namespace

// Runs corvcfg as a separate program on the fixture's board and judges it by exit code, printed
// text and the bytes left on disk. The tests therefore depend on the file formats and the wording
// of messages, not on the tool's internals.
class AreaTool : public BoardTest {
protected:
    // The arguments are taken by value because the board option is put in front of them, ahead of
    // the subcommand.
    ProcessResult cfg(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"-d", board()});
        return run_program("corvcfg", args);
    }
    std::string list(int conf) const
    {
        // The number is padded to three digits, so conference 7 gives marea007.dat. That is 12
        // characters and a terminator, which fits for the conferences 1 to 255.
        char name[16];
        std::snprintf(name, sizeof name, "marea%03d.dat", conf);
        return file("messages/") + name;
    }
    // Sources are kept outside the board's own directory. The base name matters, because compile
    // takes the conference from it: conf7.toml is written to list 7.
    std::string src(const std::string& name) const { return tmp_path() + "/src/" + name; }
};

TEST_F(AreaTool, CompileWritesTheRecordsByteForByte)
{
    // The leading comment and the blank line between the tables must leave no trace in the
    // records.
    put(src("conf7.toml"), "# two areas\n" + full_area + "\n" + minimal_area);
    ProcessResult r = cfg({"areas", "compile", src("conf7.toml")});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r.out, "marea007.dat (2 areas)")) << r.out;

    std::string bytes = slurp(list(7));
    // This has to stop the test on failure, as the lines below cut and index the bytes at fixed
    // offsets.
    ASSERT_EQ(bytes.size(), 2 * rec_size);
    std::string a = bytes.substr(0, rec_size), b = bytes.substr(rec_size);
    expect_cstr(a, 0, 10, "Tech2");
    expect_cstr(a, 11, 25, "Retro \"Rigs\" \xaf");
    expect_cstr(a, 37, 40, std::string(40, '\xcd'));
    expect_cstr(a, 78, 25, "Wren");
    expect_cstr(a, 104, 25, "Sesame");
    expect_cstr(a, 130, 40, "S20");
    expect_cstr(a, 171, 40, "S30 FA");
    EXPECT_EQ(int16_at(a, 212), 32767);
    EXPECT_EQ(int16_at(a, 214), 300);
    EXPECT_EQ(byte_at(a, 216), 0);  // REALNAMES
    EXPECT_EQ(byte_at(a, 217), 1);  // PRIV
    EXPECT_EQ(byte_at(a, 218), 255);
    expect_cstr(a, 219, 40, "net\\in\\");
    expect_cstr(a, 260, 40, "1:2/3");
    EXPECT_EQ(a.substr(301), std::string(4, '\0'));  // LASTSCAN

    // What the source leaves out takes the defaults of a new area.
    expect_cstr(b, 0, 10, "GENERAL");
    expect_cstr(b, 11, 25, "General");
    expect_cstr(b, 37, 40, "");
    expect_cstr(b, 78, 25, "SysOp");
    expect_cstr(b, 104, 25, "");
    expect_cstr(b, 130, 40, "(s1)");
    expect_cstr(b, 171, 40, "(s1)");
    // The default limits of 100 and 25 matter to other tests here: lowering max_messages to 20
    // without giving a kill value collides with this 25.
    EXPECT_EQ(int16_at(b, 212), 100);
    EXPECT_EQ(int16_at(b, 214), 25);
    EXPECT_EQ(byte_at(b, 216), 0);
    EXPECT_EQ(byte_at(b, 217), 0);
    EXPECT_EQ(byte_at(b, 218), 1);
    expect_cstr(b, 219, 40, "");
    expect_cstr(b, 260, 40, "");
    EXPECT_EQ(b.substr(301), std::string(4, '\0'));

    // A compile replaces the whole list; the conference number names the
    // file. A conference may have no areas at all.
    put(src("conf7.toml"), minimal_area);
    ASSERT_EQ(cfg({"areas", "compile", src("conf7.toml")}).code, 0);
    // The area was second in the list before and is alone now, yet its bytes are the same, so a
    // record does not depend on its position.
    EXPECT_EQ(slurp(list(7)), b);
    // Two and three digits exercise the padding of the file name, and 255 is the highest
    // conference accepted. A source without areas still creates a list of zero bytes, which is
    // different from having no list.
    for (int conf : {12, 255}) {
        std::string path = src("conf" + std::to_string(conf) + ".toml");
        put(path, "# none yet\n");
        ASSERT_EQ(cfg({"areas", "compile", path}).code, 0) << conf;
        ASSERT_TRUE(fs::exists(list(conf))) << conf;
        EXPECT_EQ(fs::file_size(list(conf)), 0u) << conf;
    }
}

TEST_F(AreaTool, DumpThenCompileGivesTheSameBytes)
{
    put(src("conf7.toml"), full_area + minimal_area);
    ASSERT_EQ(cfg({"areas", "compile", src("conf7.toml")}).code, 0);
    put(src("conf9.toml"), "");
    ASSERT_EQ(cfg({"areas", "compile", src("conf9.toml")}).code, 0);
    // Every list of the board, the shipped samples included.
    int lists = 0;
    for (int conf = 1; conf <= 255; ++conf) {
        if (!fs::exists(list(conf)))
            continue;
        SCOPED_TRACE(conf);
        // Has to be read before the compile below, which overwrites this same list.
        std::string before = slurp(list(conf));
        ProcessResult dump = cfg({"areas", "dump", std::to_string(conf)});
        ASSERT_EQ(dump.code, 0) << dump.out;
        // A note marks something in the record that the source cannot hold or compile would
        // refuse, so a list made by compile must produce none.
        EXPECT_FALSE(has(dump.out, "note:")) << dump.out;
        // The copy goes to another directory but keeps the confN.toml name, since that name
        // decides which list the compile writes.
        std::string again = tmp_path() + "/again/conf" + std::to_string(conf) + ".toml";
        put(again, dump.out);
        ProcessResult r = cfg({"areas", "compile", again});
        ASSERT_EQ(r.code, 0) << r.out << dump.out;
        EXPECT_EQ(slurp(list(conf)), before);
        ++lists;
    }
    // Guards against a loop that finds no lists and so passes without comparing anything.
    EXPECT_EQ(lists, 4);  // conferences 1 and 2 of the sample, 7 and 9
}

// Whatever bytes the node let into a record, its dump is a source the tool
// reads back: texts with control bytes come back byte for byte, and a note
// that quotes a faulty command stays a comment.
TEST_F(AreaTool, DumpOfControlBytesReadsBack)
{
    put(src("conf4.toml"), minimal_area + "[[area]]\ncommand = \"OTHER\"\nname = \"Other\"\ndescription = \"\"\n");
    ASSERT_EQ(cfg({"areas", "compile", src("conf4.toml")}).code, 0);
    std::string bytes = slurp(list(4));
    ASSERT_EQ(bytes.size(), 2 * rec_size);
    // The literal is split after \x0c because a hex escape swallows every hex digit that follows,
    // and the A would become part of it. The 11 counts the control bytes and the text between
    // them, with the escape sequence \x1b[2J as four.
    const std::string name("\x0c" "A\nB\x1b[2J\x01\x7f\xff", 11);
    // The length byte has to change along with the text: it was 7 for "General", and the new bytes
    // past the seventh would otherwise not belong to the name.
    bytes[11] = static_cast<char>(name.size());  // AREANAME's length byte
    bytes.replace(12, name.size(), name);
    put(list(4), bytes);
    ProcessResult dump = cfg({"areas", "dump", "4"});
    ASSERT_EQ(dump.code, 0) << dump.out;
    put(src("again/conf4.toml"), dump.out);
    ProcessResult r = cfg({"areas", "compile", src("again/conf4.toml")});
    ASSERT_EQ(r.code, 0) << r.out << dump.out;
    EXPECT_EQ(slurp(list(4)), bytes);

    // A command holding control bytes: the dump parses, and compile names the
    // faulty command rather than failing on the file.
    bytes.replace(rec_size, 6, std::string("\x05" "A\n\x1b" "BC", 6));
    // The six bytes replaced were a length of 5 and "OTHER"; the new ones are a length of 5 and
    // five characters, so the record keeps its size and no old letter is left behind.
    put(list(4), bytes);
    dump = cfg({"areas", "dump", "4"});
    ASSERT_EQ(dump.code, 0) << dump.out;
    put(src("again/conf4.toml"), dump.out);
    r = cfg({"areas", "compile", src("again/conf4.toml")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.out, "is not 1 to 8 letters or digits")) << r.out << dump.out;
}

TEST_F(AreaTool, DumpNotesWhatTheNodeLetThroughAndRefusesWhatIsNoList)
{
    // The node's editor keeps an access command as typed, lets kill outgrow a
    // lowered max_messages, and carries fields the source does not hold.
    put(src("conf4.toml"), minimal_area + "[[area]]\ncommand = \"OTHER\"\nname = \"Other\"\ndescription = \"\"\n");
    ASSERT_EQ(cfg({"areas", "compile", src("conf4.toml")}).code, 0);
    std::string bytes = slurp(list(4));
    ASSERT_EQ(bytes.size(), 2 * rec_size);
    // The explicit 11 is needed because the literal contains zero bytes. They overwrite the tail
    // of "GENERAL": one length byte, five characters and five zeros fill the whole field.
    bytes.replace(0, 11, std::string("\x05GEN-1\0\0\0\0\0", 11));
    // Changing the low byte alone is enough, since the default of 100 has a high byte of zero.
    bytes[212] = 20;  // MAXMSGS 20 < NUMTODEL 25
    bytes[216] = 1;   // REALNAMES
    // The lowest of four bytes; the other three are already zero, so the value reads as 7.
    bytes[301] = 7;   // LASTSCAN
    bytes.replace(rec_size, 11, std::string("\x05gen-1\0\0\0\0\0", 11));  // the same command, other case
    put(list(4), bytes);
    ProcessResult dump = cfg({"areas", "dump", "4"});
    ASSERT_EQ(dump.code, 0) << dump.out;
    for (const char* note : {"# note: command 'GEN-1' is not 1 to 8 letters or digits",
                             "# note: kill is 25; it is 1 to max_messages (20)",
                             "# note: this area has REALNAMES set", "# note: this area has LASTSCAN 7",
                             "# note: command 'gen-1' is area 1's already"})
        EXPECT_TRUE(has(dump.out, note)) << note << "\n" << dump.out;
    // The notes begin with "#" and are comments to the parser, so what makes this compile fail is
    // the commands themselves. The list must then be left exactly as it was.
    put(src("again/conf4.toml"), dump.out);
    ProcessResult r = cfg({"areas", "compile", src("again/conf4.toml")});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_EQ(slurp(list(4)), bytes);

    // One byte more than a single record, 306 in all, so the size does not divide evenly by 305.
    put(list(5), std::string(rec_size + 1, '\0'));
    struct Case {
        const char* arg;
        const char* says;
    } cases[] = {
        {"5", "marea005.dat is 306 bytes, not a whole number of areas"},
        {"6", "no area list for conference 6"},
        {"0", "'0' is not a conference"},
        {"256", "'256' is not a conference"},
        {"x", "'x' is not a conference"},
        {"-1", "'-1' is not a conference"},
    };
    for (const auto& c : cases) {
        r = cfg({"areas", "dump", c.arg});
        EXPECT_EQ(r.code, 1) << c.arg;
        EXPECT_TRUE(has(r.out, c.says)) << r.out;
        // A refused dump must not print part of a source either, since its output is meant to be
        // saved and compiled.
        EXPECT_FALSE(has(r.out, "[[area]]")) << r.out;
    }
}

TEST_F(AreaTool, BadSourcesAreRefusedAndNothingIsWritten)
{
    // Taken once and compared after the last case, so a write by any of the runs in between shows
    // up at the end.
    auto before = snapshot(file("messages"));

    // The first area takes lines 1-4; a case's own text starts on line 5.
    auto area = [](const std::string& cmd, const std::string& name, const std::string& more = "") {
        return "[[area]]\ncommand = \"" + cmd + "\"\nname = \"" + name + "\"\ndescription = \"d\"\n" + more;
    };
    const std::string first = area("ONE", "First");
    std::string many;
    for (int i = 1; i <= 256; ++i)
        many += area("A" + std::to_string(i), "Area " + std::to_string(i));
    // The name is the stem of the source file, as some cases are about the file name and not the
    // text. A message points at the line of the faulty key, or at the table header when a key is
    // missing. If the clash is with a default, it points at the key that was given: max_messages,
    // for the default kill of 25.
    struct Case {
        std::string name, text, says;
    } cases[] = {
        {"conf1", first + area("TWO", "Second", "colour = \"red\"\n"),
         "conf1.toml:9: unknown key 'colour' in [[area]]"},
        {"conf1", first + "[[area]]\ncommand = \"TWO\"\ndescription = \"d\"\n",
         "conf1.toml:5: missing name in [[area]]"},
        {"conf1", first + area("TWO", "Second", "max_messages = \"100\"\n"),
         "conf1.toml:9: max_messages must be a whole number"},
        {"conf1", first + area("TWO", "Second", "max_messages = 100.0\n"),
         "conf1.toml:9: max_messages must be a whole number"},
        {"conf1", first + area("TWO", "Second", "private = 1\n"), "conf1.toml:9: private must be true or false"},
        {"conf1", first + "[[area]]\ncommand = \"TWO\"\nname = 2\ndescription = \"d\"\n",
         "conf1.toml:7: name must be a quoted text"},
        {"conf1", first + area("TWO", std::string(26, 'n')),
         "conf1.toml:7: name is 26 characters long; it holds at most 25"},
        {"conf1", first + "[[area]]\ncommand = \"TWO\"\nname = \"Second\"\ndescription = \"" + box(41) + "\"\n",
         "conf1.toml:8: description is 41 characters long; it holds at most 40"},
        {"conf1", first + area("TWO", "Second", "read = \"" + std::string(41, 's') + "\"\n"),
         "conf1.toml:9: read is 41 characters long; it holds at most 40"},
        {"conf1", first + area("TWO", "Snow \xe2\x98\x83"),
         "conf1.toml:7: name: a character has no place in code page 437"},
        {"conf1", first + area("GEN-1", "Second"), "conf1.toml:6: command 'GEN-1' is not 1 to 8 letters or digits"},
        {"conf1", first + area("", "Second"), "conf1.toml:6: command '' is not 1 to 8 letters or digits"},
        {"conf1", first + area("ABCDEFGHI", "Second"),
         "conf1.toml:6: command is 9 characters long; it holds at most 8"},
        {"conf1", first + area("one", "Second"), "conf1.toml:6: command 'one' is area 1's already"},
        {"conf1", first + area("TWO", "First."),
         "conf1.toml:7: name 'First.' gives the message files the name 'First'"},
        {"conf1", first + area("TWO", ""), "conf1.toml:7: name is empty"},
        {"conf1", first + area("TWO", "Second", "max_messages = 9\n"),
         "conf1.toml:9: max_messages is 9; it is 10 to 32767"},
        {"conf1", first + area("TWO", "Second", "max_messages = 32768\n"),
         "conf1.toml:9: max_messages is 32768; it is 10 to 32767"},
        {"conf1", first + area("TWO", "Second", "kill = 0\n"), "conf1.toml:9: kill is 0; it is 1 to 32767"},
        {"conf1", first + area("TWO", "Second", "max_messages = 50\nkill = 51\n"),
         "conf1.toml:10: kill is 51; it is 1 to max_messages (50)"},
        {"conf1", first + area("TWO", "Second", "max_messages = 20\n"),  // against the default kill of 25
         "conf1.toml:9: kill is 25; it is 1 to max_messages (20)"},
        {"conf1", first + area("TWO", "Second", "net_type = 256\n"), "conf1.toml:9: net_type is 256; it is 0 to 255"},
        {"conf1", first + area("TWO", "Second", "net_type = -1\n"), "conf1.toml:9: net_type is -1; it is 0 to 255"},
        {"conf1", "[area]\ncommand = \"ONE\"\n", "conf1.toml:1: each area is a table of its own"},
        {"conf1", "title = \"mine\"\n" + first, "conf1.toml:1: unknown key 'title'"},
        {"conf1", first + "[[area]]\ncommand = \"TWO\n", "conf1.toml:6:"},
        {"conf3", area("TECH", "Tech Talk."),  // the sample's area 3 of conference 1
         "conf3.toml:3: name 'Tech Talk.' gives the message files the name 'TechTalk' of area 3 of conference 1"},
        {"conf1", many, "conf1.toml:1021: this is area 256; a conference holds at most 255 areas"},
        {"conf0", first, "conf0.toml: an area source is named after its conference"},
        {"conf256", first, "conf256.toml: an area source is named after its conference"},
        {"conf01", first, "conf01.toml: an area source is named after its conference"},
        {"Conf1", first, "Conf1.toml: an area source is named after its conference"},
        {"areas", first, "areas.toml: an area source is named after its conference"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        std::string path = src(c.name + ".toml");
        put(path, c.text);
        ProcessResult r = cfg({"areas", "compile", path});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(has(r.out, c.says)) << r.out;
        EXPECT_TRUE(has(r.out, "nothing was written")) << r.out;
        // Removed so that a faulty source is not left lying beside the next case's.
        fs::remove(path);
    }
    // One bad file keeps the good ones given with it from being written too.
    put(src("conf3.toml"), first);
    put(src("conf4.toml"), first + area("TWO", "Second", "kill = 0\n"));
    // The good file comes first on purpose: a tool that wrote each list as soon as it was read
    // would have stored conference 3 before reaching the fault in conference 4.
    ProcessResult r = cfg({"areas", "compile", src("conf3.toml"), src("conf4.toml")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.out, "conf4.toml:9: kill is 0")) << r.out;

    EXPECT_EQ(snapshot(file("messages")), before);
}

TEST_F(AreaTool, InitInstallsTheSampleAreas)
{
    struct Expect {
        int conf;
        std::size_t areas;
    } lists[] = {{1, 4}, {2, 2}};
    for (const auto& l : lists) {
        std::string bytes = slurp(list(l.conf));
        EXPECT_EQ(bytes.size(), l.areas * rec_size) << l.conf;
    }
    // The announcements are read by every caller but written by the SysOp;
    // one area is the SysOp's alone.
    std::string conf1 = slurp(list(1));
    ASSERT_EQ(conf1.size(), 4 * rec_size);
    std::map<std::string, std::pair<std::string, std::string>> access;
    for (std::size_t i = 0; i < 4; ++i) {
        std::string rec = conf1.substr(i * rec_size, rec_size);
        // Texts start one byte after their length byte: the name's length is at 11, the read
        // condition's at 130 and the post condition's at 171. Cutting by length leaves out the
        // unused rest of each field.
        access[rec.substr(12, byte_at(rec, 11))] = {rec.substr(131, byte_at(rec, 130)),
                                                    rec.substr(172, byte_at(rec, 171))};
    }
    // Looking up an area that is not there yields a pair of empty texts, so a renamed sample area
    // fails the comparison instead of breaking the test.
    EXPECT_EQ(access["Announcements"], std::make_pair(std::string("S10"), std::string("S500")));
    EXPECT_EQ(access["SysOp Only"], std::make_pair(std::string("S500"), std::string("S500")));
    EXPECT_EQ(access["General Chatter"], std::make_pair(std::string("S10"), std::string("S10")));
}

TEST_F(AreaTool, BoardInstallKeepsTheBoardsOwnListsUnlessAsked)
{
    // A source tree of the test's own, handed over with --source. Conference 1 already has a list
    // on the board and conference 3 has none, so one install shows both the keeping and the
    // adding.
    std::string source = tmp_path() + "/source";
    put(source + "/areas/conf1.toml", minimal_area);
    put(source + "/areas/conf3.toml", full_area);
    put(source + "/areas/notes.toml", "not an area source, and not taken for one");
    std::string live = slurp(list(1));
    ASSERT_EQ(live.size(), 4 * rec_size);

    ProcessResult r = cfg({"--source", source, "board", "install"});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r.out, "1 area list")) << r.out;
    EXPECT_TRUE(has(r.out, "Kept " + list(1))) << r.out;
    EXPECT_EQ(slurp(list(1)), live);
    EXPECT_EQ(slurp(list(3)).size(), rec_size);

    // A source that does not compile stops the install, with or without --areas.
    put(source + "/areas/conf2.toml", "[[area]]\ncommand = \"X\"\nname = \"X\"\n");
    auto before = snapshot(file("messages"));
    // Conference 2 has a list on the board that would be kept without --areas, yet its source is
    // checked all the same and its fault stops the whole install.
    for (bool replace : {false, true}) {
        std::vector<std::string> args = {"--source", source, "board", "install"};
        if (replace)
            args.push_back("--areas");
        r = cfg(args);
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_TRUE(has(r.out, "conf2.toml:1: missing description in [[area]]")) << r.out;
        EXPECT_EQ(snapshot(file("messages")), before);
    }
    fs::remove(source + "/areas/conf2.toml");

    r = cfg({"--source", source, "board", "install", "--areas"});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_FALSE(has(r.out, "Kept")) << r.out;
    // The sources for conferences 1 and 3 are both written now, the first replacing the four
    // sample areas with a single one.
    EXPECT_TRUE(has(r.out, "2 area lists")) << r.out;
    EXPECT_EQ(slurp(list(1)).size(), rec_size);
    // The first byte is the length of "GENERAL", 7, followed by its letters.
    EXPECT_EQ(slurp(list(1)).substr(0, 8), std::string("\x07GENERAL"));

    // init takes the same sources, and a faulty one makes no board.
    ProcessResult strings = cfg({"strings", "dump"});
    ASSERT_EQ(strings.code, 0);
    // The strings source is made from the board's own, so that the area sources are what init
    // stumbles over.
    put(source + "/strings/english.toml", strings.out);
    put(source + "/areas/conf2.toml", "[[area]]\ncommand = \"G2\"\nname = \"General\"\ndescription = \"\"\n");
    std::string other = tmp_path() + "/b2";
    r = run_program("corvcfg", {"--source", source, "init", other});
    EXPECT_EQ(r.code, 1);
    // Names must differ between conferences too, because the lists share one directory for their
    // message files and both areas would use the same ones.
    EXPECT_TRUE(has(r.out, "conf2.toml:3: name 'General' gives the message files the name 'General' of area 1 of "
                           "conference 1 (" + source + "/areas/conf1.toml:3)")) << r.out;
    // The board's main file must not exist, so a failed init cannot be mistaken for a usable
    // board.
    EXPECT_FALSE(fs::exists(other + "/config.dat"));
}

// The sample board's areas carry their first messages; installing the
// sources again leaves an area with messages as it is, and a faulty message
// source stops the install before anything is written.
TEST_F(AreaTool, WelcomeMessagesGoIntoAreasWithoutMessages)
{
    // Reads back an area's messages from its two files and returns the titles in order, checking
    // along the way what holds for every welcome message. The header and text files run in
    // parallel, one record each per message, so their counts must agree.
    auto titles = [&](const std::string& base) {
        std::vector<std::string> out;
        const std::string hdr = slurp(file("messages/" + base + ".HDR"));
        const std::string txt = slurp(file("messages/" + base + ".001"));
        EXPECT_EQ(hdr.size() / sizeof(MSGHDR), txt.size() / sizeof(MSGTXT));
        for (std::size_t i = 0; i < hdr.size() / sizeof(MSGHDR); ++i) {
            MSGHDR h;
            // Copied out because the bytes of a string are not a MSGHDR object and need not be
            // aligned for one.
            std::memcpy(&h, hdr.data() + i * sizeof h, sizeof h);
            // IDs count from 0 and equal the record's position in the file. The unary plus hands
            // the macro a plain value rather than the field itself.
            EXPECT_EQ(+h.ID, static_cast<std::int32_t>(i));
            EXPECT_FALSE(h.DELETED);
            EXPECT_EQ(h.FROM.str(), "SysOp");
            EXPECT_NE(+h.WHEN, 0);
            out.push_back(h.TITLE.str());
        }
        return out;
    };
    // The base names fit the first ten characters of the area name with spaces dropped: "General
    // Chatter" is cut to "General Ch" and becomes "GeneralCh".
    EXPECT_EQ(titles("GeneralCh"), (std::vector<std::string>{"Say hello", "House rules"}));
    EXPECT_EQ(titles("Announceme"), (std::vector<std::string>{"The roost is open"}));
    EXPECT_EQ(titles("TechTalk"), (std::vector<std::string>{"Terminals that work"}));
    EXPECT_FALSE(fs::exists(file("messages/SysOpOnly.HDR"))) << "an area without welcome stays empty";

    // A message of the area's own, then the sources again: nothing added.
    std::string hdr = slurp(file("messages/GeneralCh.HDR"));
    // A zeroed record is enough to change the file's size and content. The text file gets one as
    // well, to keep the pair in step.
    hdr += std::string(sizeof(MSGHDR), '\0');
    put(file("messages/GeneralCh.HDR"), hdr);
    put(file("messages/GeneralCh.001"), slurp(file("messages/GeneralCh.001")) + std::string(sizeof(MSGTXT), '\0'));
    ASSERT_EQ(cfg({"board", "install"}).code, 0);
    EXPECT_EQ(slurp(file("messages/GeneralCh.HDR")), hdr);

    std::string source = tmp_path() + "/source";
    put(source + "/areas/conf1.toml", minimal_area);
    const std::string good = "[[message]]\nconference = 1\narea = \"General\"\nfrom = \"SysOp\"\nto = \"All\"\n"
                             "title = \"Hi\"\n";
    struct Case {
        std::string text, fault;
    };
    const Case cases[] = {
        {good + "text = \"" + std::string(81, 'x') + "\"\n", "welcome.toml:1: text: a line holds at most 80"},
        {"[[message]]\nconference = 1\narea = \"Nowhere\"\nfrom = \"A\"\nto = \"B\"\ntitle = \"C\"\ntext = \"\"\n",
         "welcome.toml:1: conference 1 has no area named 'Nowhere'"},
        {"[[message]]\nconference = 1\narea = \"General\"\nfrom = \"A\"\nto = \"B\"\ntext = \"x\"\n",
         "welcome.toml:1: title is missing or not a quoted text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        put(source + "/messages/welcome.toml", c.text);
        auto before = snapshot(file("messages"));
        // The area source is good and --areas asks for it to replace list 1, so an unchanged
        // directory shows that the messages are checked before the lists are written.
        ProcessResult r = cfg({"--source", source, "board", "install", "--areas"});
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_TRUE(has(r.out, c.fault)) << r.out;
        EXPECT_EQ(snapshot(file("messages")), before);
    }
    // The doubled backslashes leave \n for the TOML parser to turn into line ends. The text then
    // has two lines and trailing blank ones, which are not counted: NUMLINES is 2.
    put(source + "/messages/welcome.toml", good + "text = \"one line\\nand another\\n\\n\"\n");
    ASSERT_EQ(cfg({"--source", source, "board", "install", "--areas"}).code, 0);
    const std::string txt = slurp(file("messages/General.001"));
    ASSERT_EQ(txt.size(), sizeof(MSGTXT));
    MSGTXT t;
    std::memcpy(&t, txt.data(), sizeof t);
    EXPECT_EQ(+t.NUMLINES, 2);
    // Lines are indexed from 0, so this is the second one.
    EXPECT_EQ(t.TEXT[1].str(), "and another");
}
