#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <string>

// A picture file of one colour, for a program to take as its camera or its
// alternative picture; its format follows the file name. False when it
// could not be written.
inline bool SaveOneColourPicture(const std::string& path, QColor colour, int width = 64, int height = 48) {
    QImage picture(width, height, QImage::Format_RGB888);
    picture.fill(colour);
    return picture.save(QString::fromStdString(path));
}
