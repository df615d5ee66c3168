// One lookup in one of Wine's registry files (a hive).
//
// A hive file holds a header line, then one section per key: a line
// "[Path\\To\\Key] 1700000000" followed by "#time=" / "#link" lines and one
// line per value. Only the section of the wanted key is decoded; the file is
// read line by line through a fixed buffer, so a huge or binary file costs no
// more memory than a small one.
#pragma once

#include <string>
#include <string_view>

namespace marlgate {

// The plain-string value `valueName` of the key `keyPath` in the hive file;
// the empty text when the file, the key or the value is missing or the value
// is no plain string. `machineHive`: the file answers HKEY_LOCAL_MACHINE,
// whose Software key a 64-bit prefix shows a 32-bit program through
// Wow6432Node first.
std::string FindHiveString(const std::string& hivePath, bool machineHive, std::string_view keyPath,
                           std::string_view valueName);

}  // namespace marlgate
