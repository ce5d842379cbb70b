// The hand-over of a command file to an outside program that works on one
// command at a time: wait until its busy file can be deleted, move the
// command file onto the program's command (link) name, then wait until the
// program is idle again and its reply file exists. Runs under the
// cancellable wait dialog (RunCancellable).
#pragma once

#include <functional>
#include <string>

namespace exchange {

enum Result { kReplied = 0, kCancelledBefore = 1, kCancelledAfter = 2, kFailed = 3 };

struct Files {
    std::string busy;    // present (and held) while the program works
    std::string link;    // the program's command file
    std::string reply;   // written by the program when done
    std::string command; // our command, moved onto `link`
    bool copy = false;   // copied instead (our command file stays)
};

// One exchange on the calling thread. `handedOver` (optional) is called
// once the command is in place; `pauseMs` is the pause between re-tests.
// kFailed when the command cannot be moved into place.
// `replied` (optional) decides whether the program has answered once it is
// idle; by default, that the reply file exists.
int Run(const Files& files, const std::function<bool()>& active, const std::function<void()>& handedOver,
        int pauseMs = 20, const std::function<bool()>& replied = {});

// The whole exchange under the cancellable wait dialog, with the texts
// shown while waiting for the program and after the hand-over.
int RunUnderDialog(const Files& files, const std::string& waitingText, const std::string& workingText,
                   const std::function<bool()>& replied = {});

} // namespace exchange
