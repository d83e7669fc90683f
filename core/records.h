// Every fixed-layout record the board keeps on disk. These are file formats:
// other nodes, menugen and the board tool read the same bytes, so every offset
// and width is pinned by a static_assert below. Integers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cstr.h"

// Gives the board's files their byte layout. The structs are packed to one byte, so a record in
// memory is the same bytes as on disk, and RecordFile in core/recfile.h can read or write it whole
// with sizeof as the record size. Text sits in CStr<N> fields of N + 1 bytes. Several of the
// constants here size arrays inside records, so changing one changes a file format, and the
// static_asserts at the end then stop the build. Packing also puts numbers at odd addresses: copy
// such a field to a local before passing it by pointer or non-const reference.
constexpr int MAXMESSAGESIZE = 201;  // lines of one message text
constexpr int MAXEMAIL = 50;         // mail positions in a CATALOGREC (0..50)
constexpr int MAXNODES = 5;          // highest node number
// Sizes USERREC::VOTED, one byte per topic. Raising it to 16 would push XLVL from offset 254 to
// 255 and move the fields after it in existing user files.
constexpr int MAXTOPICS = 15;        // voting topics
// Sizes four parallel arrays in MENUBARREC, so one more choice adds 26 + 1 + 1 + 1 = 29 bytes to
// that record.
constexpr int MAXCHOICES = 25;       // choices of a lightbar menu
constexpr int VERHIGH = 1;
constexpr int VERLOW = 0;
constexpr int REVISION = 1;
constexpr int CPLNUM = 19;

// Stored in four bytes where a record holds one.
enum AVAILTYPE : std::int32_t { AVAILABLE = 0, BYTIME = 1, NOTAVAILABLE = 2 };
// The values are bit numbers in USERREC::CONFIG, not masks: EXPERT is tested with 1 << 4 = 16,
// TIMEL with 1 << 6 = 64. Renumbering one would change the meaning of settings already saved.
enum UCONFIGSET : std::int32_t {
    POSTPROMPTS = 0,
    MOREPROMPTS = 1,
    GRAPHICS = 2,
    FSE = 3,
    EXPERT = 4,
    INTERMEDIATE = 5,
    TIMEL = 6,
};

// Packed date-time: seconds/2 bits 0-4, minutes 5-10, hours 11-15, day 16-20,
// month 21-24, year-1980 25-31.
using PACKEDTIME = std::int32_t;

#pragma pack(push, 1)

// Takes 5 * 81 + 1 = 406 bytes. USERREC embeds it as its last field, so a change of size here
// changes the size of the user record too.
struct AUTOSIGREC {
    CStr<80> LINE[5];
    std::uint8_t LENGTH;  // lines used
};

// A deleted user keeps the slot with an empty HANDLE, so the record count includes free slots and
// a loop over users has to skip them. A slot is found at its number times 1720, which is why the
// size must never change for an existing list.
struct USERREC {
    std::uint16_t USERVERSION;    // records made by the board carry 65
    CStr<25> HANDLE;              // empty = free (deleted) slot
    CStr<25> REALNAME;
    CStr<10> AGE;                 // birth date as typed, MM/DD/YY
    char GENDER;                  // 'M' or 'F'
    // Five fields of 11 bytes each, 55 in all, which puts PHONE at 66 + 55 = 121.
    CStr<10> PASSWORD[5];         // [0] is the login password
    CStr<10> PHONE[5];
    CStr<40> CALLRATE;
    // With the year in the top bits, two packed times compare in time order as plain integers up
    // to the end of 2043. From 2044 on the year part is 64 or more, which sets the sign bit and
    // makes the value negative. Seconds are kept halved, so 31 comes back as 30.
    PACKEDTIME LASTCALL;
    std::int16_t NUMCALLS;
    std::int16_t TIMELEFT;
    std::int16_t POSTS;
    std::int16_t UPLOADS;
    std::int16_t DOWNLOADS;
    // Lies at offset 231, off the natural alignment of a double; read and assign it by value
    // rather than through a double pointer.
    double TOTALTIME;
    std::uint8_t VOTED[MAXTOPICS];
    std::int16_t XLVL;            // transfer level
    std::int16_t LVL;             // main access level
    // Twenty-five characters are just enough for the letters A to Y held once each, so a letter
    // must not be added twice.
    CStr<25> ACCESSFLAGS;         // letters A..Y held
    // One unsigned byte: a sum above 255 wraps when stored, so limit it before assigning.
    std::uint8_t FILEPTS;
    std::uint8_t REGULARCOLOR;
    std::uint8_t PROMPTCOLOR;
    std::uint8_t STATCOLOR;
    std::uint8_t INPUTCOLOR;
    std::uint8_t BOXCOLOR;
    std::uint8_t INSIDECOLOR;
    std::uint8_t CMDCOLOR;
    std::uint8_t MISCCOLOR;
    BoolByte WANTED;
    std::uint8_t SCRNLENGTH;
    BoolByte USECNET;
    // The set is stored as a four-byte mask; the named options use bits 0 to 6.
    std::uint32_t CONFIG;         // set of UCONFIGSET, bit n for value n
    BitSet256 NEWSCANCONFIG;
    BitSet256 ACCESS1;
    BitSet256 ACCESS2;
    CStr<25> USERNOTE;
    std::int32_t UPK;
    std::int32_t DOWNK;
    std::uint16_t LASTPOSTS;
    std::uint16_t LASTFILES;
    std::uint16_t LASTEMAIL;      // e-mails the user was already told about
    // Fills bytes 436 to 944. Its length is part of the format: a field added in front of it has
    // to take its bytes from here, or DEFPROTOCOL leaves offset 945.
    char PAD[509];
    std::uint8_t DEFPROTOCOL;     // 0..4
    // A plain 32-bit number, not declared as PACKEDTIME. That type is only an alias for the same
    // integer, so the compiler does not notice when the two are mixed.
    std::int32_t EXPDATE;
    std::int16_t TIMEBANK;
    std::uint16_t LASTCALLNUM;
    std::int16_t UP_DOWN_RATIO;
    std::int16_t UP_DOWN_K_RATIO;
    std::int16_t PCR;
    std::uint8_t MENUTYPE;        // 1 = hot keys
    std::int16_t TIMELIMIT;
    std::uint8_t LASTMCONF;
    std::uint8_t LASTXCONF;
    CStr<25> SYSOPNOTE;
    std::uint8_t NEWVOTEYES;
    std::uint8_t NEWVOTENO;
    std::uint8_t NEWVOTEIT[50];
    std::uint8_t MENUSET;
    // A byte of its own, separate from the bit numbered EXPERT in CONFIG; setting one does not
    // change the other.
    BoolByte EXPERT;
    CStr<25> LASTNUV[10];
    BoolByte FILELIST[8];             // listing columns shown
    std::uint8_t MSGHEADER;       // header template 0..4
    AUTOSIGREC AUTOSIG;
};

// USERNOTE, EXPDATE, PCR and TIMELIMIT have the same types as their namesakes in USERREC, so they
// can be assigned across without conversion or cutting.
struct PROFILEREC {
    CStr<25> NAME;
    std::int16_t ACLVL;
    std::int16_t XFERLVL;
    std::int16_t FPOINTS;
    CStr<25> ACFLAGS;
    CStr<25> USERNOTE;
    std::int32_t EXPDATE;
    std::int16_t UDR;
    std::int16_t UDKR;
    std::int16_t PCR;
    std::int16_t TIMELIMIT;
};

struct LASTREC {
    CStr<25> NAME;
    std::int32_t CALLNUM;
    PACKEDTIME WHEN;
    // Unsigned and 16 bits wide, like the result of speed_value in core/startup.cpp, which turns
    // 115200 into 65535.
    std::uint16_t LASTBPS;
};

struct BLACKLISTREC {
    CStr<25> BYWHO;
    CStr<25> HANDLE;
    PACKEDTIME WHEN;
    // Cannot be added to WHEN as it stands: one unit of a packed time is two seconds, not a day,
    // so WHEN must be unpacked first.
    std::int16_t HOWLONG;  // days
};

// Packed it takes 1 + 2 + 8 = 11 bytes; with natural alignment of the double it would usually take
// 16, and the three copies in STATUSREC would move the counters behind them.
struct MINUTEREC {
    BoolByte STARTED;
    std::int16_t STARTEDAT;
    double TOTAL;
};

struct STATUSREC {
    // Kept as a plain integer: an AVAILTYPE value converts on assignment, but turning it back into
    // the enum needs a cast.
    std::int32_t CHAT;  // AVAILTYPE
    CStr<80> LASTCHATREASON;
    MINUTEREC MINSIDLE;
    MINUTEREC MINSINUSE;
    MINUTEREC MINSINXFERS;
    std::int16_t NEWFEEDBACK;
    std::int16_t NEWUPLOADS;
    std::int16_t NEWCALLS;
    std::int16_t NEWPOSTS;
    std::int16_t NEWMAIL;
    std::int32_t LASTDAYUP;
    std::uint16_t TOTALCALLS;
    std::int16_t NUMDAYSUP;
    std::int16_t CALLSTODAY;
    PACKEDTIME FIRSTDAY;
};

// The 108 named language strings, in file order. One list serves the record,
// the board tool's names and its readable source.
#define CORV_STRING_FIELDS(X)                                                                    \
    X(SYS1PWPROMPT) X(SYS2PWPROMPT) X(SYS3PWPROMPT) X(CONNECTSTR) X(WRONGPW) X(NEWHANDLE)        \
    X(NEWPASSWORD) X(WALLPROMPT) X(DETECTANSI) X(GOTANSI) X(NOANSI) X(LOCKBAUDPROMPT)            \
    X(WRONGPWBAUD) X(NUPPROMPT) X(GETHANDLE) X(DUPHANDLE) X(GETPASSWORD) X(GETREALNAME)          \
    X(GETPHONE) X(USEANSI) X(ASKHOTKEYS) X(CLOSETIMEBNK) X(TIMEBANKHDR) X(BBSLISTHDR)            \
    X(FILEDELPROMPT) X(MSGDELPROMPT) X(AUTODELSTR) X(MSGAREAPROMPT) X(INVALIDMSGAREA)            \
    X(TITLEPROMPT) X(POSTTOPROMPT) X(MSGULPROMPT) X(TOALLSTR) X(ANONPROMPT) X(SYSOPWAIT)         \
    X(FILEAREAPROMPT) X(NEWFILESTR) X(SPECFILESTR) X(OFFLINESTR) X(PWFILESTR) X(NOPOINTSSTR)     \
    X(NOTIMESTR) X(NODLAREASTR) X(NOULAREASTR) X(NOFILES) X(NOAREAS) X(BADUDRSTR) X(BADUDKSTR)   \
    X(BADPCRSTR) X(PRIVFILE) X(PROTOHDR) X(ASKHANGUPDL) X(ASKHANGUPUL) X(DOHANGUPUL)             \
    X(DOHANGUPDL) X(LOGOFFPROMPT) X(MSGTONEXT) X(MSGTOSYSOP) X(BADLEVEL) X(ASKMOREPROMPTS)       \
    X(DEFUSERPROMPT) X(ENTERCHATSTR) X(EXITCHATSTR) X(SYSOPIN) X(SYSOPOUT) X(NETORIGIN1)         \
    X(NETORIGIN2) X(POSTPROMPT) X(NSCANFILESPROMPT) X(NSCANMSGPROMPT) X(NEWSCANHDRMSG)           \
    X(NEWSCANHDRFILES) X(USRNOTVALIDATED) X(SHOWSYS1PW) X(SHOWSYS2PW) X(SHOWSYS3PW)              \
    X(SYSOPINDOSSTR) X(ANONYMOUSSTR) X(MATRIXHANGUPSTR) X(MATINVALIDSTR) X(HITAKEY)              \
    X(MATRIXPROMPT) X(EMAIL_TO) X(NEWEMAIL) X(APPENDFILE) X(CERTIFIED) X(CARBONCOPY)             \
    X(EMERCHATPRMPT) X(ENTEREMERGCHAT) X(CHATREASONPRMPT) X(REENTERPWPRMPT) X(PWDONTMATCHSTR)    \
    X(QUOTESTRING) X(USERNOTFOUND) X(APPLYNOW) X(USERNUMSTR) X(SCRLEN) X(BIRTHDATE) X(EDITCMD)   \
    X(INTRHDR) X(INTRFILL) X(INTRREPLACE) X(CHKRIP) X(HAVERIP) X(SCANEMAIL) X(GENDERPROMPT)      \
    X(ASKANSI) X(MSGSYS)

// A strings file is one such record of 288 * 81 = 23328 bytes. A string is known by its position
// alone, so a new name belongs after MSGSYS, with PAD cut to 179 and NAMED_STRINGS raised to 109;
// inserting it earlier would shift the texts behind it.
struct STRINGREC {
// Turns each name of the list into one member, so the order of the list is the order in the file.
#define CORV_STRING_MEMBER(name) CStr<80> name;
    CORV_STRING_FIELDS(CORV_STRING_MEMBER)
#undef CORV_STRING_MEMBER
    CStr<80> PAD[180];

    // Field n (0-based) of the 288, named or reserved.
    CStr<80>& field(std::size_t n) { return reinterpret_cast<CStr<80>*>(this)[n]; }
    // Sees the record as an array of 81-byte strings, which fits because the members follow each
    // other without gaps: field(0) is SYS1PWPROMPT, field(107) MSGSYS, field(108) PAD[0]. The
    // index is not checked and must stay below ALL_STRINGS.
    const CStr<80>& field(std::size_t n) const { return reinterpret_cast<const CStr<80>*>(this)[n]; }
};
// Must equal the number of names in CORV_STRING_FIELDS; the offset of PAD, 8748 = 108 * 81,
// confirms it.
constexpr std::size_t NAMED_STRINGS = 108;
constexpr std::size_t ALL_STRINGS = 288;

struct MENUREC {
    CStr<25> ANSIF;     // display screen
    CStr<80> PROMPT;
    CStr<80> ACFLAG;    // access condition for entering
    CStr<25> PASSWORD;  // empty = none
};

struct COMMANDREC {
    CStr<25> KEY;
    CStr<40> DESC;
    CStr<5> COMM;
    CStr<80> FLAGSTR;
    CStr<80> PARAM1;
    CStr<80> PARAM2;
};

// CHOICE, HIGHCHR, MENUX and MENUY are indexed together: entry i of each belongs to the same
// choice. The record has room for all 25 however few are used.
struct MENUBARREC {
    CStr<40> MENUNAME;
    // Must not exceed MAXCHOICES, since it bounds the index into the arrays, though the byte
    // itself could hold up to 255.
    std::uint8_t NUMCHOICES;
    CStr<25> CHOICE[MAXCHOICES];
    std::uint8_t HIGHCHR[MAXCHOICES];
    std::uint8_t DEFCHOICE;
    std::uint8_t MENUX[MAXCHOICES];
    std::uint8_t MENUY[MAXCHOICES];
    std::uint8_t BARX;
    std::uint8_t BARY;
    CStr<25> KEYCMDS;
};

// Reading and posting have separate conditions, so a check of FLAGS says nothing about the right
// to post.
struct BOARDREC {
    CStr<10> AREACMD;
    CStr<25> AREANAME;
    CStr<40> DESCRIPTION;
    CStr<25> SUBOP;
    CStr<25> PASSWORD;
    CStr<40> FLAGS;       // read condition
    CStr<40> POSTFLAGS;   // post condition
    std::int16_t MAXMSGS;
    std::int16_t NUMTODEL;
    BoolByte REALNAMES;
    BoolByte PRIV;
    std::uint8_t NETTYPE;
    CStr<40> DIRECTORY;
    CStr<40> ADDRESS;
    std::int32_t LASTSCAN;
};

struct MSGHDR {
    std::uint8_t MSGTYPE;  // 0 area or feedback, 1 e-mail
    CStr<25> FROM;
    CStr<25> REALNAME;
    CStr<25> SENDTO;
    CStr<25> TITLE;
    CStr<25> FLAGS;
    std::int32_t FORWD;
    std::int32_t BACK;
    // A mark inside the record: a header that carries it still occupies its place and is still
    // counted by RecFile::count().
    BoolByte DELETED;
    PACKEDTIME WHEN;
    BoolByte ANON;
    std::int16_t NUMREAD;
    std::int16_t NUMREPLY;
    std::int32_t ID;
    BoolByte CERTIFIED;
    std::int16_t FILEINDEX;
    // Twelve characters hold a full 8.3 file name: 8 + 1 + 3.
    CStr<12> AFILENAME;
};

// Takes 16283 bytes however short the message is, so RecordFile::walk moves only 131072 / 16283 =
// 8 of them per read, against 76 user records.
struct MSGTXT {
    CStr<80> TEXT[MAXMESSAGESIZE];
    // Valid from 0 to MAXMESSAGESIZE; the last line used is TEXT[NUMLINES - 1], so test for 0
    // before reading it.
    std::int16_t NUMLINES;
};

struct LASTMSGREC {
    CStr<25> HANDLE;
    // Being signed and 16 bits wide, it can name no message above 32767.
    std::int16_t LASTMSG;  // -1 = none
};

struct FAREAREC {
    CStr<25> AREA;
    CStr<25> SUBOP;
    CStr<40> DESCRIPTION;
    CStr<80> PATH;
    CStr<10> PASSWORD;
    BoolByte UPLOAD;
    BoolByte DOWNLOAD;
    CStr<40> FLAGS;
    CStr<40> DOWNFLAG;
    CStr<40> UPFLAG;
    std::int16_t NUMFILES;
};

// DESC adds ten lines of 41 bytes to the single DESCRIPTION, 410 of the record's 709 bytes.
struct FFILEREC {
    CStr<25> FROM;
    PACKEDTIME WHEN;
    PACKEDTIME WHENRATED;
    CStr<12> FILENAME;
    CStr<80> PATH;
    std::int16_t POINTS;
    std::int32_t FSIZE;  // kilobytes
    CStr<40> DESCRIPTION;
    CStr<40> DESC[10];
    std::int16_t DOWNLOADED;
    CStr<25> SENDTO;
    CStr<10> PASSWORD;
    CStr<80> FLAGS;
    BoolByte NEWFILE;
    BoolByte SPECIALFILE;
    BoolByte ABORTED;
    BoolByte CRASHED;
};

struct BATCHREC {
    CStr<80> PATH;
    CStr<25> FROM;
    std::int16_t COST;
    std::int16_t MINS;
    std::int32_t SIZE;
};

struct DOORREC {
    CStr<25> NAME;
    CStr<40> FLAGS;
    std::int16_t NUMUSED;
    CStr<40> DESCRIPTION;
    CStr<40> DOORPATH;
    CStr<25> BATCHNAME;
    std::uint8_t DOORTYPE;  // 1 DORINFO1.DEF, 3 CHAIN.TXT, 6 CALLINFO.BBS
};

struct NODEREC {
    CStr<25> WHO;
    PACKEDTIME WHEN;
    CStr<80> ACTION;
    char FLAG;
};

struct BBSREC {
    CStr<80> BOARDNAME;
    CStr<25> LEFTBY;
    // Text of at most four characters: 9600 fits, 19200 does not.
    CStr<4> BAUD;
    CStr<12> PHONE;
    CStr<10> SOFTWARE;
    CStr<80> DESCRIPTION;
    CStr<12> ANSIFILE;
};

struct AUTOMSGREC {
    CStr<80> LINE[3];
    CStr<25> FROM;
};

// Declared for the shared module; the node keeps none of these in a file.
struct USERSPECSREC {
    CStr<25> NAME;
    BoolByte EXPIRED;
    std::int16_t MINLEVEL;
    std::int16_t MAXLEVEL;
    std::int16_t MINLASTON;
    std::int16_t MAXLASTON;
    // A double, while PCR in USERREC and PROFILEREC is a 16-bit integer; comparing them converts
    // the integer.
    double MINPCR;
    double MAXPCR;
};

struct CATALOGREC {
    std::int16_t NUMMAIL;
    // One entry more than MAXEMAIL because index 50 is valid too; 2 + 51 * 4 gives the record's
    // 206 bytes.
    std::int32_t MAILPOS[MAXEMAIL + 1];
};

struct VOTETOPICREC {
    CStr<80> TOPICNAME;
    std::int16_t NUMVOTED;
    std::int16_t ADDLEVEL;
    BoolByte MANDATORY;
};

struct CHOICEREC {
    CStr<80> CHOICE;
    std::int16_t NUMVOTED;
};

struct EVENTREC {
    CStr<40> DESCRIPTION;
    std::uint8_t ERRCODE;
    CStr<40> EXECCMD;
    // Time and date are text here, not PACKEDTIME, so they need converting before they can be
    // compared with a packed time.
    CStr<10> TIME;
    CStr<10> DATE;
    std::uint8_t DAY;
    BoolByte COMPLETED;
};

struct MCIREC {
    std::uint8_t F;
    std::uint8_t B;
    std::uint8_t X;
    std::uint8_t Y;
    CStr<3> CODE;
    CStr<80> PROMPT;
    CStr<80> DATA;
};

#pragma pack(pop)

// The layouts rest on this: one byte beyond the N characters, and alignment 1, which also lets
// STRINGREC::field step through the record as an array.
static_assert(sizeof(CStr<25>) == 26 && sizeof(CStr<80>) == 81 && alignof(CStr<80>) == 1);

// The size is the distance between users in the file; one byte more would misplace each record
// after the first.
static_assert(sizeof(USERREC) == 1720);
static_assert(offsetof(USERREC, HANDLE) == 2);
static_assert(offsetof(USERREC, REALNAME) == 28);
static_assert(offsetof(USERREC, AGE) == 54);
static_assert(offsetof(USERREC, GENDER) == 65);
static_assert(offsetof(USERREC, PASSWORD) == 66);
static_assert(offsetof(USERREC, PHONE) == 121);
static_assert(offsetof(USERREC, CALLRATE) == 176);
static_assert(offsetof(USERREC, LASTCALL) == 217);
static_assert(offsetof(USERREC, NUMCALLS) == 221);
static_assert(offsetof(USERREC, TOTALTIME) == 231);
static_assert(offsetof(USERREC, VOTED) == 239);
static_assert(offsetof(USERREC, XLVL) == 254);
static_assert(offsetof(USERREC, LVL) == 256);
static_assert(offsetof(USERREC, ACCESSFLAGS) == 258);
static_assert(offsetof(USERREC, FILEPTS) == 284);
static_assert(offsetof(USERREC, REGULARCOLOR) == 285);
static_assert(offsetof(USERREC, MISCCOLOR) == 292);
static_assert(offsetof(USERREC, SCRNLENGTH) == 294);
static_assert(offsetof(USERREC, CONFIG) == 296);
// BitSet256 takes 32 bytes, hence the steps 300, 332, 364 and 396 here and below.
static_assert(offsetof(USERREC, NEWSCANCONFIG) == 300);
static_assert(offsetof(USERREC, ACCESS1) == 332);
static_assert(offsetof(USERREC, ACCESS2) == 364);
static_assert(offsetof(USERREC, USERNOTE) == 396);
static_assert(offsetof(USERREC, UPK) == 422);
static_assert(offsetof(USERREC, LASTEMAIL) == 434);
static_assert(offsetof(USERREC, PAD) == 436);
static_assert(offsetof(USERREC, DEFPROTOCOL) == 945);
static_assert(offsetof(USERREC, EXPDATE) == 946);
static_assert(offsetof(USERREC, TIMEBANK) == 950);
static_assert(offsetof(USERREC, UP_DOWN_RATIO) == 954);
static_assert(offsetof(USERREC, PCR) == 958);
static_assert(offsetof(USERREC, MENUTYPE) == 960);
static_assert(offsetof(USERREC, TIMELIMIT) == 961);
static_assert(offsetof(USERREC, LASTMCONF) == 963);
static_assert(offsetof(USERREC, SYSOPNOTE) == 965);
static_assert(offsetof(USERREC, NEWVOTEIT) == 993);
static_assert(offsetof(USERREC, MENUSET) == 1043);
static_assert(offsetof(USERREC, EXPERT) == 1044);
static_assert(offsetof(USERREC, LASTNUV) == 1045);
static_assert(offsetof(USERREC, FILELIST) == 1305);
static_assert(offsetof(USERREC, MSGHEADER) == 1313);
static_assert(offsetof(USERREC, AUTOSIG) == 1314);
// LENGTH is the last byte of the 1720, so nothing follows the signature.
static_assert(offsetof(USERREC, AUTOSIG) + offsetof(AUTOSIGREC, LENGTH) == 1719);

static_assert(sizeof(PROFILEREC) == 96);
static_assert(offsetof(PROFILEREC, ACFLAGS) == 32 && offsetof(PROFILEREC, EXPDATE) == 84 &&
              offsetof(PROFILEREC, TIMELIMIT) == 94);
static_assert(sizeof(LASTREC) == 36);
static_assert(offsetof(LASTREC, WHEN) == 30 && offsetof(LASTREC, LASTBPS) == 34);
static_assert(sizeof(BLACKLISTREC) == 58);
static_assert(offsetof(BLACKLISTREC, WHEN) == 52 && offsetof(BLACKLISTREC, HOWLONG) == 56);
static_assert(sizeof(MINUTEREC) == 11);
static_assert(sizeof(STATUSREC) == 142);
static_assert(offsetof(STATUSREC, MINSIDLE) == 85 && offsetof(STATUSREC, NEWFEEDBACK) == 118 &&
              offsetof(STATUSREC, LASTDAYUP) == 128 && offsetof(STATUSREC, TOTALCALLS) == 132 &&
              offsetof(STATUSREC, CALLSTODAY) == 136 && offsetof(STATUSREC, FIRSTDAY) == 138);
static_assert(sizeof(STRINGREC) == 23328);
// MSGSYS is the last of the 108 names, index 107; a name added or dropped before it fails here.
static_assert(offsetof(STRINGREC, MSGSYS) == 81 * 107);
static_assert(offsetof(STRINGREC, PAD) == 8748);
static_assert(sizeof(MENUREC) == 214);
static_assert(offsetof(MENUREC, PROMPT) == 26 && offsetof(MENUREC, ACFLAG) == 107 &&
              offsetof(MENUREC, PASSWORD) == 188);
static_assert(sizeof(COMMANDREC) == 316);
static_assert(offsetof(COMMANDREC, DESC) == 26 && offsetof(COMMANDREC, COMM) == 67 &&
              offsetof(COMMANDREC, FLAGSTR) == 73 && offsetof(COMMANDREC, PARAM1) == 154 &&
              offsetof(COMMANDREC, PARAM2) == 235);
// 41 + 1 + 25 * 26 = 692 reaches HIGHCHR, and the remaining 104 bytes make 796.
static_assert(sizeof(MENUBARREC) == 796);
static_assert(offsetof(MENUBARREC, HIGHCHR) == 692 && offsetof(MENUBARREC, DEFCHOICE) == 717 &&
              offsetof(MENUBARREC, MENUX) == 718 && offsetof(MENUBARREC, MENUY) == 743 &&
              offsetof(MENUBARREC, BARX) == 768 && offsetof(MENUBARREC, KEYCMDS) == 770);
static_assert(sizeof(BOARDREC) == 305);
static_assert(offsetof(BOARDREC, FLAGS) == 130 && offsetof(BOARDREC, MAXMSGS) == 212 &&
              offsetof(BOARDREC, NETTYPE) == 218 && offsetof(BOARDREC, LASTSCAN) == 301);
static_assert(sizeof(MSGHDR) == 169);
static_assert(offsetof(MSGHDR, FORWD) == 131 && offsetof(MSGHDR, DELETED) == 139 &&
              offsetof(MSGHDR, WHEN) == 140 && offsetof(MSGHDR, ID) == 149 &&
              offsetof(MSGHDR, AFILENAME) == 156);
static_assert(sizeof(MSGTXT) == 16283);
// 201 lines of 81 bytes come before the count.
static_assert(offsetof(MSGTXT, NUMLINES) == 16281);
static_assert(sizeof(LASTMSGREC) == 28);
static_assert(sizeof(FAREAREC) == 312);
static_assert(offsetof(FAREAREC, PATH) == 93 && offsetof(FAREAREC, FLAGS) == 187 &&
              offsetof(FAREAREC, NUMFILES) == 310);
static_assert(sizeof(FFILEREC) == 709);
static_assert(offsetof(FFILEREC, FILENAME) == 34 && offsetof(FFILEREC, PATH) == 47 &&
              offsetof(FFILEREC, FSIZE) == 130 && offsetof(FFILEREC, DESC) == 175 &&
              offsetof(FFILEREC, DOWNLOADED) == 585 && offsetof(FFILEREC, FLAGS) == 624 &&
              offsetof(FFILEREC, NEWFILE) == 705);
static_assert(sizeof(BATCHREC) == 115);
static_assert(offsetof(BATCHREC, COST) == 107 && offsetof(BATCHREC, SIZE) == 111);
static_assert(sizeof(DOORREC) == 178);
static_assert(offsetof(DOORREC, DOORPATH) == 110 && offsetof(DOORREC, BATCHNAME) == 151 &&
              offsetof(DOORREC, DOORTYPE) == 177);
static_assert(sizeof(NODEREC) == 112);
static_assert(offsetof(NODEREC, WHEN) == 26 && offsetof(NODEREC, ACTION) == 30 &&
              offsetof(NODEREC, FLAG) == 111);
static_assert(sizeof(BBSREC) == 230);
static_assert(offsetof(BBSREC, BAUD) == 107 && offsetof(BBSREC, ANSIFILE) == 217);
static_assert(sizeof(AUTOMSGREC) == 269);
static_assert(offsetof(AUTOMSGREC, FROM) == 243);
static_assert(sizeof(USERSPECSREC) == 51 && offsetof(USERSPECSREC, MAXPCR) == 43);
static_assert(sizeof(CATALOGREC) == 206);
static_assert(sizeof(VOTETOPICREC) == 86);
static_assert(sizeof(CHOICEREC) == 83);
static_assert(sizeof(EVENTREC) == 107 && offsetof(EVENTREC, DAY) == 105);
static_assert(sizeof(MCIREC) == 170 && offsetof(MCIREC, PROMPT) == 8 && offsetof(MCIREC, DATA) == 89);
