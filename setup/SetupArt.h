// The installer's artwork, drawn by us: the side picture, the banner, the
// three result symbols and the icon.
#pragma once

#include <QIcon>
#include <QPixmap>

QPixmap SidePicture(int width, int height);
QPixmap BannerPicture(int width, int height);
// 137 success, 135 failure, 136 restart.
QPixmap ResultPicture(int id, int size);
QIcon SetupIcon();
