#pragma once
// The two-entry playlist file that saving and loading are checked against:
// the 188 bytes that a save into a new file gives.
#include <string>

inline const std::string kWorkedExample =
    "[info]\r\n"
    "sig=ZELTA control playlist\r\n"
    "icount=2\r\n"
    "[TxItem(0x0)]\r\n"
    "Text=Welcome\r\n"
    "Mode=1\r\n"
    "Speed=1\r\n"
    "Duration=0\r\n"
    "Blink=0\r\n"
    "[TxItem(0x1)]\r\n"
    "Text=Open daily 9-18\r\n"
    "Mode=4\r\n"
    "Speed=2\r\n"
    "Duration=2\r\n"
    "Blink=1\r\n";
