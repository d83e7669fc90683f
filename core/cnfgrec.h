// The board's configuration record, the only record of config.dat.
//
// Unlike the other records this one is laid out with 2-byte alignment: a field
// wider than a byte starts at an even offset. We keep the struct packed and
// spell each padding byte out as a PADnnn field named after its offset, so the
// layout can be read straight off this file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/cstr.h"

#pragma pack(push, 1)
struct CONFIGREC {
    std::uint8_t CONFIGVERSIONCODE;  // format version, 1
    std::uint8_t PAD1;
    CStr<80> FULLSYSNAME;            // board name
    std::uint8_t PAD83;
    CStr<80> RESERVED;
    std::uint8_t PAD165;
    CStr<80> SYSOPNAME;              // the SysOp's handle
    BoolByte USEAUTOLOGIN;
    BoolByte WFC50;
    BoolByte PRIVATEBBS;
    BoolByte USEDIRECTVIDEO;
    BoolByte USESNOWCHECK;
    BoolByte USEEXTMNU;
    BoolByte USELOGINBELL;
    BoolByte USEBULLETINS;
    BoolByte USETHEWALL;
    BoolByte USEFAMOUSDAY;
    BoolByte USEEMS;
    BoolByte MAXIMUMDOSSHELL;
    BoolByte USEPRINTERLOG;
    BoolByte USESTATLINE;
    std::uint8_t PAD261;
    std::int16_t SCREENSAVEMIN;
    CStr<40> SYSDIR;                 // every directory ends with "/"
    std::uint8_t PAD305;
    CStr<40> MSGDIR;
    std::uint8_t PAD347;
    CStr<40> UPLOADDIR;
    std::uint8_t PAD389;
    CStr<40> SYSLOGDIR;
    std::uint8_t PAD431;
    CStr<40> SWAPDIR;
    std::uint8_t PAD473;
    CStr<40> MENUDIR;                // display screens
    std::uint8_t PAD515;
    CStr<40> DOORDIR;
    std::uint8_t PAD557;
    CStr<40> WORKDIR;
    std::uint8_t PAD599;
    CStr<40> NETDIR;                 // included display pieces
    std::uint8_t PAD641;
    CStr<40> DSZLOG;
    std::uint8_t PAD683;
    CStr<40> DATADIR;
    std::uint8_t PAD725;
    CStr<40> FILEMAILDIR;
    std::uint8_t PAD767;
    CStr<40> MENUDATADIR;            // menu and lightbar files
    std::uint8_t PAD809;
    CStr<40> PWSTRING;               // echoed in turn for password characters
    std::uint8_t PAD851;
    CStr<40> SYSOPPW;
    std::uint8_t PAD893;
    CStr<40> SYSTEM1PW;
    std::uint8_t PAD935;
    CStr<40> SYSTEM2PW;
    std::uint8_t PAD977;
    CStr<40> SYSTEM3PW;
    std::uint8_t PAD1019;
    CStr<40> NEWUSERPW;
    std::uint8_t PAD1061;
    CStr<40> LOCKOUTBAUDPASS;
    std::uint8_t PAD1103;
    CStr<40> CHATPW;
    std::uint8_t MODEMPORT;
    CStr<40> MODEMINITSTR;
    std::uint8_t PAD1187;
    CStr<40> MODEMHANGUPSTR;
    std::uint8_t PAD1229;
    CStr<40> MODEMDIALSTR;
    std::uint8_t PAD1271;
    CStr<40> MODEMDIALSUFF;
    std::uint8_t PAD1313;
    std::uint16_t DEFBAUDRATE;
    std::uint16_t MINBAUDRATE;
    std::uint8_t MODEMMETHOD;
    BoolByte USELEECHWEEK;
    std::int16_t LEECHLISTUD;
    std::int16_t LEECHLISTK;
    BoolByte USETIMEBANK;
    std::uint8_t PAD1325;
    std::int16_t MAXTIMEBANK;
    std::int16_t TIMEBANKLVL;
    std::int16_t PRIVLVL;
    CStr<10> PRIVBEGIN;
    std::uint8_t PAD1343;
    CStr<10> PRIVEND;
    BoolByte REMOTEDOORS;
    CStr<10> EVENTTIME;
    std::uint8_t PAD1367;
    CStr<12> EVENTBATCHFILE;
    std::uint8_t PAD1381;
    CStr<10> SYSOPIN;
    std::uint8_t PAD1393;
    CStr<10> SYSOPOUT;
    std::uint8_t TIMEOUTTIME;
    BoolByte MULTINODE;
    std::uint8_t NODENUMBER;         // the node this working directory runs
    std::uint8_t MATRIXTYPE;
    std::uint8_t PAD1409;
    CStr<10> MATRIXCMD[8];
    CStr<25> MATRIXDESC[8];
    std::uint8_t SYSNORMALCOLOR;
    std::uint8_t SYSTOPCOLOR;
    std::uint8_t SYSOUTLOCKCOLOR;
    std::uint8_t SYSLINECOLOR;
    std::uint8_t SYSSTATBARCOLOR;
    std::uint8_t DEFSTAT;
    std::uint8_t DEFINPUT;
    std::uint8_t DEFPROMPT;
    std::uint8_t DEFREG;
    std::uint8_t DEFBOX;
    std::uint8_t DEFINSIDE;
    std::uint8_t DEFCMD;
    std::uint8_t DEFMISC;
    BoolByte HANGUPONNEW;
    BoolByte USERIPDETECT;
    BoolByte USEANSIDETECT;
    std::uint8_t NUMGOODBYES;
    std::uint8_t NUMPRELOGINS;
    std::uint8_t NUMWELCOMES;
    BoolByte ALLOWCHAT;
    BoolByte ALLOWFEEDBACK;
    std::uint8_t PAD1727;
    CStr<8> STARTUPMENU;
    BoolByte USENUV;
    BoolByte AUTOKILLNUV;
    std::uint8_t PAD1739;
    std::int16_t NUVLVL;
    std::int16_t NUVYES;
    std::int16_t NUVNO;
    std::int16_t DEFNUVLVL;
    std::int16_t DEFNUVXLVL;
    std::int16_t DEFNUVFPTS;
    CStr<40> DEFNUVACSFLAGS;
    std::uint8_t PAD1793;
    CStr<40> DEFNOTE;
    std::uint8_t PAD1835;
    std::int16_t DEFLVL;
    std::int16_t DEFXLVL;
    std::int16_t DEFFPTS;
    std::int16_t EXEMPTPCR;
    std::int16_t MINPCR;
    std::int16_t MINUDK;
    std::int16_t MINUDR;
    CStr<40> DEFACSFLAGS;
    std::uint8_t PAD1891;
    std::int16_t NUMINFOFORMS;
    CStr<80> INFO[5];
    std::uint8_t PAD2299;
    BoolByte FORCEINFO[5];
    std::uint8_t PAD2305;
    std::int16_t SYSOPLVL;           // LVL >= SYSOPLVL counts as SysOp
    std::int16_t SECCALLLVL;         // LVL >= SECCALLLVL counts as validated
    std::int16_t SECCALLFILELVL;
    std::int16_t SECCALLPTS;
    std::int16_t LISTUSERSLVL;
    std::int16_t LISTLASTUSRSLVL;
    std::int16_t USERTIME[100];
    CStr<10> FILESOPEN;
    std::uint8_t PAD2529;
    CStr<10> FILESCLOSED;
    BoolByte USECOMMENT;
    BoolByte ADDCMTTOZIP;
    std::uint8_t PAD2543;
    CStr<25> INCFILE;
    std::int16_t MINKBFREE;
    std::int16_t LOGSIZE;
    std::int16_t UPLOADMULTIPLE;
    std::int16_t PERCENTBACK;
    std::int16_t AUTOPTS;
    BoolByte USEPTSCOMP;
    std::uint8_t PAD2581;
    std::int16_t POSTLVL;
    std::int16_t ANONYMOUSLVL;
    BoolByte USENEWSCANPROMPT;
    std::uint8_t MSGPTS;
};
#pragma pack(pop)

static_assert(sizeof(CONFIGREC) == 2588);
static_assert(offsetof(CONFIGREC, FULLSYSNAME) == 2);
static_assert(offsetof(CONFIGREC, SYSOPNAME) == 166);
static_assert(offsetof(CONFIGREC, USEAUTOLOGIN) == 247);
static_assert(offsetof(CONFIGREC, USESTATLINE) == 260);
static_assert(offsetof(CONFIGREC, SCREENSAVEMIN) == 262);
static_assert(offsetof(CONFIGREC, SYSDIR) == 264);
static_assert(offsetof(CONFIGREC, MSGDIR) == 306);
static_assert(offsetof(CONFIGREC, SYSLOGDIR) == 390);
static_assert(offsetof(CONFIGREC, MENUDIR) == 474);
static_assert(offsetof(CONFIGREC, WORKDIR) == 558);
static_assert(offsetof(CONFIGREC, NETDIR) == 600);
static_assert(offsetof(CONFIGREC, DSZLOG) == 642);
static_assert(offsetof(CONFIGREC, DATADIR) == 684);
static_assert(offsetof(CONFIGREC, MENUDATADIR) == 768);
static_assert(offsetof(CONFIGREC, PWSTRING) == 810);
static_assert(offsetof(CONFIGREC, SYSOPPW) == 852);
static_assert(offsetof(CONFIGREC, CHATPW) == 1104);
static_assert(offsetof(CONFIGREC, MODEMPORT) == 1145);
static_assert(offsetof(CONFIGREC, MODEMINITSTR) == 1146);
static_assert(offsetof(CONFIGREC, MODEMDIALSUFF) == 1272);
static_assert(offsetof(CONFIGREC, DEFBAUDRATE) == 1314);
static_assert(offsetof(CONFIGREC, USELEECHWEEK) == 1319);
static_assert(offsetof(CONFIGREC, USETIMEBANK) == 1324);
static_assert(offsetof(CONFIGREC, MAXTIMEBANK) == 1326);
static_assert(offsetof(CONFIGREC, PRIVBEGIN) == 1332);
static_assert(offsetof(CONFIGREC, PRIVEND) == 1344);
static_assert(offsetof(CONFIGREC, REMOTEDOORS) == 1355);
static_assert(offsetof(CONFIGREC, EVENTTIME) == 1356);
static_assert(offsetof(CONFIGREC, EVENTBATCHFILE) == 1368);
static_assert(offsetof(CONFIGREC, SYSOPIN) == 1382);
static_assert(offsetof(CONFIGREC, SYSOPOUT) == 1394);
static_assert(offsetof(CONFIGREC, TIMEOUTTIME) == 1405);
static_assert(offsetof(CONFIGREC, MULTINODE) == 1406);
static_assert(offsetof(CONFIGREC, NODENUMBER) == 1407);
static_assert(offsetof(CONFIGREC, MATRIXCMD) == 1410);
static_assert(offsetof(CONFIGREC, MATRIXDESC) == 1498);
static_assert(offsetof(CONFIGREC, SYSNORMALCOLOR) == 1706);
static_assert(offsetof(CONFIGREC, DEFSTAT) == 1711);
static_assert(offsetof(CONFIGREC, DEFMISC) == 1718);
static_assert(offsetof(CONFIGREC, ALLOWFEEDBACK) == 1726);
static_assert(offsetof(CONFIGREC, STARTUPMENU) == 1728);
static_assert(offsetof(CONFIGREC, USENUV) == 1737);
static_assert(offsetof(CONFIGREC, NUVLVL) == 1740);
static_assert(offsetof(CONFIGREC, DEFNUVACSFLAGS) == 1752);
static_assert(offsetof(CONFIGREC, DEFNOTE) == 1794);
static_assert(offsetof(CONFIGREC, DEFLVL) == 1836);
static_assert(offsetof(CONFIGREC, DEFACSFLAGS) == 1850);
static_assert(offsetof(CONFIGREC, NUMINFOFORMS) == 1892);
static_assert(offsetof(CONFIGREC, INFO) == 1894);
static_assert(offsetof(CONFIGREC, FORCEINFO) == 2300);
static_assert(offsetof(CONFIGREC, SYSOPLVL) == 2306);
static_assert(offsetof(CONFIGREC, SECCALLLVL) == 2308);
static_assert(offsetof(CONFIGREC, USERTIME) == 2318);
static_assert(offsetof(CONFIGREC, FILESOPEN) == 2518);
static_assert(offsetof(CONFIGREC, FILESCLOSED) == 2530);
static_assert(offsetof(CONFIGREC, USECOMMENT) == 2541);
static_assert(offsetof(CONFIGREC, INCFILE) == 2544);
static_assert(offsetof(CONFIGREC, MINKBFREE) == 2570);
static_assert(offsetof(CONFIGREC, USEPTSCOMP) == 2580);
static_assert(offsetof(CONFIGREC, POSTLVL) == 2582);
static_assert(offsetof(CONFIGREC, ANONYMOUSLVL) == 2584);
static_assert(offsetof(CONFIGREC, USENEWSCANPROMPT) == 2586);
static_assert(offsetof(CONFIGREC, MSGPTS) == 2587);

// The record of this session; null until start-up has read config.dat.
extern CONFIGREC* CNF;

// A fresh record with every default; directories are built from the
// current working directory.
void SETUPCONFIG();
// Same, from a given directory instead of the working directory (the board tool
// builds boards elsewhere). dir need not end with "/".
void setup_config_in(const std::string& dir);
// Reads the first record of the named file into a new CNF. False when the file
// cannot be opened or holds less than one record; CNF is then left as it was.
bool READCONFIG(const std::string& filename);

// The one reader of config.dat, for the node's start-up, READCONFIG and the
// board tool: the file's first record into rec. False when the file cannot
// be opened or holds less than one record; rec is then left as it was.
bool read_config_file(const std::string& path, CONFIGREC& rec);
// config.dat written whole beside the target and renamed over it.
bool write_config_file(const std::string& path, const CONFIGREC& rec);
// The one reader of strings.dat: language n (1 = the board's default) into
// rec. False when the file cannot be opened or has no whole record n; rec is
// then left as it was.
struct STRINGREC;
bool read_strings_file(const std::string& path, STRINGREC& rec, long language = 1);
// Writes CNF as the only record of the named file and releases it. The file is
// replaced whole (written beside it and renamed), so a failed write never
// leaves a half-written configuration. False on failure; CNF is released anyway.
bool WRITECONFIG(const std::string& filename);
