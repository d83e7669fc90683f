// Counted strings as the record files store them: one length byte, then up to
// N characters. Bytes after the length carry no meaning on disk; we keep them
// zero so that files we write are reproducible.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <std::size_t N>
struct CStr {
    static_assert(N >= 1 && N <= 255, "a counted string holds at most 255 characters");

    std::uint8_t len;
    char data[N];

    // Assignment cuts to the capacity, never overruns.
    void assign(std::string_view s)
    {
        std::size_t n = std::min<std::size_t>(s.size(), N);
        if (n > 0)
            std::memcpy(data, s.data(), n);
        std::memset(data + n, 0, N - n);
        len = static_cast<std::uint8_t>(n);
    }
    CStr& operator=(std::string_view s)
    {
        assign(s);
        return *this;
    }

    // A stored length above the capacity (a damaged record) reads as the capacity.
    std::size_t size() const { return std::min<std::size_t>(len, N); }
    bool empty() const { return size() == 0; }
    std::string_view view() const { return {data, size()}; }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const { return view(); }
    static constexpr std::size_t capacity() { return N; }

    void clear() { assign({}); }
};

template <std::size_t N>
bool operator==(const CStr<N>& a, std::string_view b)
{
    return a.view() == b;
}

// A set of the numbers 0..255 in 32 bytes: n is a member when bit (n mod 8) of
// byte (n div 8) is set.
struct BitSet256 {
    std::uint8_t bits[32];

    bool has(std::uint8_t n) const { return (bits[n >> 3] >> (n & 7)) & 1; }
    void set(std::uint8_t n, bool on = true)
    {
        if (on)
            bits[n >> 3] |= static_cast<std::uint8_t>(1u << (n & 7));
        else
            bits[n >> 3] &= static_cast<std::uint8_t>(~(1u << (n & 7)));
    }
};
static_assert(sizeof(BitSet256) == 32);

// A boolean as the record files store it: one byte. Files written by other
// tools (or damaged) may hold any value there, and a C++ bool must only ever
// be 0 or 1, so records keep the byte itself: any non-zero byte reads as
// true, and we write 0 or 1.
class BoolByte {
public:
    BoolByte() = default;
    constexpr BoolByte(bool b) : v_(b ? 1 : 0) {}
    constexpr operator bool() const { return v_ != 0; }
    constexpr BoolByte& operator=(bool b)
    {
        v_ = b ? 1 : 0;
        return *this;
    }
    // The byte as stored, for code that writes or compares file bytes.
    constexpr std::uint8_t raw() const { return v_; }

private:
    std::uint8_t v_;
};
static_assert(sizeof(BoolByte) == 1 && alignof(BoolByte) == 1);
