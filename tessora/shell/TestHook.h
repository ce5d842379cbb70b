// A control socket for the end-to-end tests, opened only when
// TESSORA_TEST_SOCKET names a socket path. One command per line:
//   click <window> <element>  clicks an element of a page (window: 0 main
//                             page, 2000 page area, 2001 toolbar, 2002 menu,
//                             "page" the current page)
//   eval <window> <script>    the script's answer as text
//   state                     current page, stack depth, group, started
// Each answer is one line.
#pragma once

void StartTestHook();
