#pragma once

// Cases of the print settings' vocabulary that the printer page and talvexctl must both answer alike.
#include <cstdint>
#include <limits>
#include <optional>

namespace talvex::test {

// Text typed into a geometry field (or given to --set) and the number it stores; nullopt: not taken.
struct NumberCase {
  const char* text;
  std::optional<int64_t> stored;
};

inline constexpr NumberCase kNumberCases[] = {
    {"0", {}},
    {"-5", {}},
    {"abc", {}},
    {"", {}},
    {" 32 ", 32},
    {"\t64\n", 64},
    {"0x20", 32},
    {"0X1f", 31},
    {"+7", 7},
    {"+0x30", 48},
    {"-0x10", {}},
    {"+-5", {}},
    {"3.5", {}},
    {"1e3", {}},
    {"1 000", {}},
    {"0x", {}},
    {"12px", {}},
    {"9223372036854775807", std::numeric_limits<int64_t>::max()},
    {"9223372036854775808", {}},
    {"0x8000000000000000", {}},
    {"99999999999999999999999", {}},
};

// A paper preset's label, value and the geometry choosing it stores.
struct PresetCase {
  const char* label;
  const char* value;
  int64_t chars, dots;
};

// In an order where each row's geometry differs from the one before.
inline constexpr PresetCase kPresetCases[] = {
    {"58mm Roll (32 Cols / 384 Dots)", "Roll58", 32, 384},
    {"Custom Configuration", "Custom", 48, 576},  // from 32/384: does not keep the numbers there
    {"A4 Full Page (80 Cols / 1200 Dots)", "A4", 80, 1200},
    {"76mm Roll (40 Cols / 512 Dots)", "Roll76", 40, 512},
    {"80mm Roll (48 Cols / 576 Dots)", "Roll80", 48, 576},
    {"Auto (Default 80mm)", "Auto", 48, 576},
};

}  // namespace talvex::test
