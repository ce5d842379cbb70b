// What the shipped kit and its end-to-end variant do differently, chosen
// when linking: the shipped side shows Qt dialogs; the variant
// (tessadmin/e2e/) answers questions from its test and opens the test
// socket named by TESSADMIN_TEST_SOCKET.
#pragma once

#include <QObject>

#include <memory>

void InstallKitPrompts();
std::unique_ptr<QObject> StartKitVariant();
