// The PC keyboard's scan codes, in which special keys reach the node: a key
// read as 0 is followed by one of these.
#pragma once

#include <cstdint>

namespace scan {
constexpr std::uint8_t Up = 'H';
constexpr std::uint8_t Down = 'P';
constexpr std::uint8_t Left = 'K';
constexpr std::uint8_t Right = 'M';
constexpr std::uint8_t Home = 'G';
constexpr std::uint8_t End = 'O';
constexpr std::uint8_t Insert = 'R';
constexpr std::uint8_t Delete = 'S';
constexpr std::uint8_t PgUp = 'I';
constexpr std::uint8_t PgDn = 'Q';
constexpr std::uint8_t F1 = 59;   // F1..F10 are 59..68
constexpr std::uint8_t F6 = 64;
constexpr std::uint8_t F10 = 68;
}  // namespace scan
