// What the terminal's text box holds after an arrival from the device, in
// the box's own form (every line ending in CR LF).
#pragma once

#include <QString>

constexpr int kBoxLimit = 16000;  // more than this is trimmed before an arrival
constexpr int kBoxTrimmed = 4096; // characters dropped from the start then

// Applies an arrival to the box: the box is trimmed when over the limit;
// backspaces remove the character before them (at the start of the arrival,
// the box's last characters, one each, as if the bytes came one by one);
// line feeds are dropped and every CR gets one.
QString AppendReceivedText(const QString& box, const QString& arrival);
