#pragma once
// The truth type of the Windows interfaces the stand-ins provide: an int, TRUE 1, FALSE 0.
// One definition for every interface (the window framework, the SNMP extension agents).

using BOOL = int;
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
