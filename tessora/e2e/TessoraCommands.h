// Tessora's commands on the test control of Tessora-e2e (e2e/TestControl.h
// adds "ping" and "commands"). One command per line, one answer line each:
//   state                      page=<class|none> stack=<depth> group=<n>
//                              started=<0|1> visible=<0|1>
//                              machines=<kinds> current=<index of the
//                              current machine, -1 none> ("none" before
//                              the main window exists)
//   grab <file>                a picture of the main window as the operator
//                              sees it, in the format of the file's suffix,
//                              written under the picture folder
//                              (TESSORA_TEST_PICTURES); OK or ERR
//   click <window> <id>        clicks the element with that id, queued to
//                              the page as an operator's click; OK or ERR
//   clickhref <window> <href>  clicks the link whose href is exactly <href>
//   eval <window> <script>     the script's answer as text
//   ctl <page|dialog> <id> [click | text <value> | select <row>]
//                              acts on a control of the current page or of
//                              the dialog that is up (object name = id) and
//                              answers "visible=<0|1> enabled=<0|1>
//                              checked=<0|1> text=<text>"; a click is queued
//   rows <page|dialog> <id>    "<n>" and the list's rows, " | " between them
//   colour <product> [code]    the colour page on an archive colour (the
//                              archive's first without a code); "OK <code>"
//   product <code>             the loaded product: "code|description|sizes"
//   colorant <code>            the loaded colorant: "code|name|L a b|W=flag"
//   formula <group>            the colour page on a new formula of the group
//   measure <product> <code> [curve]
//                              the formula list of the product, given the
//                              stored spectre of that archive colour (or the
//                              curve: 31 values 400-700 nm by 10, separated
//                              by ";") as the measurement, without an
//                              instrument; OK <description>
//   folder <path>              the next folder browser runs and answers with
//                              that folder (empty: cancelled); OK
//   enter <dialog> <text>      the next time the modal dialog of that class
//                              opens, it runs, gets the text in its first
//                              edit field and its default button pressed; OK
//   pick <dialog> <row>        the next time the modal dialog of that class
//                              opens, it runs and gets row <row> of its list
//                              chosen (-1: none) and OK; OK
//   command <id>               the command (WM_COMMAND) to the current page,
//                              queued as a link's; OK
//   answer <dialog> <result>   the next time the modal dialog of that class
//                              opens, it is answered <result> without
//                              running; OK
//   openformula <page> <product> <colour> <can size>
//                              the weighing (CBalanceChild) or manual
//                              tinting page (CTintoManChild) on the archive
//                              colour for that can, with the formula the
//                              colour page hands it; "OK <code>"
//   quality <standard id> <batch id>
//                              the quality control page on two stored
//                              measurements (Measure.mdb), run modally as
//                              the correction sequence runs it; OK, and
//                              "QUALITY <result>" in the trace when it ends
//   openpage <class> [key=value ...]
//                              the page of that class over the current one,
//                              with those page arguments; OK or ERR
// <window>: 0 the main page, 2000 the page area, 2001 the toolbar, 2002 the
// menu, "page" the current page, "page:<id>" the current page's own HTML
// pane of that id (2801, 2802). Ids and hrefs reach the page as JavaScript
// string literals, so any text is taken as it stands.
#pragma once

#include <functional>
#include <optional>

class CMainW;
class CTestControl;
namespace plat {
struct PromptRequest;
}

void RegisterTessoraCommands(CTestControl& control, std::function<CMainW*()> mainWindow);

// Runs a dialog that a "pick" asked for (with its choice made); none for
// any other dialog.
std::optional<int> RunPickedDialog(const plat::PromptRequest& request);
