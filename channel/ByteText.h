#pragma once

#include <QString>
#include <string>
#include <string_view>

// Values the program keeps as bytes (file names, which on Linux are bytes,
// and texts from the settings file) shown in a text box and taken back from
// it unchanged. Valid UTF-8 becomes its characters; every byte that is not
// part of valid UTF-8 becomes the lone surrogate U+DC80 + byte, which no
// valid text holds, and turns back into that byte. So a Latin-1 "café" keeps
// its byte 0xE9 however often it goes through a text box.
QString TextFromBytes(std::string_view bytes);
std::string BytesFromText(const QString& text);
