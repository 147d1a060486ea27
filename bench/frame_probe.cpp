// Times what a user sees, from outside the program: sends keys through the X
// server's XTEST extension as a keyboard would, then reads a rectangle of the
// screen back until it changes, and prints the milliseconds from the last key
// to the first changed frame (and to the last change within the settle time,
// for a paint that arrives in steps).
//
//   frame_probe X,Y,W,H STEP...
//
// A STEP is "type:TEXT" (keys sent without timing, the screen then left to
// settle), "key:KEYSYM" (sent and timed, e.g. key:Return), "run:COMMAND"
// (started through /bin/sh and timed from its start, e.g. a veltrix-dde
// client; its own run time is printed too), "move:X,Y" (the pointer, so
// that the window under it has the keyboard without a window manager) or
// "wait:MS", or "launch:COMMAND" (a program started through /bin/sh's exec
// and timed from its start until the rectangle has stayed the same for
// 300 ms: its first painted frame; it then runs on for the steps after it and
// is ended, SIGTERM, when the probe ends). Each timed step prints one line:
//   key Return first_ms=4.731 settled_ms=4.731
// and "key Return none" when nothing changed within two seconds; a launch
// prints "launch first_ms=... settled_ms=... rss_kb=... pid=...", the
// program's resident memory read from /proc once its frame has settled.
// The display is $DISPLAY.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Rect {
  int x = 0, y = 0;
  unsigned width = 0, height = 0;
};

double MillisecondsBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The rectangle's pixels as the screen shows them now; a round trip to the
// server, so it also tells that every request before it was handled.
std::vector<char> Grab(Display* display, const Rect& r) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), r.x, r.y, r.width, r.height,
                            AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  std::vector<char> bytes(
      image->data, image->data + static_cast<std::size_t>(image->bytes_per_line) * image->height);
  XDestroyImage(image);
  return bytes;
}

void SendKeysym(Display* display, KeySym sym) {
  KeyCode code = XKeysymToKeycode(display, sym);
  if (code == 0) return;
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XFlush(display);
}

// Sends `text` one key at a time (letters, digits and blanks).
void TypeText(Display* display, const std::string& text) {
  for (const char c : text) {
    const char name[2] = {c, 0};
    const KeySym sym = c == ' ' ? XK_space : XStringToKeysym(name);
    SendKeysym(display, sym);
  }
}

// Waits until the rectangle has not changed for `quietMs`, at most `limitMs`.
std::vector<char> Settle(Display* display, const Rect& r, int quietMs, int limitMs) {
  std::vector<char> last = Grab(display, r);
  const auto started = Clock::now();
  auto changed = started;
  while (MillisecondsBetween(changed, Clock::now()) < quietMs &&
         MillisecondsBetween(started, Clock::now()) < limitMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::vector<char> now = Grab(display, r);
    if (now != last) {
      last = std::move(now);
      changed = Clock::now();
    }
  }
  return last;
}

struct Timed {
  double first = -1;  // ms to the first changed frame, -1 when none came
  double last = -1;   // ms to the last change before 100 ms of quiet
};

// Reads the rectangle back until it differs from `before`, then until it has
// stayed the same for `quietMs`; `limitMs` at most.
Timed WatchChange(Display* display, const Rect& r, const std::vector<char>& before,
                  Clock::time_point from, int quietMs = 100, int limitMs = 2000) {
  Timed t;
  std::vector<char> seen = before;
  while (MillisecondsBetween(from, Clock::now()) < limitMs) {
    std::vector<char> now = Grab(display, r);
    if (now != seen) {
      const double at = MillisecondsBetween(from, Clock::now());
      if (t.first < 0) t.first = at;
      t.last = at;
      seen = std::move(now);
    } else if (t.first >= 0 && MillisecondsBetween(from, Clock::now()) > t.last + quietMs) {
      break;
    }
  }
  return t;
}

// The resident memory of process `pid` in kB (VmRSS), -1 when unreadable.
long ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

pid_t Start(const std::string& command) {
  const pid_t child = fork();
  if (child == 0) {
    const std::string line = "exec " + command;
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

}  // namespace

int main(int argc, char** argv) {
  Rect r;
  if (argc < 3 || std::sscanf(argv[1], "%d,%d,%u,%u", &r.x, &r.y, &r.width, &r.height) != 4 ||
      r.width == 0 || r.height == 0) {
    std::fprintf(stderr, "usage: frame_probe X,Y,W,H STEP...\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "frame_probe: cannot open the display\n");
    return 2;
  }
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    std::fprintf(stderr, "frame_probe: the X server has no XTEST\n");
    return 2;
  }
  std::vector<pid_t> launched;
  const auto endLaunched = [&launched] {
    for (const pid_t pid : launched) kill(pid, SIGTERM);
    for (const pid_t pid : launched) waitpid(pid, nullptr, 0);
  };
  for (int i = 2; i < argc; ++i) {
    const std::string step = argv[i];
    const std::size_t colon = step.find(':');
    const std::string kind = step.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : step.substr(colon + 1);
    if (kind == "move") {
      int x = 0, y = 0;
      if (std::sscanf(value.c_str(), "%d,%d", &x, &y) == 2) {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XFlush(display);
      }
    } else if (kind == "wait") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(value.c_str())));
    } else if (kind == "type") {
      TypeText(display, value);
      Settle(display, r, 150, 3000);
    } else if (kind == "key") {
      const KeySym sym = XStringToKeysym(value.c_str());
      if (sym == NoSymbol) {
        std::fprintf(stderr, "frame_probe: no key '%s'\n", value.c_str());
        endLaunched();
        return 2;
      }
      const std::vector<char> before = Settle(display, r, 100, 3000);
      const auto sent = Clock::now();
      SendKeysym(display, sym);
      const Timed t = WatchChange(display, r, before, sent);
      if (t.first < 0)
        std::printf("key %s none\n", value.c_str());
      else
        std::printf("key %s first_ms=%.3f settled_ms=%.3f\n", value.c_str(), t.first, t.last);
      std::fflush(stdout);
    } else if (kind == "launch") {
      const std::vector<char> before = Grab(display, r);
      const auto started = Clock::now();
      const pid_t child = Start(value);
      if (child < 0) return 2;
      launched.push_back(child);
      const Timed t = WatchChange(display, r, before, started, 300, 20000);
      const long rss = ResidentKilobytes(child);
      if (t.first < 0)
        std::printf("launch none rss_kb=%ld pid=%d\n", rss, static_cast<int>(child));
      else
        std::printf("launch first_ms=%.3f settled_ms=%.3f rss_kb=%ld pid=%d\n", t.first, t.last,
                    rss, static_cast<int>(child));
      std::fflush(stdout);
    } else if (kind == "run") {
      const std::vector<char> before = Settle(display, r, 100, 3000);
      const auto started = Clock::now();
      const pid_t child = fork();
      if (child == 0) {
        execl("/bin/sh", "sh", "-c", value.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
      if (child < 0) return 2;
      const Timed t = WatchChange(display, r, before, started);
      int status = 0;
      waitpid(child, &status, 0);
      const double ran = MillisecondsBetween(started, Clock::now());
      if (t.first < 0)
        std::printf("run none process_ms=%.3f\n", ran);
      else
        std::printf("run first_ms=%.3f settled_ms=%.3f process_ms=%.3f\n", t.first, t.last, ran);
      std::fflush(stdout);
      continue;
    } else {
      std::fprintf(stderr, "frame_probe: unknown step '%s'\n", step.c_str());
      endLaunched();
      return 2;
    }
  }
  endLaunched();
  XCloseDisplay(display);
  return 0;
}
