#include "tessora/machines/MtSicsLink.h"

#include "tessora/machines/MtSics.h"

namespace mtsics {

int Command(MtSicsIo& io, const std::string& command, std::string* reply, int tries)
{
    io.DropInput();
    io.Clear();
    std::string text;
    if (!io.Send(CommandLine(command))) {
        if (reply)
            reply->clear();
        return kUnusable;
    }
    io.Wait(100);
    bool complete = false;
    const int polls = 2 * (tries < 0 ? 0 : tries) + 5;
    for (int i = 0; i < polls; ++i) {
        text += io.Take();
        if (IsComplete(text)) {
            complete = true;
            break;
        }
        io.Wait(i < 5 ? 100 : 500);
    }
    if (reply)
        *reply = text;
    return complete ? ReplyCode(text) : kNoReply;
}

} // namespace mtsics
