#pragma once
// One playlist entry with the given settings: the one entry builder of the
// tests.
#include "model/textitem.h"

#include <cstdint>
#include <string>

inline TTextItem make_entry(int mode, std::string text = "", int speed = 0, int duration = 0, bool blink = false,
                            bool inverse = false)
{
    TTextItem t;
    t.mode = mode;
    t.text = std::move(text);
    t.speed = static_cast<int8_t>(speed);
    t.duration = static_cast<int8_t>(duration);
    t.blink = blink;
    t.inverse = inverse;
    return t;
}
