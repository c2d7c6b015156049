/*
 * Finds or starts an X server for the process and passes it on through the DISPLAY variable, which
 * window code reads later. EnsureDisplay keeps a display that answers and otherwise calls
 * StartXvfb, which forks the server, learns its number through a pipe and sets DISPLAY.
 * PrivateDisplay accepts only a server started here. Both share the child's process id, g_xvfb,
 * and do their work once, returning the stored note afterwards. WindowCanOpen calls EnsureDisplay
 * before it tries a window.
 */
#include "tests/render/TestDisplay.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/window/Window.h"

// Mesa, X and SDL keep process-lifetime allocations that LeakSanitizer would report as ours.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    // LeakSanitizer calls this hook by its name and expects one pattern per line, so each entry
    // needs its own newline even where the literals join.
    return "leak:libGLX\nleak:libGL.so\nleak:libEGL\nleak:libgallium\nleak:libLLVM\nleak:dri\nleak:libX11\n"
           "leak:libxcb\nleak:libSDL2\nleak:libdbus\nleak:libglapi\nleak:libGLdispatch\nleak:libdrm\n"
           "leak:libexpat\nleak:libfontconfig\nleak:swrast_dri\nleak:libGLX_mesa\nleak:libEGL_mesa\n";
}

// Mesa's driver is unloaded when the last context goes, which leaves its allocations without a
// module name for the suppressions above; pinning it keeps them attributable.
[[maybe_unused]] static const bool g_pinnedDriver = [] {
    // RTLD_NODELETE keeps a library mapped after its last close. The results are ignored, so a
    // library that is absent is simply passed over.
    for (const char* lib : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libEGL_mesa.so.0"})
        dlopen(lib, RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
    return true;
}();

namespace hf::test {

namespace {

// Process id of the running Xvfb child, or 0 when there is none.
pid_t g_xvfb = 0;

// Can run twice, after a failed start and again at exit, because the id is reset to 0. waitpid
// reaps the child so that no zombie remains.
void StopXvfb() {
    if (g_xvfb > 0) {
        kill(g_xvfb, SIGTERM);
        int status = 0;
        waitpid(g_xvfb, &status, 0);
        g_xvfb = 0;
    }
}

bool DisplayAnswers(const char* display) {
    if (!display || !*display) return false;
    // An X display ":N" answers when its socket exists.
    std::string d = display;
    size_t colon = d.find(':');
    if (colon == std::string::npos) return false;
    // For ":0.1" the display number is 0 once the screen suffix is cut off, so the socket is
    // /tmp/.X11-unix/X0.
    std::string num = d.substr(colon + 1);
    num = num.substr(0, num.find('.'));
    std::string sock = "/tmp/.X11-unix/X" + num;
    return access(sock.c_str(), F_OK) == 0 || colon > 0;  // host:N is trusted as given
}

std::string StartXvfb() {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    std::string fdArg = std::to_string(fds[1]);
    // With -displayfd the server picks a free display number itself and writes it to this
    // descriptor, so parallel test processes do not compete for one.
    std::vector<std::string> args = {"Xvfb", "-displayfd", fdArg, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until execvp has
    // used them.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // The server goes with this process, even when a test crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execvp("Xvfb", argv.data());
        // _exit skips the exit handlers and stream buffers copied from the parent. It also closes
        // the child's end of the pipe, so the parent stops waiting.
        _exit(127);
    }
    // The parent must drop its own write end, or read would never see the end of the pipe if the
    // child dies early.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return std::string("Xvfb could not be started: ") + std::strerror(errno);
    }
    g_xvfb = pid;
    std::atexit(StopXvfb);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char buf[32];
    // The number may arrive in pieces, so reading goes on until a newline. Ten seconds of silence,
    // a closed pipe or a read error also end the loop.
    while (poll(&p, 1, 10000) > 0) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, static_cast<size_t>(n));
        if (number.find('\n') != std::string::npos) break;
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) {
        StopXvfb();
        return "Xvfb did not start (is the xvfb package installed?)";
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return "started Xvfb on :" + number;
}

}  // namespace

std::string EnsureDisplay() {
    static std::string note = [] {
        if (DisplayAnswers(std::getenv("DISPLAY"))) return std::string("using DISPLAY=") + std::getenv("DISPLAY");
        return StartXvfb();
    }();
    return note;
}

std::string PrivateDisplay() {
    static std::string display;
    static std::string note = [] {
        // A server EnsureDisplay started is already this process's own.
        if (g_xvfb > 0 && std::getenv("DISPLAY")) {
            display = std::getenv("DISPLAY");
            return "using this process's Xvfb on " + display;
        }
        // Cleared first, so that after a failed start no foreign display is picked up below and
        // display stays empty.
        unsetenv("DISPLAY");
        std::string started = StartXvfb();
        if (const char* d = std::getenv("DISPLAY")) display = d;
        return started;
    }();
    // Runs on each call, unlike the start above, because DISPLAY may have been changed in the
    // meantime.
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    return note;
}

bool WindowCanOpen() {
    static const bool can = [] {
        EnsureDisplay();
        World probe;
        WindowSettings s;
        s.width = 64;
        s.height = 64;
        s.hidden = true;
        const bool opened = Window::Open(probe, s) != nullptr;
        Window::Close(probe);
        return opened;
    }();
    return can;
}

}  // namespace hf::test
