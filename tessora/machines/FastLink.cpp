/*
 * Sends one command and polls the link until a final status belonging to it turns up or the wait
 * ends. Received text passes through a StatusScanner, which joins the pieces and yields whole
 * lines. When a confirming query is set, a final line counts only after a busy line or after that
 * query has gone out. The port, clock and operator are all reached through the caller's
 * FastLinkIo.
 */
#include "tessora/machines/FastLink.h"

namespace fast {

int SendCommand(FastLinkIo& io, const std::string& line, Request& request, FAST_STATUS& status, int maxWaitSeconds)
{
    io.Clear();
    io.Log("Data sent: " + line);
    if (!io.Send(line))
        return 1;
    StatusScanner scanner;
    // Whether a final line now counts as this command's: after its own busy
    // line, or once the confirming query went out.
    bool owned = request.confirm.empty();
    const int timeout = request.timeoutSeconds < 0 ? 0 : request.timeoutSeconds;
    const std::int64_t cap = std::int64_t(maxWaitSeconds > 0 ? maxWaitSeconds : 1) * 1000;
    for (;;) {
        const std::int64_t start = io.Now();
        // k counts pauses in silence: five of 100 ms, the others of 500 ms. A timeout of 5 allows
        // 15 pauses, about 5.5 seconds.
        for (long k = 0; k < 2L * timeout + 5;) {
            if (io.Now() - start > cap)
                break;
            const std::string text = io.Take();
            if (!text.empty()) {
                // Any text restarts the silence count, so a stream of busy lines is bounded by the
                // cap instead.
                k = 0;
                io.Log("Data received: " + text + "\n");
                scanner.Append(text);
                StatusScanner::Line found;
                while (scanner.Next(found)) {
                    if (found.kind == LineKind::Invalid) {
                        io.Log("Invalid response: " + found.text + "\n");
                        continue;
                    }
                    io.Log("Complete response: " + found.text + "\n");
                    if (found.status.busy) {
                        owned = true;
                        continue;
                    }
                    if (!owned) {
                        // What came before the query cannot be its answer.
                        owned = true;
                        scanner.Clear();
                        io.Clear();
                        io.Log("Data sent: " + request.confirm);
                        if (!io.Send(request.confirm))
                            return 1;
                        // Leaves the scan only; the wait goes on, now for the answer to the query.
                        break;
                    }
                    io.Log("Busy=0\n");
                    status = found.status;
                    io.Clear();
                    return 0;
                }
                continue;
            }
            if (io.Cancelled()) {
                // Changes the caller's request, so no retry question follows the cancel.
                request.interactive = false;
                break;
            }
            io.Wait(k < 5 ? 100 : 500);
            ++k;
        }
        if (!request.interactive || !io.AskRetry(timeout))
            break;
        // Retry waits again for the same command; nothing is sent again.
    }
    io.Clear();
    return 1;
}

} // namespace fast
