// .BMP files: checked loading and drawing.
#pragma once

#include <string>

class QImage;
class QPainter;

// A .BMP file (BM signature, 40-byte information header, whole colour table
// and pixels present); a null image on any failure.
QImage LoadBitmapFile(const std::string& path);
// Draws the whole image stretched into the rectangle; the scan lines drawn,
// 0 on failure.
int DrawBitmapFile(QPainter& painter, int x, int y, int width, int height, const std::string& path);
