/*
 * Checks the byte layout of the record structures and the behaviour of their field types. The
 * tests start from zeroed values in memory, write through typed members and compare raw bytes or
 * named fields; the boolean test also goes the other way and copies raw bytes in. Offsets are
 * spelled out as numbers, so a moved or resized field fails here.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/cnfgrec.h"
#include "core/records.h"

TEST(CStr, AssignmentCutsToCapacity)
{
    CStr<25> s{};
    s = std::string(30, 'x') + "";
    EXPECT_EQ(s.len, 25);
    EXPECT_EQ(s.view(), std::string(25, 'x'));
    s = "short";
    EXPECT_EQ(s.len, 5);
    EXPECT_EQ(s.view(), "short");
    // Bytes after the length are zeroed so records are reproducible.
    EXPECT_EQ(s.data[5], '\0');
}

TEST(CStr, DamagedLengthReadsAsCapacity)
{
    CStr<10> s{};
    // 200 exceeds the capacity of 10; size() has to clamp it, or a reader would run past the
    // array.
    s.len = 200;
    EXPECT_EQ(s.size(), 10u);
}

TEST(Records, AutosigOccupiesTheRecordTail)
{
    USERREC u{};
    u.AUTOSIG.LENGTH = 5;
    u.AUTOSIG.LINE[4] = "last";
    const auto* bytes = reinterpret_cast<const unsigned char*>(&u);
    // Five lines of 81 bytes, each a length byte and its text, start at 1314 and end at 1314 + 405
    // = 1719, where the count is.
    EXPECT_EQ(bytes[1719], 5);
    EXPECT_EQ(bytes[1314 + 4 * 81], 4);
    EXPECT_EQ(std::memcmp(bytes + 1314 + 4 * 81 + 1, "last", 4), 0);
}

TEST(Records, StringFieldsAreInFileOrder)
{
    STRINGREC s{};
    s.field(0) = "first";
    s.field(16) = "password";
    s.field(107) = "last";
    EXPECT_EQ(s.SYS1PWPROMPT.view(), "first");
    EXPECT_EQ(s.GETPASSWORD.view(), "password");
    EXPECT_EQ(s.MSGSYS.view(), "last");
}

TEST(Records, BitSetMembership)
{
    BitSet256 b{};
    b.set(0);
    b.set(9);
    b.set(255);
    EXPECT_EQ(b.bits[0], 0x01);
    // Member 9 is bit 1 of byte 1 (9 / 8 = 1, 9 % 8 = 1), hence 0x02.
    EXPECT_EQ(b.bits[1], 0x02);
    EXPECT_EQ(b.bits[31], 0x80);
    EXPECT_TRUE(b.has(9));
    EXPECT_FALSE(b.has(8));
    b.set(9, false);
    EXPECT_FALSE(b.has(9));
}

TEST(Records, BooleansReadAnyByteAndWriteZeroOrOne)
{
    // Bytes another program (or damage) left in a boolean field.
    const std::uint8_t stored[] = {0, 1, 2, 0x7f, 0xff};
    int live = 0;
    for (std::uint8_t b : stored) {
        MSGHDR h{};
        std::memcpy(reinterpret_cast<char*>(&h) + offsetof(MSGHDR, DELETED), &b, 1);
        EXPECT_EQ(static_cast<bool>(h.DELETED), b != 0) << int(b);
        live += h.DELETED ? 0 : 1;
        h.DELETED = !h.DELETED;
        EXPECT_EQ(h.DELETED.raw(), b != 0 ? 0 : 1) << "written back as 0 or 1";
    }
    // Only the stored 0 counts as not deleted.
    EXPECT_EQ(live, 1);

    CONFIGREC c{};
    std::uint8_t two = 2;
    std::memcpy(reinterpret_cast<char*>(&c) + offsetof(CONFIGREC, MULTINODE), &two, 1);
    EXPECT_TRUE(c.MULTINODE);
}
