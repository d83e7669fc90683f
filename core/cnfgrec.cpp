/*
 * Builds, loads and saves the board's configuration record, which the program reaches through the
 * one global pointer CNF. A record gets there either from defaults built for a directory or from a
 * file, and both ways free the record that was there before. Saving through WRITECONFIG ends CNF's
 * life, so one of the two must run again before CNF is used. The functions taking a path and a
 * record leave CNF alone and serve callers that keep their own record.
 */
#include "core/cnfgrec.h"

#include <unistd.h>

#include <climits>
#include <cstring>

#include "core/recfile.h"
#include "core/records.h"

CONFIGREC* CNF = nullptr;

void SETUPCONFIG()
{
    // getcwd gives null when it fails, for example when the path does not fit; the defaults are
    // then built from the root directory.
    char buf[PATH_MAX];
    const char* cwd = getcwd(buf, sizeof buf);
    setup_config_in(cwd ? cwd : "/");
}

void setup_config_in(const std::string& dir)
{
    // Pointers and references into the old record dangle from here on.
    delete CNF;
    // The braces value-initialise the record, so plain numbers not set below, padding bytes
    // included, start at zero.
    CNF = new CONFIGREC{};
    CONFIGREC& c = *CNF;

    std::string sys = dir;
    // The empty test must come first, since back() on an empty string is undefined. "/bbs" becomes
    // "/bbs/", and an empty dir becomes "/".
    if (sys.empty() || sys.back() != '/')
        sys += '/';
    c.SYSDIR = sys;  // cut to 40
    // Read back from the record and not from sys, so the directories below start from the same
    // text as the stored SYSDIR even when it was cut.
    const std::string base(c.SYSDIR.view());
    c.MSGDIR = base + "messages/";
    c.UPLOADDIR = base + "uploads/";
    c.SYSLOGDIR = base + "logs/";
    c.SWAPDIR = base + "swap/";
    c.MENUDIR = base + "menus/";
    c.DOORDIR = base + "doors/";
    c.WORKDIR = base + "work/";
    c.NETDIR = base + "includes/";
    c.DSZLOG = "dszxfer.log";
    c.DATADIR = base + "data/";
    c.FILEMAILDIR = base + "filemail/";
    c.MENUDATADIR = base + "menudata/";

    c.USEAUTOLOGIN = true;
    c.USEDIRECTVIDEO = true;
    c.USEEXTMNU = true;
    c.USETHEWALL = true;
    c.USESTATLINE = true;
    c.PWSTRING = "Corvantis";
    c.SYSOPPW = "Quill";
    c.SYSTEM1PW = "Tulip7Gem";
    c.LOCKOUTBAUDPASS = "Bolted#";
    c.CHATPW = "Rook";
    c.MODEMPORT = 2;
    c.MODEMINITSTR = "ATZ|~~ATV1E1H0M0N1L1S0=1S1=1|";
    c.MODEMHANGUPSTR = "+++~~~ATH0|";
    c.MODEMDIALSTR = "ATDT";
    c.MODEMDIALSUFF = "|";
    c.DEFBAUDRATE = 19200;
    c.MINBAUDRATE = 2400;
    c.LEECHLISTUD = 25;
    c.LEECHLISTK = 10;
    c.USETIMEBANK = true;
    c.MAXTIMEBANK = 60;
    c.TIMEBANKLVL = 30;
    c.PRIVLVL = 50;
    c.PRIVBEGIN = "10:00 am";
    c.PRIVEND = "10:00 am";
    c.SYSOPIN = "6:00 pm";
    c.SYSOPOUT = "11:00 pm";
    c.TIMEOUTTIME = 3;
    c.NODENUMBER = 1;
    c.MATRIXTYPE = 1;
    static const char* const matrix_desc[8] = {
        "Enter Main System",   "Enter Second System", "Enter Third System",    "Apply as a NewUser",
        "Check For Access",    "Log-Off",             "Send E-Mail To SysOp", "Request Chat",
    };
    for (int i = 0; i < 8; ++i) {
        // The command keys count from one: index 0 gets "1", index 7 gets "8".
        c.MATRIXCMD[i] = std::to_string(i + 1);
        c.MATRIXDESC[i] = matrix_desc[i];
    }
    c.SYSNORMALCOLOR = 3;
    c.SYSTOPCOLOR = 11;
    c.SYSOUTLOCKCOLOR = 9;
    c.SYSLINECOLOR = 13;
    c.SYSSTATBARCOLOR = 2;
    c.DEFSTAT = 15;
    c.DEFINPUT = 3;
    c.DEFPROMPT = 11;
    c.DEFREG = 7;
    c.DEFBOX = 8;
    c.DEFINSIDE = 11;
    c.DEFCMD = 9;
    c.DEFMISC = 8;
    c.HANGUPONNEW = true;
    c.USEANSIDETECT = true;
    c.NUMGOODBYES = 1;
    c.NUMPRELOGINS = 1;
    c.NUMWELCOMES = 1;
    c.ALLOWCHAT = true;
    c.ALLOWFEEDBACK = true;
    c.STARTUPMENU = "startup";
    c.USENUV = true;
    c.AUTOKILLNUV = true;
    c.NUVLVL = 50;
    c.NUVYES = 5;
    c.NUVNO = 10;
    c.DEFNUVLVL = 25;
    c.DEFNUVXLVL = 25;
    c.DEFNUVFPTS = 5;
    c.DEFNUVACSFLAGS = "A";
    c.DEFNOTE = "Validated User";
    c.DEFLVL = 25;
    c.DEFXLVL = 25;
    c.DEFFPTS = 5;
    c.EXEMPTPCR = 50;
    c.MINPCR = 25;
    c.MINUDK = 25;
    c.MINUDR = 25;
    c.DEFACSFLAGS = "A";
    c.NUMINFOFORMS = 1;
    c.INFO[0] = "New User Application";
    for (int i = 1; i < 5; ++i)
        c.INFO[i] = "Unused";
    c.FORCEINFO[0] = true;
    // By the rules in the header, level 25 counts as validated (25 >= 1) but not as SysOp (25 <
    // 500).
    c.SYSOPLVL = 500;
    c.SECCALLLVL = 1;
    c.LISTUSERSLVL = 25;
    c.LISTLASTUSRSLVL = 25;
    for (int i = 0; i < 100; ++i)
        c.USERTIME[i] = 60;
    c.FILESOPEN = "3:00 am";
    c.FILESCLOSED = "3:00 am";
    c.USECOMMENT = true;
    c.ADDCMTTOZIP = true;
    c.MINKBFREE = 500;
    c.LOGSIZE = 10;
    c.UPLOADMULTIPLE = 1;
    c.PERCENTBACK = 50;
    c.POSTLVL = 20;
    c.ANONYMOUSLVL = 25;
    c.USENEWSCANPROMPT = true;
    c.CONFIGVERSIONCODE = 1;
}

bool read_config_file(const std::string& path, CONFIGREC& rec)
{
    RecordFile<CONFIGREC> f(path, OpenMode::Read);
    return f.is_open() && f.read(rec);
}

// The record holds the SysOp's passwords: the file is its owner's alone.
bool write_config_file(const std::string& path, const CONFIGREC& rec)
{
    // The packed struct is the file layout itself, so its 2588 bytes go out as they lie in memory.
    return write_file_replacing(path, &rec, sizeof rec, Perms::OwnerOnly);
}

bool read_strings_file(const std::string& path, STRINGREC& rec, long language)
{
    RecordFile<STRINGREC> f(path, OpenMode::Read);
    // Languages count from one and records from zero: language 3 reads record 2. Zero and negative
    // numbers are refused before they could become a negative index.
    return f.is_open() && language >= 1 && f.read_at(language - 1, rec);
}

bool READCONFIG(const std::string& filename)
{
    // Read into a separate record first, so a failed read costs only this one and CNF stays
    // usable.
    auto* rec = new CONFIGREC{};
    if (!read_config_file(filename, *rec)) {
        delete rec;
        return false;
    }
    delete CNF;
    CNF = rec;
    return true;
}

bool WRITECONFIG(const std::string& filename)
{
    // The null test short-circuits, so calling this without a record returns false and writes
    // nothing.
    bool ok = CNF != nullptr && write_config_file(filename, *CNF);
    delete CNF;
    CNF = nullptr;
    return ok;
}
