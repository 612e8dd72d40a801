// A minimal XDND drag source for the window tests: drags files from an invisible window of
// its own over a target window on the display, as a file manager would, since xdotool can
// move the pointer but cannot offer a drag.
//
//   quillfen-xdnd-source TARGET-WINDOW ROOT-X ROOT-Y (drop | hover MILLISECONDS) PATH...
//
// It owns XdndSelection, sends Enter (version 3, "text/uri-list") and Position at root
// coordinates, answers the selection request with CR LF separated file:// URIs, moves
// once more so that the target sees the files, and then either drops and waits for
// Finished, or hovers for the given time and leaves. Exit status 0 when the target took
// part (Status seen and, for a drop, Finished), 1 otherwise, 2 for bad arguments.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <time.h>

namespace
{
    using Clock = std::chrono::steady_clock;

    constexpr long xdndVersion = 3;
    constexpr auto nudgeInterval = std::chrono::milliseconds (50);

    struct Atoms
    {
        explicit Atoms (Display* d)
            : selection (XInternAtom (d, "XdndSelection", False)),
              enter (XInternAtom (d, "XdndEnter", False)),
              position (XInternAtom (d, "XdndPosition", False)),
              status (XInternAtom (d, "XdndStatus", False)),
              leave (XInternAtom (d, "XdndLeave", False)),
              drop (XInternAtom (d, "XdndDrop", False)),
              finished (XInternAtom (d, "XdndFinished", False)),
              actionCopy (XInternAtom (d, "XdndActionCopy", False)),
              uriList (XInternAtom (d, "text/uri-list", False)),
              nudge (XInternAtom (d, "QUILLFEN_XDND_NUDGE", False))
        {
        }

        Atom selection, enter, position, status, leave, drop, finished, actionCopy, uriList, nudge;
    };

    /** Each byte outside the unreserved set and '/' percent-encoded. */
    std::string fileUri (const std::string& path)
    {
        static const char* hex = "0123456789ABCDEF";
        std::string uri = "file://";
        for (unsigned char c : path)
        {
            if (std::isalnum (c) || std::strchr ("/-._~", c) != nullptr)
            {
                uri += (char) c;
            }
            else
            {
                uri += '%';
                uri += hex[c >> 4];
                uri += hex[c & 15];
            }
        }
        return uri;
    }

    class Source
    {
    public:
        Source (Display* d, Window targetWindow, std::string uris)
            : display (d), atoms (d), target (targetWindow), uriList (std::move (uris))
        {
            window = XCreateSimpleWindow (display, DefaultRootWindow (display), -10, -10, 1, 1, 0, 0, 0);
            XSetSelectionOwner (display, atoms.selection, window, CurrentTime);
        }

        ~Source() { XDestroyWindow (display, window); }

        void send (Atom type, long l1, long l2, long l3, long l4)
        {
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.display = display;
            event.xclient.window = target;
            event.xclient.message_type = type;
            event.xclient.format = 32;
            event.xclient.data.l[0] = (long) window;
            event.xclient.data.l[1] = l1;
            event.xclient.data.l[2] = l2;
            event.xclient.data.l[3] = l3;
            event.xclient.data.l[4] = l4;
            XSendEvent (display, target, False, NoEventMask, &event);
            XFlush (display);
        }

        void enter() { send (atoms.enter, xdndVersion << 24, (long) atoms.uriList, None, None); }
        void position (int x, int y) { send (atoms.position, 0, ((long) x << 16) | (y & 0xffff), CurrentTime, (long) atoms.actionCopy); }
        void leave() { send (atoms.leave, 0, 0, 0, 0); }
        void drop() { send (atoms.drop, 0, CurrentTime, 0, 0); }

        /** Serves events for `ms` or until `done` holds. */
        template <typename Condition>
        bool serveUntil (int ms, Condition done)
        {
            const auto end = Clock::now() + std::chrono::milliseconds (ms);
            auto nextNudge = Clock::now() + nudgeInterval;
            while (! done())
            {
                const auto now = Clock::now();
                if (now >= end)
                    return false;
                // A target may leave its replies in its connection's output buffer until it
                // next reads an event: a message of a type it ignores makes it read, and
                // reading flushes what it wrote.
                if (now >= nextNudge)
                {
                    send (atoms.nudge, 0, 0, 0, 0);
                    nextNudge = now + nudgeInterval;
                }
                while (XPending (display) > 0)
                {
                    XEvent event;
                    XNextEvent (display, &event);
                    handle (event);
                }
                struct timespec pause { 0, 2000000 };
                nanosleep (&pause, nullptr);
            }
            return true;
        }

        int statuses = 0;
        int selectionRequests = 0;
        bool finished = false;

    private:
        void handle (XEvent& event)
        {
            if (event.type == ClientMessage && event.xclient.message_type == atoms.status)
                ++statuses;
            else if (event.type == ClientMessage && event.xclient.message_type == atoms.finished)
                finished = true;
            else if (event.type == SelectionRequest)
                answer (event.xselectionrequest);
        }

        void answer (const XSelectionRequestEvent& request)
        {
            XEvent reply {};
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = request.display;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            reply.xselection.property = None;

            if (request.target == atoms.uriList && request.property != None)
            {
                XChangeProperty (display, request.requestor, request.property, atoms.uriList, 8, PropModeReplace,
                                 reinterpret_cast<const unsigned char*> (uriList.data()), (int) uriList.size());
                reply.xselection.property = request.property;
                ++selectionRequests;
            }
            XSendEvent (display, request.requestor, False, NoEventMask, &reply);
            XFlush (display);
        }

        Display* display;
        Atoms atoms;
        Window target;
        Window window = 0;
        std::string uriList;
    };
}

int main (int argc, char** argv)
{
    if (argc < 6)
    {
        std::fprintf (stderr, "usage: %s TARGET-WINDOW ROOT-X ROOT-Y (drop | hover MS) PATH...\n", argv[0]);
        return 2;
    }

    const auto target = (Window) std::strtoul (argv[1], nullptr, 0);
    const int x = std::atoi (argv[2]), y = std::atoi (argv[3]);
    const std::string mode = argv[4];
    int first = 5, hoverMs = 0;
    if (mode == "hover")
    {
        hoverMs = std::atoi (argv[5]);
        first = 6;
    }
    else if (mode != "drop")
    {
        return 2;
    }

    std::string uris;
    for (int i = first; i < argc; ++i)
        uris += fileUri (argv[i]) + "\r\n";

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 2;

    int result = 1;
    {
        Source source (display, target, uris);
        // A bound on each answer, not a wait: a sanitizer build of the target can take
        // seconds over one reply while it is busy.
        constexpr int answerMs = 30000;

        source.enter();
        source.position (x, y);
        // The target asks for the data on its first position; it shows the files from the
        // next position that moves.
        const bool answered = source.serveUntil (answerMs, [&] { return source.statuses >= 1 && source.selectionRequests >= 1; });
        source.position (x + 1, y + 1);
        bool moved = answered && source.serveUntil (answerMs, [&] { return source.statuses >= 2; });

        if (mode == "hover")
        {
            source.serveUntil (hoverMs, [] { return false; });
            // One more move once every request for the data was answered, so that the
            // target leaves from a settled state rather than one still waiting for the data.
            const int statusesBefore = source.statuses;
            source.position (x + 2, y + 2);
            moved = moved && source.serveUntil (answerMs, [&] { return source.statuses > statusesBefore; });
            source.leave();
            result = moved ? 0 : 1;
        }
        else
        {
            source.drop();
            result = moved && source.serveUntil (answerMs, [&] { return source.finished; }) ? 0 : 1;
        }
        std::printf ("statuses %d, selection requests %d, finished %d\n", source.statuses, source.selectionRequests,
                     source.finished ? 1 : 0);
    }
    XCloseDisplay (display);
    return result;
}
