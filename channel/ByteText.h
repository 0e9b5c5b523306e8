#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVariant>
#include <string>
#include <string_view>

// Values the program keeps as bytes (file names, which on Linux are bytes,
// and texts from the settings file) shown in a text box or on the stamp and
// taken back unchanged. A value of valid UTF-8 is its characters; any other
// value is read as Windows-1252, one character a byte, as files written by
// Windows tools are (the five bytes Windows-1252 leaves free stand for the
// control characters of the same number). So "Tor \xC4\xD6\xDC caf\xE9" shows
// as "Tor ÄÖÜ café" and is saved as the same bytes.
bool IsUtf8(std::string_view bytes);
std::u32string CharactersOfBytes(std::string_view bytes);
QString TextFromBytes(std::string_view bytes);
// The same characters as UTF-8, for texts made of several values (the stamp).
std::string Utf8OfBytes(std::string_view bytes);

// The bytes of a text that replaces the value `replaced`: that value itself
// when the text is still what it shows; Windows-1252 when it was not UTF-8 and
// every character has a byte there (an edit keeps the value's encoding); UTF-8
// otherwise.
std::string BytesFromText(const QString& text, std::string_view replaced = {});

// A text box (anything with setText, text and properties) that edits stored
// bytes: it remembers the value it was given, so that what it holds turns
// back into that value, or into an edit of it in the same encoding.
inline constexpr char kBoxBytesProperty[] = "fotelloBytes";

template <class Box>
void SetBoxBytes(Box* box, std::string_view bytes) {
    box->setProperty(kBoxBytesProperty,
                     QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    box->setText(TextFromBytes(bytes));
}

// The bytes of a text taken from the box (its own text, or that text trimmed).
template <class Box>
std::string BoxBytes(const Box* box, const QString& text) {
    const QByteArray given = box->property(kBoxBytesProperty).toByteArray();
    return BytesFromText(text,
                         std::string_view(given.constData(), static_cast<size_t>(given.size())));
}

template <class Box>
std::string BoxBytes(const Box* box) {
    return BoxBytes(box, box->text());
}

// The bytes of a path chosen in a file dialog for a box: the box's own bytes
// while the choice is the text they show (the dialog offered the stored name
// back unchanged, which may not be UTF-8), otherwise the file system's name
// of the choice.
template <class Box>
std::string ChosenPathBytes(const Box* box, const QString& chosen) {
    const QByteArray given = box->property(kBoxBytesProperty).toByteArray();
    const std::string_view bytes(given.constData(), static_cast<size_t>(given.size()));
    if (!given.isEmpty() && chosen == TextFromBytes(bytes)) return std::string(bytes);
    return QFile::encodeName(chosen).toStdString();
}
