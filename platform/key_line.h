#pragma once

// A line of the saved plan (the key): the source path, kKeyArrow, the destination path; lines
// joined by kKeyLineEnd. Save writes it and the key companion reads it.
inline constexpr char kKeyArrow[] = " -> ";
inline constexpr char kKeyLineEnd[] = "\r\n";
